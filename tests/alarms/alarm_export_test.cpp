/*
 * Round-trip tests of the spreadsheet writers. Each test builds an ExportTable (titles, a row
 * count and a cell callback) and writes it with WriteXls, WriteXlsx or WriteExcel into a temporary
 * folder. An external python3 script then reads the file back and prints JSON for each sheet,
 * which readBack parses into SheetRead values. firstDifference and cellsDigest compare those
 * values with the table; the digest covers every cell even when the script sends back only the
 * edge rows. formats() keeps the .xlsx runs to builds where XlsxExportAvailable() holds. Beyond
 * cell texts, the tests check sheet splitting, column widths, the size of files with repeated
 * strings, progress reports, and that a failed write leaves the old file and no temporary files.
 */
#include "alarms/alarm_export.h"
#include "common/errors.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace rw;

// The written files are read back by readers that share nothing with our
// writers: xlrd for .xls, openpyxl for .xlsx (Debian python3-xlrd and
// python3-openpyxl, installed by scripts/install-deps).

namespace {

// Which writer a loop pass drives; formatName gives both the file extension and the trace label.
enum class Format { Xls, Xlsx };

const char *formatName(Format format)
{
    return format == Format::Xls ? "xls" : "xlsx";
}

// "format" gives every cell and the column widths and title fonts; "cells"
// every cell; "edges" rows 0-2 and the last two of each sheet. Each sheet
// comes with a SHA-256 of all its cells (see cellsDigest()).
const char *const kXlsReader = R"(
import hashlib, json, sys
import xlrd
path, mode = sys.argv[1], sys.argv[2]
book = xlrd.open_workbook(path, formatting_info=(mode == "format"))
out = []
for sheet in book.sheets():
    n = sheet.nrows
    everything = [[str(v) for v in sheet.row_values(r)] for r in range(n)]
    nontext = sum(1 for r in range(n) for t in sheet.row_types(r) if t not in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_EMPTY))
    wanted = range(n) if mode != "edges" else sorted({r for r in (0, 1, 2, n - 2, n - 1) if 0 <= r < n})
    digest = hashlib.sha256("\x1e".join("\x1f".join(r) for r in everything).encode("utf-8")).hexdigest()
    s = {"name": sheet.name, "nrows": n, "ncols": sheet.ncols, "rows": [[r, everything[r]] for r in wanted],
         "nontext": nontext, "digest": digest}
    if mode == "format":
        s["widths"] = [sheet.colinfo_map[c].width / 256 if c in sheet.colinfo_map else 0 for c in range(sheet.ncols)]
        s["titleBold"] = [book.font_list[book.xf_list[sheet.cell_xf_index(0, c)].font_index].weight >= 700
                          for c in range(sheet.ncols)] if n else []
    out.append(s)
sys.stdout.buffer.write(json.dumps(out, ensure_ascii=False).encode("utf-8"))
)";

// Prints the same JSON as the xls reader. openpyxl rows can differ in length, so each is padded
// with empty texts to the widest row, which keeps ncols and the digest comparable. A cell counts
// as non-text when its data type is not "s" or its value is not a str. The book opens read_only
// except in "format" mode, which reads column dimensions and title fonts.
const char *const kXlsxReader = R"(
import hashlib, json, sys
import openpyxl
from openpyxl.utils import get_column_letter
path, mode = sys.argv[1], sys.argv[2]
book = openpyxl.load_workbook(path, read_only=(mode != "format"))
out = []
for sheet in book.worksheets:
    everything = []
    nontext = 0
    for row in sheet.iter_rows():
        texts = []
        for cell in row:
            if cell.value is None:
                texts.append("")
            else:
                if cell.data_type != "s" or not isinstance(cell.value, str):
                    nontext += 1
                texts.append(str(cell.value))
        everything.append(texts)
    n = len(everything)
    ncols = max((len(r) for r in everything), default=0)
    for r in everything:
        r.extend([""] * (ncols - len(r)))
    wanted = range(n) if mode != "edges" else sorted({r for r in (0, 1, 2, n - 2, n - 1) if 0 <= r < n})
    digest = hashlib.sha256("\x1e".join("\x1f".join(r) for r in everything).encode("utf-8")).hexdigest()
    s = {"name": sheet.title, "nrows": n, "ncols": ncols, "rows": [[r, everything[r]] for r in wanted],
         "nontext": nontext, "digest": digest}
    if mode == "format":
        s["widths"] = [sheet.column_dimensions[get_column_letter(c + 1)].width or 0 for c in range(ncols)]
        s["titleBold"] = [bool(sheet.cell(row=1, column=c + 1).font.b) for c in range(ncols)]
    out.append(s)
sys.stdout.buffer.write(json.dumps(out, ensure_ascii=False).encode("utf-8"))
)";

// One sheet as the reader reported it. cells holds only the rows the mode sent, keyed by sheet
// row, with row 0 the titles. widths and titleBold stay empty unless the mode was "format".
struct SheetRead
{
    QString name;
    int rows = 0;
    int columns = 0;
    std::map<int, QStringList> cells; // by row, as far as the mode reads
    int nonText = 0;
    QByteArray digest;
    QVector<double> widths;
    QVector<bool> titleBold;
};

// The python3 that has the module: the one on PATH, else the system's.
QString pythonWith(const QString &module)
{
    // Cached per module for the whole test run; an empty result is cached too, so a missing module
    // is probed only once.
    static QHash<QString, QString> found;
    if (found.contains(module))
        return found.value(module);
    // The cache entry exists, empty, before any probe, and it stays empty if no candidate imports
    // the module.
    QString &python = found[module];
    for (const QString &candidate : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        QProcess probe;
        // Runs `import <module>`; an exit code of 0 means this interpreter has it.
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import ") + module});
        // A timeout, crash or import error moves on to the next candidate.
        if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0) {
            python = candidate;
            break;
        }
    }
    return python;
}

std::optional<QVector<SheetRead>> readBack(const QString &path, Format format, const QString &mode)
{
    const QString module = format == Format::Xls ? QStringLiteral("xlrd") : QStringLiteral("openpyxl");
    const QString python = pythonWith(module);
    if (python.isEmpty()) {
        // Callers ASSERT_TRUE on the result, so a missing module stops the test after this
        // message.
        ADD_FAILURE() << "python3 with the " << module.toStdString()
                      << " module is needed (Debian package python3-" << module.toStdString()
                      << ", installed by scripts/install-deps)";
        return std::nullopt;
    }
    QProcess reader;
    // The script goes in through -c; path and mode become sys.argv[1] and sys.argv[2].
    reader.start(python, {QStringLiteral("-c"),
                          QString::fromUtf8(format == Format::Xls ? kXlsReader : kXlsxReader), path, mode});
    // Waits up to 300000 ms because large files take a while. On a nonzero exit, Python's stderr
    // is shown.
    if (!reader.waitForFinished(300000) || reader.exitStatus() != QProcess::NormalExit ||
        reader.exitCode() != 0) {
        ADD_FAILURE() << module.toStdString() << " could not read " << path.toStdString() << ":\n"
                      << reader.readAllStandardError().toStdString();
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reader.readAllStandardOutput(), &error);
    // On a parse error fromJson gives a document that is not an array, and error says why.
    if (!doc.isArray()) {
        ADD_FAILURE() << "the reader's output is not JSON: " << error.errorString().toStdString();
        return std::nullopt;
    }
    QVector<SheetRead> sheets;
    for (const QJsonValue &s : doc.array()) {
        const QJsonObject o = s.toObject();
        SheetRead sheet;
        sheet.name = o.value("name").toString();
        sheet.rows = o.value("nrows").toInt();
        sheet.columns = o.value("ncols").toInt();
        sheet.nonText = o.value("nontext").toInt();
        // The digest arrives as hex text, so the Latin-1 conversion loses nothing. It is compared
        // with cellsDigest's hex output.
        sheet.digest = o.value("digest").toString().toLatin1();
        // Each entry is a [row index, texts] pair. The index keys the map, so "edges" mode leaves
        // gaps between rows.
        for (const QJsonValue &row : o.value("rows").toArray()) {
            QStringList texts;
            for (const QJsonValue &t : row.toArray().at(1).toArray())
                texts << t.toString();
            sheet.cells[row.toArray().at(0).toInt()] = texts;
        }
        // Without "format" mode these keys are absent; toArray then gives an empty array and
        // nothing is added.
        for (const QJsonValue &w : o.value("widths").toArray())
            sheet.widths << w.toDouble();
        for (const QJsonValue &b : o.value("titleBold").toArray())
            sheet.titleBold << b.toBool();
        sheets << sheet;
    }
    return sheets;
}

QStringList names(const QVector<SheetRead> &sheets)
{
    QStringList out;
    for (const SheetRead &s : sheets)
        out << s.name;
    return out;
}

// One data row as texts, exactly one per title, so callbacks are never asked for columns past the
// titles.
QStringList dataRow(const ExportTable &table, int row)
{
    QStringList out;
    for (int c = 0; c < table.titles.size(); ++c)
        out << table.cell(row, c);
    return out;
}

// The first read row that differs from the table (sheet row 1 holding data
// row firstDataRow), or an empty text.
QString firstDifference(const SheetRead &sheet, const ExportTable &table, int firstDataRow)
{
    // Sheet row 0 is compared with the titles and sheet row r with data row firstDataRow + r - 1.
    // For example, with firstDataRow 5, sheet row 3 holds data row 7.
    for (const auto &[row, texts] : sheet.cells) {
        const QStringList want = row == 0 ? table.titles : dataRow(table, firstDataRow + row - 1);
        if (texts != want) {
            // Walks to the longer of the two lengths. QStringList::value gives an empty text past
            // the end, so a missing cell reads as "" with 0 chars.
            for (int c = 0; c < std::max(texts.size(), want.size()); ++c) {
                const QString got = texts.value(c), expected = want.value(c);
                // Only the first differing cell of the first differing row is reported. Both texts
                // are cut to 40 characters, but their full sizes are shown.
                if (got != expected)
                    return QStringLiteral(
                               "%1 row %2 column %3: read \"%4\" (%5 chars), wrote \"%6\" (%7 chars)")
                        .arg(sheet.name)
                        .arg(row)
                        .arg(c)
                        .arg(got.left(40))
                        .arg(got.size())
                        .arg(expected.left(40))
                        .arg(expected.size());
            }
        }
    }
    return {};
}

// What the readers hash: a sheet's rows (titles, then data rows first ..
// first + count - 1), cells joined by U+001F, rows by U+001E, as UTF-8.
QByteArray cellsDigest(const ExportTable &table, int first, int count)
{
    // Titles always come first. With count 0 the digest covers the title row alone, as an empty
    // sheet would.
    QString all = table.titles.join(QChar(0x1F));
    for (int r = first; r < first + count; ++r) {
        // One separator before each data row and none after the last, matching Python's join.
        all += QChar(0x1E);
        all += dataRow(table, r).join(QChar(0x1F));
    }
    // Hex text, so it compares directly with hashlib's hexdigest.
    return QCryptographicHash::hash(all.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// Typical alarm rows: a type, the device's address, a description and the time.
QString alarmCell(int row, int column)
{
    // A fixed start makes the time column identical on every run; row r is r seconds later.
    static const QDateTime start(QDate(2026, 12, 13), QTime(8, 0, 5), Qt::UTC);
    switch (column) {
    case 0:
        // Every third row has a fixed type; the others name one of ports 1 to 24.
        return row % 3 == 0 ? QStringLiteral("环路端口消息") : QStringLiteral("端口%1掉线").arg(row % 24 + 1);
    case 1:
        // The third part is row / 250 mod 256 and the fourth runs 1..250. For example, row 260
        // gives 192.168.1.11.
        return QStringLiteral("192.168.%1.%2").arg(row / 250 % 256).arg(row % 250 + 1);
    case 2:
        // Quotes and an apostrophe sit among Chinese and ASCII text in one cell.
        return QStringLiteral("交换机 \"SW-%1\" 的端口%2掉线, ring's state %3")
            .arg(row % 40)
            .arg(row % 24 + 1)
            .arg(row % 7);
    default:
        return start.addSecs(row).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
}

// Four alarm columns for the given row count; progress is left unset.
ExportTable alarmTable(int rows)
{
    ExportTable table;
    table.titles = QStringList{"消息类型", "关联设备", "消息描述", "发生时间"};
    table.rows = rows;
    table.cell = alarmCell;
    return table;
}

QList<Format> formats()
{
    // Without the xlsx writer, tests loop over .xls alone.
    return XlsxExportAvailable() ? QList<Format>{Format::Xls, Format::Xlsx} : QList<Format>{Format::Xls};
}

// Picks the writer by the format argument, whereas WriteExcel picks by extension (tested further
// down).
void write(Format format, const QString &path, const ExportTable &table)
{
    if (format == Format::Xls)
        WriteXls(path, table);
    else
        WriteXlsx(path, table);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file yields empty bytes, which differ from any expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// name is also written into column 2, so a failing row can be identified in the sheet itself.
struct TextCase
{
    const char *name;
    QString text;
    QString expected; // what a reader finds (the text itself unless Excel's limit cuts it)
};

} // namespace

TEST(ExcelExport, EveryCellReadsBackAsWritten)
{
    const QString bell = QString::fromUtf8("🔔");
    // 13 characters times 700 is 9100, cut to 9000.
    const QString longLatin = QStringLiteral("port 3 down; ").repeated(700).left(9000);
    // 12 characters times 500 is exactly 6000; the ASSERT_EQ below checks it.
    const QString longChinese = QStringLiteral("环路端口消息，端口3掉线。").repeated(500).left(6000);
    // 10000 pairs are 20000 UTF-16 units.
    const QString longPairs = bell.repeated(10000);
    // 40000 characters, beyond the cell limit, so the reader should find only the first
    // kExcelCellChars.
    const QString overLimit = QStringLiteral("0123456789").repeated(4000);
    const QString overLimitPairs = bell.repeated(20000);
    const QVector<TextCase> cases = {
        {"chinese", QStringLiteral("环路端口消息"), {}},
        {"chinese with digit", QStringLiteral("端口3掉线"), {}},
        {"ip address", QStringLiteral("192.168.1.254"), {}},
        {"mac address", QStringLiteral("00-1E-CD-12-34-56"), {}},
        {"date time", QStringLiteral("2026-12-13 08:00:05"), {}},
        {"empty", QString(), {}},
        {"quotes", QStringLiteral("He said \"port 3\" isn't up"), {}},
        {"latin-1 only", QStringLiteral("Café señal ü ÿ ©"), {}},
        {"mixed below and above U+0100", QStringLiteral("Port é 端口 ñ → Ω ok"), {}},
        {"line break and blanks", QStringLiteral("  line one\nline two\ttab  "), {}},
        {"outside the BMP", QStringLiteral("告警") + bell, {}},
        {"9000 one-byte characters", longLatin, {}},
        {"6000 chinese characters", longChinese, {}},
        {"10000 surrogate pairs", longPairs, {}},
        {"over the cell limit", overLimit, overLimit.left(kExcelCellChars)},
        // 32767 would end in the middle of a pair: the whole pair goes
        {"over the cell limit in pairs", overLimitPairs, bell.repeated(16383)},
    };
    ASSERT_EQ(longChinese.size(), 6000);

    // Each text twice in its row (one shared string), then a name column.
    ExportTable table;
    table.titles = QStringList{"文本", "再一次", "用例"};
    table.rows = int(cases.size());
    // Columns 0 and 1 hold the same text, so a writer can store it once and point both cells at
    // it.
    table.cell = [&](int row, int column) {
        return column == 2 ? QString::fromLatin1(cases[row].name) : cases[row].text;
    };
    // The table as a reader should see it, with over-limit texts cut. It is used only for the
    // digest comparison.
    ExportTable readable = table;
    readable.cell = [&](int row, int column) {
        const TextCase &c = cases[row];
        // A null expected means the text reads back unchanged; the "empty" case has both a null
        // text and a null expected.
        return column == 2 ? QString::fromLatin1(c.name) : c.expected.isNull() ? c.text : c.expected;
    };

    for (const Format format : formats()) {
        SCOPED_TRACE(formatName(format));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cells.") + formatName(format));
        write(format, path, table);
        // "format" mode returns every row plus widths and title fonts.
        const auto sheets = readBack(path, format, QStringLiteral("format"));
        ASSERT_TRUE(sheets);
        ASSERT_EQ(names(*sheets), QStringList{"Sheet1"});
        const SheetRead &sheet = sheets->first();
        EXPECT_EQ(sheet.rows, 1 + cases.size());
        // Every cell, including addresses and date-like texts, must be stored as text, not turned
        // into numbers or dates.
        EXPECT_EQ(sheet.nonText, 0);
        EXPECT_EQ(sheet.cells.at(0), table.titles);
        for (int r = 0; r < cases.size(); ++r) {
            const TextCase &c = cases[r];
            SCOPED_TRACE(c.name);
            const QString want = c.expected.isNull() ? c.text : c.expected;
            const QStringList got = sheet.cells.at(r + 1);
            ASSERT_EQ(got.size(), 3);
            EXPECT_EQ(got[2], QString::fromLatin1(c.name));
            for (int column : {0, 1}) {
                // Sizes are checked first so that a mismatch reports lengths. The comparison uses
                // EXPECT_TRUE so that gtest does not print texts tens of thousands of characters
                // long.
                EXPECT_EQ(got[column].size(), want.size());
                EXPECT_TRUE(got[column] == want)
                    << "column " << column << " starts \"" << got[column].left(30).toStdString() << "\"";
            }
        }
        // Each title cell's font is bold.
        EXPECT_EQ(sheet.titleBold, (QVector<bool>{true, true, true}));
        // the digest the large tests rely on agrees with the cells above
        EXPECT_EQ(sheet.digest, cellsDigest(readable, 0, table.rows));
    }
}

TEST(ExcelExport, ColumnsAreAsWideAsTheirTexts)
{
    ExportTable table;
    table.titles = QStringList{"a", "时间", "端口消息", "描述"};
    table.rows = 2;
    table.cell = [](int row, int column) -> QString {
        switch (column) {
        case 0:
            return QStringLiteral("x");
        case 1:
            return QStringLiteral("2026-12-13 08:00:05");
        case 2: // twelve wide characters on the second row
            return row == 0 ? QStringLiteral("端口") : QStringLiteral("环路端口消息").repeated(2);
        default:
            return QStringLiteral("long text ").repeated(200);
        }
    };
    for (const Format format : formats()) {
        SCOPED_TRACE(formatName(format));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("widths.") + formatName(format));
        write(format, path, table);
        const auto sheets = readBack(path, format, QStringLiteral("format"));
        ASSERT_TRUE(sheets);
        // Widths in character units: xlrd's colinfo width divided by 256, or openpyxl's column
        // dimension; 0 where none is set.
        const QVector<double> w = sheets->first().widths;
        ASSERT_EQ(w.size(), 4);
        EXPECT_GE(w[0], 8);    // still room for a short title
        EXPECT_GE(w[1], 19);   // the whole date-time shows
        EXPECT_GT(w[2], w[1]); // wide characters count double
        EXPECT_GT(w[3], w[2]); // a long text gets the widest column...
        EXPECT_LE(w[3], 100);  // ...but not one the width of its text
    }
}

TEST(ExcelExport, RepeatedTextsAreStoredOnceInAnXls)
{
    const QString text = QStringLiteral("环路端口消息").repeated(400); // 4800 bytes as UTF-16
    ExportTable table;
    table.titles = QStringList{"描述", "描述"};
    table.rows = 2000;
    // All 4000 data cells and both titles get the same long text.
    table.cell = [&](int, int) { return text; };
    QTemporaryDir dir;
    const QString path = dir.filePath("same.xls");
    WriteXls(path, table);
    // Once per cell it would take 19 MB.
    EXPECT_LT(QFileInfo(path).size(), 100 * 1024);
    // "edges" keeps the JSON small; the digest still covers all 2001 rows.
    const auto sheets = readBack(path, Format::Xls, QStringLiteral("edges"));
    ASSERT_TRUE(sheets);
    EXPECT_EQ(sheets->first().rows, 2001);
    EXPECT_EQ(sheets->first().digest, cellsDigest(table, 0, table.rows));
}

TEST(ExcelExport, XlsGoesOnToNewSheetsPastTheRowLimit)
{
    struct Case
    {
        int rows;
        QVector<int> sheetRows; // data rows on each sheet
    };
    // 0 rows still makes one sheet holding only titles. Exactly the limit fits one sheet, and one
    // row more spills a single row onto Sheet2.
    const QVector<Case> cases = {
        {0, {0}},
        {1, {1}},
        {kXlsRowsPerSheet, {kXlsRowsPerSheet}},
        {kXlsRowsPerSheet + 1, {kXlsRowsPerSheet, 1}},
    };
    ExportTable table;
    table.titles = QStringList{"行"};
    table.cell = [](int row, int) { return QStringLiteral("第%1行").arg(row); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        table.rows = c.rows;
        QTemporaryDir dir;
        const QString path = dir.filePath("split.xls");
        WriteXls(path, table);
        const auto sheets = readBack(path, Format::Xls, QStringLiteral("edges"));
        ASSERT_TRUE(sheets);
        ASSERT_EQ(sheets->size(), c.sheetRows.size());
        // The data row at the top of the current sheet; it advances by each sheet's count.
        int first = 0;
        for (int s = 0; s < c.sheetRows.size(); ++s) {
            const SheetRead &sheet = sheets->at(s);
            const int count = c.sheetRows[s];
            SCOPED_TRACE(sheet.name.toStdString());
            EXPECT_EQ(sheet.name, QStringLiteral("Sheet%1").arg(s + 1));
            EXPECT_EQ(sheet.rows, 1 + count);
            EXPECT_EQ(sheet.cells.at(0), table.titles);
            // With no data rows only row 0 exists, and cells.at(1) would throw.
            if (count > 0) {
                EXPECT_EQ(sheet.cells.at(1), dataRow(table, first));
                // "edges" returns the last two rows, so sheet row count, the last one, is present.
                EXPECT_EQ(sheet.cells.at(count), dataRow(table, first + count - 1));
            }
            EXPECT_EQ(sheet.digest, cellsDigest(table, first, count));
            first += count;
        }
    }
}

// 140 000 rows make a file of over 109 FAT sectors, so the FAT is listed in
// DIFAT sectors as well; every cell of all three sheets is read back.
TEST(ExcelExport, LargeXlsReadsBackWhole)
{
    const int rows = 140000;
    ExportTable table = alarmTable(rows);
    QVector<int> progress;
    // Every progress report is recorded and checked after the write.
    table.progress = [&](int written) { progress << written; };
    QTemporaryDir dir;
    const QString path = dir.filePath("large.xls");
    WriteXls(path, table);

    // The first 512 bytes hold the compound file header; its counts are little-endian 32-bit
    // values.
    const QByteArray header = fileBytes(path).left(512);
    ASSERT_EQ(header.size(), 512);
    ASSERT_GT(qFromLittleEndian<quint32>(header.constData() + 0x2C), 109u) << "FAT sectors";
    ASSERT_GT(qFromLittleEndian<quint32>(header.constData() + 0x48), 0u) << "DIFAT sectors";

    const auto sheets = readBack(path, Format::Xls, QStringLiteral("edges"));
    ASSERT_TRUE(sheets);
    ASSERT_EQ(names(*sheets), (QStringList{"Sheet1", "Sheet2", "Sheet3"}));
    const QVector<int> sheetRows = {kXlsRowsPerSheet, kXlsRowsPerSheet, rows - 2 * kXlsRowsPerSheet};
    int first = 0;
    for (int s = 0; s < 3; ++s) {
        const SheetRead &sheet = sheets->at(s);
        SCOPED_TRACE(sheet.name.toStdString());
        EXPECT_EQ(sheet.rows, sheetRows[s] + 1);
        EXPECT_EQ(sheet.columns, 4);
        EXPECT_EQ(sheet.nonText, 0);
        // Checks the edge rows text by text; the digest on the next line covers every row in
        // between.
        EXPECT_EQ(firstDifference(sheet, table, first), QString());
        EXPECT_EQ(sheet.digest, cellsDigest(table, first, sheetRows[s]));
        first += sheetRows[s];
    }

    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), rows);
    // Reports must rise strictly, never jump more than 1000 rows, and end at the row count.
    for (int i = 0; i < progress.size(); ++i) {
        const int before = i == 0 ? 0 : progress[i - 1];
        EXPECT_GT(progress[i], before);
        EXPECT_LE(progress[i] - before, 1000);
    }
}

TEST(ExcelExport, XlsxKeepsAllRowsOnOneSheet)
{
    if (!XlsxExportAvailable())
        GTEST_SKIP() << "built without libxlsxwriter";
    const int rows = 70000;
    ExportTable table;
    table.titles = QStringList{"消息描述"};
    table.rows = rows;
    table.cell = [](int row, int) { return QStringLiteral("端口%1掉线 #%2").arg(row % 24 + 1).arg(row); };
    int lastProgress = 0;
    int progressCalls = 0;
    // Checked as they arrive; lastProgress ends at the last value reported.
    table.progress = [&](int written) {
        EXPECT_GT(written, lastProgress);
        EXPECT_LE(written - lastProgress, 1000);
        lastProgress = written;
        ++progressCalls;
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("large.xlsx");
    WriteXlsx(path, table);
    EXPECT_EQ(lastProgress, rows);

    const auto sheets = readBack(path, Format::Xlsx, QStringLiteral("edges"));
    ASSERT_TRUE(sheets);
    ASSERT_EQ(names(*sheets), QStringList{"Sheet1"});
    const SheetRead &sheet = sheets->first();
    EXPECT_EQ(sheet.rows, rows + 1);
    EXPECT_EQ(sheet.nonText, 0);
    // The whole table sits on one sheet, so the first data row is 0.
    EXPECT_EQ(firstDifference(sheet, table, 0), QString());
    EXPECT_EQ(sheet.digest, cellsDigest(table, 0, rows));
}

TEST(ExcelExport, WriteExcelChoosesTheFormatByTheExtension)
{
    // The leading bytes each format's file must start with, as named: ole2 for .xls, zip for
    // .xlsx.
    const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    const QByteArray zip("PK\x03\x04", 4);
    const struct
    {
        const char *name;
        bool xlsx;
    } cases[] = {
        {"a.xlsx", true}, {"b.XLSX", true}, {"c.Xlsx", true},      {"d.xls", false},
        {"e.XLS", false}, {"f", false},     {"g.xlsx.bak", false}, {"h.csv", false},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // Without the xlsx writer, an .xlsx name throws FileWriteError and creates nothing, rather
        // than falling back to .xls.
        if (c.xlsx && !XlsxExportAvailable()) {
            EXPECT_THROW(WriteExcel(path, alarmTable(3)), FileWriteError);
            EXPECT_FALSE(QFile::exists(path));
            continue;
        }
        WriteExcel(path, alarmTable(3));
        EXPECT_EQ(fileBytes(path).left(c.xlsx ? 4 : 8), c.xlsx ? zip : ole2);
    }
}

TEST(ExcelExport, AFailedWriteLeavesTheOldFile)
{
    struct Interrupted
    {
    };
    QTemporaryDir dir;
    // Where both writers keep their temporary files: it must end up empty.
    QTemporaryDir scratch;
    // TMPDIR points at scratch so the writers' temporary files land where leftovers() looks. The
    // guard restores or unsets it on any exit, including a failed ASSERT.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    const auto restoreTmp = qScopeGuard([&] {
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    });

    ExportTable interrupted = alarmTable(5000);
    // Throws from the cell callback halfway through; the writers must let this foreign exception
    // pass through unchanged.
    interrupted.cell = [](int row, int column) {
        if (row == 2500)
            throw Interrupted();
        return alarmCell(row, column);
    };
    ExportTable tooWide = alarmTable(2);
    // Titles for nearly 20000 columns; both writers are expected to refuse the table with
    // FileWriteError.
    for (int c = 4; c < 20000; ++c)
        tooWide.titles << QStringLiteral("列%1").arg(c);

    for (const Format format : formats()) {
        SCOPED_TRACE(formatName(format));
        const QString folder = dir.filePath(QString::fromLatin1(formatName(format)));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/alarms.") + formatName(format);
        // The old content is written first, and each failure below must leave it byte for byte.
        const QByteArray old("the export of yesterday");
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        // Anything in the folder besides the target, plus anything in scratch, hidden files
        // included, counts as left over.
        const auto leftovers = [&] {
            QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            files.removeOne(QFileInfo(target).fileName());
            return files + QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden);
        };

        EXPECT_THROW(write(format, target, interrupted), Interrupted);
        EXPECT_EQ(fileBytes(target), old);
        EXPECT_EQ(leftovers(), QStringList());

        EXPECT_THROW(write(format, target, tooWide), FileWriteError);
        EXPECT_EQ(fileBytes(target), old);
        EXPECT_EQ(leftovers(), QStringList());

        // Its parent folder does not exist. The error message must begin with "Unable to write to
        // " followed by the path.
        const QString missing = folder + QStringLiteral("/no such folder/alarms.") + formatName(format);
        try {
            write(format, missing, alarmTable(10));
            ADD_FAILURE() << "wrote into a folder that does not exist";
        } catch (const FileWriteError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unable to write to ") + missing))
                << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(missing));

        // A directory occupies the target path; the write must fail and leave the directory as it
        // was.
        const QString inTheWay = folder + QStringLiteral("/a folder.") + formatName(format);
        ASSERT_TRUE(QDir().mkpath(inTheWay));
        EXPECT_THROW(write(format, inTheWay, alarmTable(10)), FileWriteError);
        EXPECT_TRUE(QFileInfo(inTheWay).isDir());
        EXPECT_EQ(leftovers(), QStringList());
    }
}
