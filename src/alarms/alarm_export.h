#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace rw {

// A table of text cells to export: the column titles make the first row of
// every sheet; cell(row, column) gives the text of a data row.
struct ExportTable
{
    QStringList titles;
    int rows = 0;
    std::function<QString(int row, int column)> cell;
    // Called now and then (about every 1000 rows) with the rows written so
    // far, and once more at the end; may be null.
    std::function<void(int written)> progress;
};

// Data rows per .xls sheet, below the title row (an Excel 97-2003 sheet has
// 65536 rows).
inline constexpr int kXlsRowsPerSheet = 65535;
// The most characters Excel keeps in a cell; longer texts are cut.
inline constexpr int kExcelCellChars = 32767;

// Excel 97-2003 workbook (BIFF8 in an OLE2 compound file), our own writer.
// Every cell is a text cell through the shared string table; more than
// kXlsRowsPerSheet data rows continue on further sheets ("Sheet1", "Sheet2",
// ...), each starting with the title row. At most 256 columns. Written
// through a temporary file and a rename: on failure an old file of that name
// is left as it was. Throws FileWriteError ("Unable to write to <path>: <why>");
// an exception thrown by the table's callbacks passes through unchanged
// (the old file is kept then too).
void WriteXls(const QString &path, const ExportTable &table);

// Office Open XML workbook through libxlsxwriter: one sheet "Sheet1" (up to
// 1048575 data rows), all text cells, the title row bold. Same failure rules
// as WriteXls; also throws FileWriteError when the build has no libxlsxwriter.
void WriteXlsx(const QString &path, const ExportTable &table);
bool XlsxExportAvailable();

// By the name's extension: ".xlsx" (any case) -> WriteXlsx, anything else -> WriteXls.
void WriteExcel(const QString &path, const ExportTable &table);

} // namespace rw
