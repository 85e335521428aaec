/*
 * Tests the arrangement file codec. A file is an eight-byte header followed by fixed 307-byte
 * records, each made of length-prefixed text fields and then the x and y floats. The tests check
 * exact bytes, the round trip, short, trailing and damaged input, and how long texts are cut.
 */
#include "topology/files/arrangement_file.h"

#include <gtest/gtest.h>

using namespace rw;

namespace {

// Writes a length-prefixed text into a record under construction.
void put(QByteArray &record, int at, const QByteArray &bytes)
{
    // Writes one length byte, then the text. The field offsets used with it are 0 (MAC line), 22
    // (name), 55 (IP), 71 + 3k (port k) and 107 + 16k (device k), which ends at 299, where x
    // begins.
    record[at] = char(bytes.size());
    for (int i = 0; i < bytes.size(); ++i)
        record[at + 1 + i] = bytes[i];
}

ArrangementRecord sampleRecord()
{
    ArrangementRecord r;
    r.macLine = QStringLiteral("MAC:00-1E-C0-12-34-56");
    r.name = QStringLiteral("环网");
    r.ip = QStringLiteral("10.0.0.5");
    r.ports[0] = QStringLiteral("1");
    r.ports[11] = QStringLiteral("12");
    r.devices[0] = QStringLiteral("MAC001EC0123457");
    r.devices[11] = QStringLiteral("MAC001EC0123458");
    r.x = 100.5f;
    r.y = -20.25f;
    return r;
}

} // namespace

TEST(ArrangementFile, OneRecordHasTheFixedLayout)
{
    // Starting from 307 zero bytes means every unwritten field and every unused byte is expected
    // to be zero.
    QByteArray expected(307, '\0');
    put(expected, 0, "MAC:00-1E-C0-12-34-56");
    put(expected, 22, "\xbb\xb7\xcd\xf8"); // 环网 in GBK
    put(expected, 55, "10.0.0.5");
    put(expected, 71, "1");                          // Port_A
    put(expected, 71 + 11 * 3, "12");                // Port_L
    put(expected, 107, "MAC001EC0123457");           // A_Device
    put(expected, 107 + 11 * 16, "MAC001EC0123458"); // L_Device
    const QByteArray x("\x00\x00\xc9\x42", 4);       // 100.5f
    const QByteArray y("\x00\x00\xa2\xc1", 4);       // -20.25f
    expected.replace(299, 4, x);
    expected.replace(303, 4, y);

    EXPECT_EQ(EncodeArrangementRecord(sampleRecord()).toHex(' '), expected.toHex(' '));

    Arrangement a;
    a.zoom = 2.0;
    a.records = {sampleRecord(), sampleRecord()};
    const QByteArray file = EncodeArrangement(a);
    // Two records after the header make 8 + 614 = 622 bytes, and mid(8 + 307) is the second
    // record.
    ASSERT_EQ(file.size(), 8 + 2 * 307);
    // These are the header bytes expected for a zoom of 2.0.
    EXPECT_EQ(file.left(8), QByteArray("\x00\x00\x00\x00\x00\x00\x00\x40", 8));
    EXPECT_EQ(file.mid(8 + 307), expected);
}

TEST(ArrangementFile, ReadsBackWhatItWrites)
{
    Arrangement a;
    a.zoom = 0.7;
    a.records = {sampleRecord()};
    const std::optional<Arrangement> back = DecodeArrangement(EncodeArrangement(a));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->zoom, 0.7);
    ASSERT_EQ(back->records.size(), 1u);
    const ArrangementRecord &r = back->records[0];
    EXPECT_EQ(r.macLine, "MAC:00-1E-C0-12-34-56");
    EXPECT_EQ(r.name, "环网");
    EXPECT_EQ(r.ip, "10.0.0.5");
    EXPECT_EQ(r.ports[11], "12");
    EXPECT_EQ(r.devices[0], "MAC001EC0123457");
    EXPECT_EQ(r.x, 100.5f);
    EXPECT_EQ(r.y, -20.25f);
}

TEST(ArrangementFile, ShortTrailingAndDamagedBytes)
{
    // Shorter than the header: nothing to read.
    EXPECT_FALSE(DecodeArrangement(QByteArray(7, '\0')));
    // The header alone: no records.
    ASSERT_TRUE(DecodeArrangement(QByteArray(8, '\0')));
    EXPECT_TRUE(DecodeArrangement(QByteArray(8, '\0'))->records.empty());

    // Bytes that do not make a whole record are ignored.
    Arrangement a;
    a.records = {sampleRecord()};
    // Adding 306 bytes leaves the data one byte short of a second record, so only one record is
    // decoded.
    QByteArray bytes = EncodeArrangement(a) + QByteArray(306, 'x');
    EXPECT_EQ(DecodeArrangement(bytes)->records.size(), 1u);

    // A length byte beyond its field reads the field and no further.
    bytes = EncodeArrangement(a);
    // In the whole file the IP length byte sits at the header size plus the field offset, 8 + 55.
    bytes[8 + 55] = char(0xff); // IP: field of 15
    bytes.replace(8 + 56, 15, "192.168.100.200");
    EXPECT_EQ(DecodeArrangement(bytes)->records[0].ip, "192.168.100.200");
    // The port is read from its own fixed offset, so an oversized length in the field before it
    // does not shift it.
    EXPECT_EQ(DecodeArrangement(bytes)->records[0].ports[0], "1");
}

TEST(ArrangementFile, LongTextsAreCutToTheirFieldAtACharacterBoundary)
{
    struct Case
    {
        QString name;
        int bytes; // written after the length byte
        QString readBack;
    };
    // By the comment above, each of these characters takes two bytes, so sixteen of them fill the
    // 32-byte name field exactly.
    const QString sixteen = QString(16, QChar(0x73af)); // 环 x16 = 32 bytes
    // Cases: exactly 32 bytes kept; a seventeenth character dropped; "a" plus 16 characters needs
    // 33 bytes, and cutting at a character boundary keeps 1 + 15 × 2 = 31; forty one-byte letters
    // cut to 32.
    const Case cases[] = {
        {sixteen, 32, sixteen},
        {sixteen + QChar(0x73af), 32, sixteen},
        {QStringLiteral("a") + sixteen, 31, QStringLiteral("a") + QString(15, QChar(0x73af))},
        {QString(40, 'n'), 32, QString(32, 'n')},
    };
    for (const Case &c : cases) {
        ArrangementRecord r;
        r.name = c.name;
        const QByteArray bytes = EncodeArrangementRecord(r);
        // Byte 22 is the name's length byte.
        EXPECT_EQ(quint8(bytes[22]), c.bytes) << c.name.toStdString();
        // Byte 55 is the IP length byte, still 0 because the IP is empty, which shows the name
        // never spills past its field.
        EXPECT_EQ(bytes[55], 0) << "the next field is untouched";
        EXPECT_EQ(DecodeArrangementRecord(bytes.constData()).name, c.readBack);
    }
}
