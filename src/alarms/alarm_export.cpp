#include "alarms/alarm_export.h"

#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashSeed>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QVector>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#ifdef RW_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace rw {

namespace {

QString writeErrorText(const QString &path, const QString &reason)
{
    return QStringLiteral("Unable to write to %1: %2").arg(path, reason);
}

// Excel refuses a cell text of more than 32767 characters, so longer texts
// are cut there (never between the two halves of a surrogate pair).
QString cellText(QString text)
{
    if (text.size() > kExcelCellChars) {
        qsizetype keep = kExcelCellChars;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
    }
    return text;
}

// Roughly how many character widths the text takes: CJK and other wide
// characters count twice. Stops counting at `cap`.
int displayWidth(const QString &text, int cap)
{
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (QChar::isLowSurrogate(u))
            continue;
        width += (u >= 0x2E80 || QChar::isHighSurrogate(u)) ? 2 : 1;
        if (width >= cap)
            return cap;
    }
    return width;
}

constexpr int kMinColumnChars = 8;
constexpr int kMaxColumnChars = 80;

int columnChars(int textWidth)
{
    return std::clamp(textWidth + 2, kMinColumnChars, kMaxColumnChars);
}

void reportProgress(const ExportTable &table, int written)
{
    if (table.progress)
        table.progress(written);
}

// Opens the target through QSaveFile before any work is done, so that a
// folder that takes no file fails at once. Unbuffered, so that a short write
// shows in write() instead of being lost in the flush before the commit.
void openTarget(QSaveFile &file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileWriteError(writeErrorText(file.fileName(), file.errorString()));
}

void writeAll(QSaveFile &file, const char *data, qint64 size)
{
    if (file.write(data, size) != size)
        throw FileWriteError(writeErrorText(file.fileName(), file.errorString()));
}

void commitTarget(QSaveFile &file)
{
    if (!file.commit())
        throw FileWriteError(writeErrorText(file.fileName(), file.errorString()));
}

// --- BIFF8 --------------------------------------------------------------

// Longest record body; longer data goes on in CONTINUE records.
constexpr int kMaxRecordData = 8224;

namespace record {
constexpr quint16 Bof = 0x0809;
constexpr quint16 Eof = 0x000A;
constexpr quint16 CodePage = 0x0042;
constexpr quint16 Window1 = 0x003D;
constexpr quint16 Font = 0x0031;
constexpr quint16 Xf = 0x00E0;
constexpr quint16 Style = 0x0293;
constexpr quint16 BoundSheet = 0x0085;
constexpr quint16 Sst = 0x00FC;
constexpr quint16 Continue = 0x003C;
constexpr quint16 ExtSst = 0x00FF;
constexpr quint16 ColInfo = 0x007D;
constexpr quint16 Dimensions = 0x0200;
constexpr quint16 Window2 = 0x023E;
constexpr quint16 LabelSst = 0x00FD;
} // namespace record

// XF 0..14 are the style XFs Excel insists on, 15 the plain cell format.
constexpr quint16 kPlainXf = 15;
constexpr quint16 kTitleXf = 16;
// Excel numbers fonts without an index 4, so the fifth FONT record is font 5.
constexpr quint16 kBoldFont = 5;

class ByteStream
{
public:
    QByteArray data;

    void u8(quint8 v) { data.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        data.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
    }
    void patchU16(qsizetype at, quint16 v) { qToLittleEndian(v, data.data() + at); }
    void patchU32(qsizetype at, quint32 v) { qToLittleEndian(v, data.data() + at); }
    qsizetype size() const { return data.size(); }

    // Record header now, its length once the body is written.
    qsizetype begin(quint16 type)
    {
        const qsizetype at = data.size();
        u16(type);
        u16(0);
        return at;
    }
    void end(qsizetype at)
    {
        const qsizetype length = data.size() - at - 4;
        Q_ASSERT(length <= kMaxRecordData);
        patchU16(at + 2, quint16(length));
    }

    // Characters [from, from + n) of text, one byte each or UTF-16LE.
    void chars(const QString &text, qsizetype from, qsizetype n, bool wide)
    {
        const qsizetype at = data.size();
        data.resize(at + (wide ? 2 * n : n));
        char *out = data.data() + at;
        const char16_t *in = reinterpret_cast<const char16_t *>(text.utf16()) + from;
        if (wide) {
            qToLittleEndian<quint16>(in, n, out);
        } else {
            for (qsizetype i = 0; i < n; ++i)
                out[i] = char(in[i]);
        }
    }
};

bool fitsOneByte(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
}

// Every text once, in first-seen order; cells refer to them by index.
// Open addressing over the indices, with 32 bits of each text's hash kept
// beside its index: a day of alarms holds a quarter of a million different
// texts (the times alone), and QHash's separate nodes make that twice as slow.
class SharedStrings
{
public:
    QVector<QString> texts;
    QVector<int> widths; // displayWidth() of each text
    qint64 bytes = 0;    // roughly what the SST takes

    // -1 for an empty text: that cell is left blank, which reads back the same.
    int add(QString text)
    {
        if (text.isEmpty())
            return -1;
        text = cellText(std::move(text));
        const size_t hash = qHash(text, m_seed);
        const quint32 tag = quint32(hash ^ (hash >> 32));
        size_t i = tag & m_mask;
        for (; m_slots[i].index >= 0; i = (i + 1) & m_mask) {
            if (m_slots[i].tag == tag && texts.at(m_slots[i].index) == text)
                return m_slots[i].index;
        }
        const int index = int(texts.size());
        m_slots[i] = {tag, index};
        widths.append(displayWidth(text, kMaxColumnChars));
        bytes += 3 + text.size() * (fitsOneByte(text) ? 1 : 2);
        texts.append(std::move(text));
        if (texts.size() * 2 > qsizetype(m_slots.size()))
            grow();
        return index;
    }

private:
    struct Slot
    {
        quint32 tag = 0;
        qint32 index = -1;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(1024);
    size_t m_mask = 1023;
    size_t m_seed = QHashSeed::globalSeed();

    void grow()
    {
        std::vector<Slot> slots(m_slots.size() * 2);
        const size_t mask = slots.size() - 1;
        for (const Slot &s : m_slots) {
            if (s.index < 0)
                continue;
            size_t i = s.tag & mask;
            while (slots[i].index >= 0)
                i = (i + 1) & mask;
            slots[i] = s;
        }
        m_slots.swap(slots);
        m_mask = mask;
    }
};

struct XlsContent
{
    int rows = 0;
    int columns = 0;
    int sheets = 1;
    SharedStrings strings;
    QVector<int> titles;       // string index per column
    std::vector<qint32> cells; // rows x columns string indices
    QVector<int> widths;       // widest text per column
    quint32 references = 0;    // cells that refer to a shared string

    int sheetRows(int sheet) const { return std::min(kXlsRowsPerSheet, rows - sheet * kXlsRowsPerSheet); }
};

XlsContent collectXls(const ExportTable &table)
{
    XlsContent content;
    content.rows = std::max(0, table.rows);
    content.columns = int(table.titles.size());
    content.sheets = std::max(1, (content.rows + kXlsRowsPerSheet - 1) / kXlsRowsPerSheet);
    content.widths.fill(0, content.columns);
    for (int c = 0; c < content.columns; ++c) {
        const int i = content.strings.add(table.titles.at(c));
        content.titles.append(i);
        if (i >= 0) {
            content.references += content.sheets;
            content.widths[c] = content.strings.widths.at(i);
        }
    }
    content.cells.resize(size_t(content.rows) * size_t(content.columns));
    qint32 *cell = content.cells.data();
    for (int r = 0; r < content.rows; ++r) {
        for (int c = 0; c < content.columns; ++c) {
            const int i = content.strings.add(table.cell(r, c));
            *cell++ = i;
            if (i >= 0) {
                ++content.references;
                content.widths[c] = std::max(content.widths[c], content.strings.widths.at(i));
            }
        }
        if ((r + 1) % 1000 == 0 && r + 1 < content.rows)
            reportProgress(table, r + 1);
    }
    return content;
}

void writeBof(ByteStream &s, quint16 kind)
{
    const qsizetype at = s.begin(record::Bof);
    s.u16(0x0600); // BIFF8
    s.u16(kind);
    s.u16(0x0DBB); // build and year of the writing Excel, as Excel 97 gives them
    s.u16(0x07CC);
    s.u32(0);
    s.u32(0x06); // lowest BIFF version that can read it
    s.end(at);
}

void writeEof(ByteStream &s)
{
    s.end(s.begin(record::Eof));
}

void writeFont(ByteStream &s, bool bold)
{
    const qsizetype at = s.begin(record::Font);
    s.u16(200);          // 10 pt in twips
    s.u16(bold ? 1 : 0); // old readers take bold from here, newer ones from the weight
    s.u16(0x7FFF);       // automatic colour
    s.u16(bold ? 700 : 400);
    s.u16(0);
    s.u8(0);
    s.u8(0);
    s.u8(0);
    s.u8(0);
    const QString name = QStringLiteral("Arial");
    s.u8(quint8(name.size()));
    s.u8(0);
    s.chars(name, 0, name.size(), false);
    s.end(at);
}

void writeXf(ByteStream &s, quint16 font, bool style, quint16 attributes)
{
    const qsizetype at = s.begin(record::Xf);
    s.u16(font);
    s.u16(0);                       // "General"
    s.u16(style ? 0xFFF5 : 0x0001); // locked; a style XF has no parent, a cell XF has style XF 0
    s.u8(0x20);                     // aligned to the bottom
    s.u8(0);
    s.u16(attributes);
    s.u32(0); // no borders
    s.u32(0);
    s.u16(0x20C0); // automatic pattern colours
    s.end(at);
}

// The SST with its CONTINUE records, then the EXTSST that points into it.
// A string's count and flags are never split from its first characters; a
// string that runs over the end of a record goes on in the next one behind a
// repeated flags byte, never splitting a surrogate pair (readers decode each
// piece by itself).
void writeSharedStrings(ByteStream &s, const SharedStrings &strings, quint32 references)
{
    const int count = int(strings.texts.size());
    const int perBucket = std::max(8, (count + 127) / 128);
    struct Bucket
    {
        quint32 streamPos;
        quint16 recordPos;
    };
    QVector<Bucket> buckets;
    buckets.reserve((count + perBucket - 1) / perBucket);

    qsizetype rec = s.begin(record::Sst);
    s.u32(references);
    s.u32(quint32(count));
    const auto room = [&] { return kMaxRecordData - (s.size() - rec - 4); };
    const auto nextRecord = [&] {
        s.end(rec);
        rec = s.begin(record::Continue);
    };

    for (int i = 0; i < count; ++i) {
        const QString &text = strings.texts.at(i);
        const bool wide = !fitsOneByte(text);
        const int charBytes = wide ? 2 : 1;
        if (room() < 3 + 2 * charBytes)
            nextRecord();
        if (i % perBucket == 0)
            buckets.append({quint32(s.size()), quint16(s.size() - rec)});
        s.u16(quint16(text.size()));
        s.u8(wide ? 1 : 0);
        qsizetype done = 0;
        for (;;) {
            qsizetype n = std::min<qsizetype>(text.size() - done, room() / charBytes);
            if (done + n < text.size() && text.at(done + n - 1).isHighSurrogate())
                --n;
            s.chars(text, done, n, wide);
            done += n;
            if (done == text.size())
                break;
            nextRecord();
            s.u8(wide ? 1 : 0);
        }
    }
    s.end(rec);

    rec = s.begin(record::ExtSst);
    s.u16(quint16(perBucket));
    for (const Bucket &b : buckets) {
        s.u32(b.streamPos);
        s.u16(b.recordPos);
        s.u16(0);
    }
    s.end(rec);
}

void writeLabel(ByteStream &s, int row, int column, quint16 xf, qint32 string)
{
    char b[14];
    qToLittleEndian<quint16>(record::LabelSst, b);
    qToLittleEndian<quint16>(10, b + 2);
    qToLittleEndian<quint16>(quint16(row), b + 4);
    qToLittleEndian<quint16>(quint16(column), b + 6);
    qToLittleEndian<quint16>(xf, b + 8);
    qToLittleEndian<quint32>(quint32(string), b + 10);
    s.data.append(b, sizeof b);
}

QByteArray buildWorkbookStream(const XlsContent &content)
{
    ByteStream s;
    const qsizetype cellCount = qsizetype(content.cells.size()) + qsizetype(content.sheets) * content.columns;
    s.data.reserve(8192 + content.strings.bytes + content.strings.bytes / 1000 + cellCount * 14 +
                   content.sheets * (64 + 16 * content.columns));

    // Workbook globals.
    writeBof(s, 0x0005);
    qsizetype at = s.begin(record::CodePage);
    s.u16(1200); // strings are UTF-16
    s.end(at);

    at = s.begin(record::Window1);
    for (quint16 v : {0x01E0, 0x005A, 0x3FCF, 0x2A4E, 0x0038, 0, 0, 1, 0x0258})
        s.u16(v);
    s.end(at);

    for (int i = 0; i < 4; ++i)
        writeFont(s, false);
    writeFont(s, true);

    writeXf(s, 0, true, 0);
    for (quint16 font : {1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
        writeXf(s, font, true, 0xF400);
    writeXf(s, 0, false, 0);
    writeXf(s, kBoldFont, false, 0x0800); // the title row: only the font differs

    at = s.begin(record::Style);
    s.u16(0x8000); // built-in style "Normal" on XF 0
    s.u8(0);
    s.u8(0xFF);
    s.end(at);

    QVector<qsizetype> sheetOffsets;
    for (int sheet = 0; sheet < content.sheets; ++sheet) {
        at = s.begin(record::BoundSheet);
        sheetOffsets.append(s.size());
        s.u32(0); // where its BOF lands, filled in below
        s.u8(0);  // visible
        s.u8(0);  // worksheet
        const QString name = QStringLiteral("Sheet%1").arg(sheet + 1);
        s.u8(quint8(name.size()));
        s.u8(0);
        s.chars(name, 0, name.size(), false);
        s.end(at);
    }

    writeSharedStrings(s, content.strings, content.references);
    writeEof(s);

    // The sheets.
    const qint32 *cells = content.cells.data();
    for (int sheet = 0; sheet < content.sheets; ++sheet) {
        const int sheetRows = content.sheetRows(sheet);
        s.patchU32(sheetOffsets.at(sheet), quint32(s.size()));
        writeBof(s, 0x0010);

        for (int c = 0; c < content.columns; ++c) {
            at = s.begin(record::ColInfo);
            s.u16(quint16(c));
            s.u16(quint16(c));
            s.u16(quint16(columnChars(content.widths.at(c)) * 256));
            s.u16(kPlainXf);
            s.u16(0);
            s.u16(0);
            s.end(at);
        }

        at = s.begin(record::Dimensions);
        s.u32(0);
        s.u32(content.columns > 0 ? quint32(sheetRows + 1) : 0);
        s.u16(0);
        s.u16(quint16(content.columns));
        s.u16(0);
        s.end(at);

        for (int c = 0; c < content.columns; ++c) {
            if (content.titles.at(c) >= 0)
                writeLabel(s, 0, c, kTitleXf, content.titles.at(c));
        }
        for (int r = 0; r < sheetRows; ++r) {
            for (int c = 0; c < content.columns; ++c) {
                const qint32 i = *cells++;
                if (i >= 0)
                    writeLabel(s, r + 1, c, kPlainXf, i);
            }
        }

        at = s.begin(record::Window2);
        // Grid lines, headers, zeros, automatic grid colour, outline symbols;
        // the first sheet is the selected and shown one.
        s.u16(sheet == 0 ? 0x06B6 : 0x00B6);
        s.u16(0);
        s.u16(0);
        s.u16(0x40);
        s.u16(0);
        s.u16(0);
        s.u16(0);
        s.u32(0);
        s.end(at);

        writeEof(s);
    }
    return std::move(s.data);
}

// --- OLE2 compound file ---------------------------------------------------

constexpr int kSector = 512;
constexpr int kIdsPerSector = kSector / 4;
constexpr int kHeaderDifatIds = 109;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
// Streams below this size would go to the mini stream; the workbook is padded
// up to it so that the file needs no mini stream at all.
constexpr qint64 kMiniStreamCutoff = 4096;

void writeDirectoryEntry(char *entry, const QString &name, quint8 type, quint32 child, quint32 start,
                         quint32 size)
{
    memset(entry, 0, 128);
    for (qsizetype i = 0; i < name.size(); ++i)
        qToLittleEndian<quint16>(name.at(i).unicode(), entry + 2 * i);
    qToLittleEndian<quint16>(name.isEmpty() ? 0 : quint16(2 * (name.size() + 1)), entry + 0x40);
    entry[0x42] = char(type);
    entry[0x43] = type == 0 ? 0 : 1; // black
    qToLittleEndian<quint32>(kNoStream, entry + 0x44);
    qToLittleEndian<quint32>(kNoStream, entry + 0x48);
    qToLittleEndian<quint32>(child, entry + 0x4C);
    qToLittleEndian<quint32>(start, entry + 0x74);
    qToLittleEndian<quint32>(size, entry + 0x78);
}

// Version 3 compound file holding one stream "Workbook":
// [stream sectors][directory][FAT sectors][DIFAT sectors].
void writeCompoundFile(QSaveFile &file, QByteArray &stream)
{
    if (stream.size() < kMiniStreamCutoff)
        stream.append(kMiniStreamCutoff - stream.size(), '\0');
    const qint64 streamSize = stream.size();
    if (streamSize > 0x7FFFFE00)
        throw FileWriteError(
            writeErrorText(file.fileName(), QStringLiteral("the table is too large for an .xls file")));
    stream.append((kSector - streamSize % kSector) % kSector, '\0');

    const quint32 streamSectors = quint32(stream.size() / kSector);
    const quint32 directorySector = streamSectors;
    quint32 fatSectors = 1;
    quint32 difatSectors = 0;
    for (;;) {
        const quint32 used = streamSectors + 1 + fatSectors + difatSectors;
        const quint32 needFat = (used + kIdsPerSector - 1) / kIdsPerSector;
        const quint32 needDifat = needFat > kHeaderDifatIds
                                      ? (needFat - kHeaderDifatIds + kIdsPerSector - 2) / (kIdsPerSector - 1)
                                      : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const quint32 firstFat = directorySector + 1;
    const quint32 firstDifat = firstFat + fatSectors;

    std::vector<quint32> fat(size_t(fatSectors) * kIdsPerSector, kFreeSect);
    for (quint32 i = 0; i + 1 < streamSectors; ++i)
        fat[i] = i + 1;
    fat[streamSectors - 1] = kEndOfChain;
    fat[directorySector] = kEndOfChain;
    for (quint32 i = 0; i < fatSectors; ++i)
        fat[firstFat + i] = kFatSect;
    for (quint32 i = 0; i < difatSectors; ++i)
        fat[firstDifat + i] = kDifSect;

    QByteArray header(kSector, '\0');
    char *h = header.data();
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    memcpy(h, signature, 8);
    qToLittleEndian<quint16>(0x003E, h + 0x18);
    qToLittleEndian<quint16>(0x0003, h + 0x1A);
    qToLittleEndian<quint16>(0xFFFE, h + 0x1C);
    qToLittleEndian<quint16>(9, h + 0x1E); // 512-byte sectors
    qToLittleEndian<quint16>(6, h + 0x20); // 64-byte mini sectors
    qToLittleEndian<quint32>(fatSectors, h + 0x2C);
    qToLittleEndian<quint32>(directorySector, h + 0x30);
    qToLittleEndian<quint32>(quint32(kMiniStreamCutoff), h + 0x38);
    qToLittleEndian<quint32>(kEndOfChain, h + 0x3C);
    qToLittleEndian<quint32>(difatSectors > 0 ? firstDifat : kEndOfChain, h + 0x44);
    qToLittleEndian<quint32>(difatSectors, h + 0x48);
    for (quint32 i = 0; i < kHeaderDifatIds; ++i)
        qToLittleEndian<quint32>(i < fatSectors ? firstFat + i : kFreeSect, h + 0x4C + 4 * i);

    QByteArray tail(qsizetype(1 + fatSectors + difatSectors) * kSector, '\0');
    char *t = tail.data();
    writeDirectoryEntry(t, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    writeDirectoryEntry(t + 128, QStringLiteral("Workbook"), 2, kNoStream, 0, quint32(streamSize));
    writeDirectoryEntry(t + 256, QString(), 0, kNoStream, 0, 0);
    writeDirectoryEntry(t + 384, QString(), 0, kNoStream, 0, 0);
    qToLittleEndian<quint32>(fat.data(), qsizetype(fat.size()), t + kSector);

    // FAT sectors past the header's 109 are listed in DIFAT sectors, 127 to a
    // sector, each ending with the next DIFAT sector.
    char *difat = t + kSector + qsizetype(fatSectors) * kSector;
    quint32 next = kHeaderDifatIds;
    for (quint32 d = 0; d < difatSectors; ++d) {
        char *sector = difat + qsizetype(d) * kSector;
        for (int i = 0; i < kIdsPerSector - 1; ++i, ++next)
            qToLittleEndian<quint32>(next < fatSectors ? firstFat + next : kFreeSect, sector + 4 * i);
        qToLittleEndian<quint32>(d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain,
                                 sector + 4 * (kIdsPerSector - 1));
    }

    writeAll(file, header.constData(), header.size());
    writeAll(file, stream.constData(), stream.size());
    writeAll(file, tail.constData(), tail.size());
}

} // namespace

void WriteXls(const QString &path, const ExportTable &table)
{
    if (table.titles.size() > 256)
        throw FileWriteError(writeErrorText(path, QStringLiteral("an .xls sheet has at most 256 columns")));
    QSaveFile file(path);
    openTarget(file);
    const XlsContent content = collectXls(table);
    QByteArray stream = buildWorkbookStream(content);
    writeCompoundFile(file, stream);
    commitTarget(file);
    reportProgress(table, content.rows);
}

#ifdef RW_HAVE_XLSXWRITER

namespace {

struct WorkbookFree
{
    void operator()(lxw_workbook *book) const { lxw_workbook_free(book); }
};

constexpr int kXlsxMaxRows = 1048575; // below the title row
constexpr int kXlsxMaxColumns = 16384;

QString xlsxErrorText(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

} // namespace

bool XlsxExportAvailable()
{
    return true;
}

// libxlsxwriter writes the file itself, by name, when the workbook is
// closed: it writes to a temporary file, whose bytes then go through the same
// QSaveFile commit as an .xls.
void WriteXlsx(const QString &path, const ExportTable &table)
{
    if (table.titles.size() > kXlsxMaxColumns)
        throw FileWriteError(
            writeErrorText(path, QStringLiteral("an .xlsx sheet has at most 16384 columns")));
    if (table.rows > kXlsxMaxRows)
        throw FileWriteError(writeErrorText(path, QStringLiteral("an .xlsx sheet has at most 1048576 rows")));
    QSaveFile file(path);
    openTarget(file);

    QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/ringwatch-export-XXXXXX.xlsx"));
    if (!temp.open())
        throw FileWriteError(writeErrorText(path, temp.errorString()));
    temp.close();
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    QByteArray tempDir = QFile::encodeName(QDir::tempPath());

    // Rows are written in order, so each row can go to disk as soon as the
    // next one starts.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tempDir.data();
    std::unique_ptr<lxw_workbook, WorkbookFree> book(workbook_new_opt(tempName.constData(), &options));
    lxw_worksheet *sheet = book ? workbook_add_worksheet(book.get(), "Sheet1") : nullptr;
    lxw_format *bold = book ? workbook_add_format(book.get()) : nullptr;
    if (!sheet || !bold)
        throw FileWriteError(
            writeErrorText(path, QStringLiteral("libxlsxwriter could not start a workbook")));
    format_set_bold(bold);

    const int columns = int(table.titles.size());
    QVector<int> widths(columns, 0);
    const auto put = [&](int row, int column, const QString &text, lxw_format *format) {
        if (text.isEmpty())
            return;
        const QString cut = cellText(text);
        widths[column] = std::max(widths[column], displayWidth(cut, kMaxColumnChars));
        const lxw_error error = worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column),
                                                       cut.toUtf8().constData(), format);
        if (error != LXW_NO_ERROR)
            throw FileWriteError(writeErrorText(path, xlsxErrorText(error)));
    };
    for (int c = 0; c < columns; ++c)
        put(0, c, table.titles.at(c), bold);
    for (int r = 0; r < table.rows; ++r) {
        for (int c = 0; c < columns; ++c)
            put(r + 1, c, table.cell(r, c), nullptr);
        if ((r + 1) % 1000 == 0 && r + 1 < table.rows)
            reportProgress(table, r + 1);
    }
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), columnChars(widths.at(c)), nullptr);

    const lxw_error error = workbook_close(book.release()); // frees the workbook either way
    if (error != LXW_NO_ERROR)
        throw FileWriteError(writeErrorText(path, xlsxErrorText(error)));

    QFile written(temp.fileName());
    if (!written.open(QIODevice::ReadOnly))
        throw FileWriteError(writeErrorText(path, written.errorString()));
    const QByteArray bytes = written.readAll();
    if (bytes.size() != written.size())
        throw FileWriteError(writeErrorText(path, written.errorString()));
    writeAll(file, bytes.constData(), bytes.size());
    commitTarget(file);
    reportProgress(table, std::max(0, table.rows));
}

#else

bool XlsxExportAvailable()
{
    return false;
}

void WriteXlsx(const QString &path, const ExportTable &)
{
    throw FileWriteError(
        writeErrorText(path, QStringLiteral("this build has no .xlsx support (libxlsxwriter)")));
}

#endif

void WriteExcel(const QString &path, const ExportTable &table)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        WriteXlsx(path, table);
    else
        WriteXls(path, table);
}

} // namespace rw
