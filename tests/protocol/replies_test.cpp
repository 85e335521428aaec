/*
 * Checks the reply decoders against hand-built byte images: the header's reply code, frame length
 * and kind, a field-by-field decode of a 244-byte device announcement, and the acknowledgement,
 * I/O alarm and port message reports. Each datagram is copied into an ExactDatagram, so a read
 * past its end leaves the heap block instead of hitting spare capacity. Many cases cut the bytes
 * short to show that fields past the end read as zeros rather than failing.
 */
#include "protocol/replies.h"

#include "test_bytes.h"

#include <gtest/gtest.h>

using namespace rw;
using rwtest::At;
using rwtest::ExactDatagram;
using rwtest::Hex;
using rwtest::Placed;

namespace {

// A long-frame announcement of a switch with two ring entries in use and a
// sixth one filled to check the last offsets.
const QByteArray kAnnouncement =
    Hex("7F 10 04 00 F4 11 06 00 00 00 00 00 00 00 00 00" //   0
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" //  16
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" //  32
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" //  48
        "00 00 00 00 00 00 00 13 00 1E C0 12 34 56 C0 A8" //  64: tab 13, MAC, IP
        "01 4D FF FF FF 00 C0 A8 01 01 20 20 BB B7 CD F8" //  80: mask, gw, name
        "2D 41 31 20 09 00 00 00 00 00 00 00 00 00 00 31" //  96: location at 111
        "BA C5 BB FA B9 F1 00 00 00 00 00 00 00 00 00 00" // 112
        "00 00 00 00 02 01 00 01 02 00 1E C0 12 34 57 02" // 128: count 2, entry 1
        "01 00 1E C0 12 34 55 02 01 09 0A 00 1E C0 AA BB" // 144: entry 2 at 151
        "CC 0A FF 00 00 00 00 00 00 00 00 00 00 00 00 00" // 160
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" // 176
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" // 192
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 06" // 208: entry 6 at 223
        "02 1C 1B 00 1E C0 DE AD 01 1B 1C 00 1E C0 DE AD" // 224
        "02 0C 1E 0D");                                   // 240

// The key that a six-byte MAC field of all zeros decodes to: "MAC" followed by twelve hex digits.
const QString kNoDevice = QStringLiteral("MAC000000000000");

// A ring entry whose 18 bytes are absent or zero. Its six numeric fields read "0" and its two
// neighbour MACs (the fifth and eighth fields) read kNoDevice.
RingEntry EmptyRing()
{
    const QString z = QStringLiteral("0");
    return RingEntry{z, z, z, z, kNoDevice, z, z, kNoDevice};
}

TEST(DecodeAnnouncement, FullLongFrameFieldByField)
{
    // 244 matches the 0x00F4 that FrameLengthOf reads from bytes 3 and 4, so the table and the
    // header agree.
    ASSERT_EQ(kAnnouncement.size(), 244);
    const ExactDatagram data(kAnnouncement);
    const DatagramView view(data.view());
    // The code is bytes 1 and 2 (0x10, 0x04) written as four uppercase hex digits.
    EXPECT_EQ(ReplyCode(view), QStringLiteral("1004"));
    EXPECT_EQ(FrameLengthOf(view), 244);
    EXPECT_EQ(ClassifyReply(view), ReplyKind::Announcement);

    const DeviceAnnouncement a = DecodeAnnouncement(view);
    EXPECT_EQ(a.name, QStringLiteral("环网-A1"));
    // The key is "MAC" plus the six bytes at offsets 72 to 77 in hex. The byte just before them,
    // at 71, is the tab that is checked further down.
    EXPECT_EQ(a.key, QStringLiteral("MAC001EC0123456"));
    EXPECT_EQ(a.ip, QStringLiteral("192.168.1.77"));
    EXPECT_EQ(a.dType, QStringLiteral("11"));
    EXPECT_EQ(a.mask, QStringLiteral("255.255.255.0"));
    EXPECT_EQ(a.gateway, QStringLiteral("192.168.1.1"));
    EXPECT_EQ(a.location, QStringLiteral("1号机柜"));
    EXPECT_EQ(a.ringNum, QStringLiteral("2"));
    EXPECT_EQ(a.addressNumber, 3232235853u); // 192*2^24 + 168*2^16 + 1*2^8 + 77
    EXPECT_EQ(a.tab, QStringLiteral("13"));

    // Entries follow the count byte at 132 and are 18 bytes apart: entry 1 at 133, entry 2 at 151,
    // entry 6 at 133 + 5*18 = 223. Numeric bytes print in decimal, so 0x0A reads "10", 0xFF reads
    // "255" and 0x1C reads "28".
    const RingEntry expected[6] = {
        {"1", "0", "1", "2", "MAC001EC0123457", "2", "1", "MAC001EC0123455"},
        {"2", "1", "9", "10", "MAC001EC0AABBCC", "10", "255", kNoDevice},
        EmptyRing(),
        EmptyRing(),
        EmptyRing(),
        {"6", "2", "28", "27", "MAC001EC0DEAD01", "27", "28", "MAC001EC0DEAD02"},
    };
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(a.rings[k], expected[k]) << "ring entry " << k + 1;
}

TEST(DecodeAnnouncement, ShortDatagramsReadZeros)
{
    // The first ten bytes only: everything after byte 9 reads 0.
    {
        const ExactDatagram data(kAnnouncement.left(10));
        const DeviceAnnouncement a = DecodeAnnouncement(DatagramView(data.view()));
        // dType still reads "11" because its byte (5) lies inside the ten bytes. The tab at 71 is
        // missing and reads "00", which shows it is always printed with two digits.
        EXPECT_EQ(a.dType, QStringLiteral("11"));
        EXPECT_EQ(a.key, kNoDevice);
        EXPECT_EQ(a.ip, QStringLiteral("0.0.0.0"));
        EXPECT_EQ(a.name, QString());
        EXPECT_EQ(a.location, QString());
        EXPECT_EQ(a.ringNum, QStringLiteral("0"));
        EXPECT_EQ(a.tab, QStringLiteral("00"));
        EXPECT_EQ(a.addressNumber, 0u);
        for (const RingEntry &e : a.rings)
            EXPECT_EQ(e, EmptyRing());
    }
    // Cut in the middle of ring entry 1: its second neighbour loses its last byte.
    {
        // 150 bytes end at offset 149, so entry 1 (133 to 150) loses only the last byte of its
        // second neighbour, and entry 2 at 151 is entirely absent.
        const ExactDatagram data(kAnnouncement.left(150));
        const DeviceAnnouncement a = DecodeAnnouncement(DatagramView(data.view()));
        EXPECT_EQ(a.key, QStringLiteral("MAC001EC0123456"));
        EXPECT_EQ(a.rings[0].secondNeighbour, QStringLiteral("MAC001EC0123400"));
        EXPECT_EQ(a.rings[1], EmptyRing());
    }
    // Empty datagram.
    EXPECT_EQ(DecodeAnnouncement(DatagramView()).key, kNoDevice);
}

// FrameLengthOf reads bytes 3 and 4 big-endian and treats a missing byte as 0, so "7F 10 05 01"
// gives 0x0100. For "RSWI", 'I' (0x49) gives 0x4900. ClassifyReply needs both the 0x7F lead and a
// known reply code, so 1005 with a valid lead still has no kind.
TEST(ReplyHeader, CodeLengthAndKind)
{
    const struct
    {
        QByteArray bytes;
        const char *code;
        quint16 length;
        std::optional<ReplyKind> kind;
    } cases[] = {
        {Hex("7F 10 08 00 D0"), "1008", 208, ReplyKind::NameAck},
        {Hex("7F 10 06 00 F4"), "1006", 244, ReplyKind::SetNetworkAck},
        {Hex("7F 10 0A 00 C8"), "100A", 200, ReplyKind::FactoryResetAck},
        {Hex("7F 01 01"), "0101", 0, ReplyKind::WebServiceAck},
        {Hex("7F 10 1D"), "101D", 0, ReplyKind::RestartAck},
        {Hex("7F 10 1B"), "101B", 0, ReplyKind::AlarmInputAck},
        {Hex("7F 30 01"), "3001", 0, ReplyKind::IoAlarmReport},
        {Hex("7F A0 00"), "A000", 0, ReplyKind::PortMessageReport},
        {Hex("7F 10 05 01"), "1005", 0x0100, std::nullopt}, // a command, not a reply
        {Hex("7E 10 04"), "1004", 0, std::nullopt},         // no lead byte
        {QByteArray("RSWI"), "5357", 0x4900, std::nullopt},
        {Hex("7F 10"), "1000", 0, std::nullopt},
        {QByteArray(), "0000", 0, std::nullopt},
    };
    for (const auto &c : cases) {
        const ExactDatagram data(c.bytes);
        const DatagramView view(data.view());
        EXPECT_EQ(ReplyCode(view), QLatin1String(c.code)) << c.bytes.toHex(' ').constData();
        EXPECT_EQ(FrameLengthOf(view), c.length) << c.bytes.toHex(' ').constData();
        EXPECT_EQ(ClassifyReply(view), c.kind) << c.bytes.toHex(' ').constData();
    }
    // ReplyCodeOf maps a kind back to the same four-digit code that ReplyCode reads from the
    // header.
    EXPECT_EQ(ReplyCodeOf(ReplyKind::PortMessageReport), QStringLiteral("A000"));
    EXPECT_EQ(ReplyCodeOf(ReplyKind::WebServiceAck), QStringLiteral("0101"));
}

// Acknowledgement layout: MAC at offsets 71 to 76 and the status byte at 77. In the third case, 77
// bytes stop just before the status, and in the fourth, 74 bytes keep only the MAC's first three
// bytes.
TEST(DecodeAck, MacAndStatus)
{
    const struct
    {
        QByteArray bytes;
        ReplyAck expected;
    } cases[] = {
        {Placed(208, {{0, "7F 10 08 00 D0 11 06"}, {71, "00 11 22 33 44 AB 00"}}),
         {QStringLiteral("MAC0011223344AB"), 0x00}},
        {Placed(208, {{0, "7F 10 06 00 D0 11 06"}, {71, "00 11 22 33 44 AB 01"}}),
         {QStringLiteral("MAC0011223344AB"), 0x01}},
        // cut right after the MAC: the status reads 0
        {Placed(77, {{0, "7F 10 0A 00 F4"}, {71, "00 1E C0 12 34 56"}}),
         {QStringLiteral("MAC001EC0123456"), 0x00}},
        // cut inside the MAC
        {Placed(74, {{0, "7F 10 1D"}, {71, "00 1E C0 12 34 56"}}), {QStringLiteral("MAC001EC0000000"), 0x00}},
    };
    for (const auto &c : cases) {
        const ExactDatagram data(c.bytes);
        const ReplyAck ack = DecodeAck(DatagramView(data.view()));
        EXPECT_EQ(ack, c.expected) << c.bytes.size();
        // succeeded() is true exactly when the status byte is 0 in every case here.
        EXPECT_EQ(ack.succeeded(), c.expected.status == 0);
    }
}

// Layout: key at 71, IP at 77, ten report bytes at 81 to 90 (one per input 0 to 9), then ten level
// bytes at 91 to 100. Only a report byte of 1 lists an input, and the inputs come out in index
// order.
TEST(DecodeIoAlarmReport, ReportedInputsInOrderWithTheirLevels)
{
    // Inputs 0 and 3 reported; only input 3's level is 1. Input 5's report
    // byte is 2, which is not "report". Levels of unreported inputs are ignored.
    const QByteArray bytes = Placed(101, {{0, "7F 30 01"},
                                          {71, "00 11 22 33 44 AB"},
                                          {77, "0A 00 00 05"},
                                          {81, "01 00 00 01 00 02 00 00 00 00"},
                                          {91, "00 01 00 01 00 01 00 00 00 00"}});
    const ExactDatagram data(bytes);
    const IoAlarmReport r = DecodeIoAlarmReport(DatagramView(data.view()));
    EXPECT_EQ(r.key, QStringLiteral("MAC0011223344AB"));
    EXPECT_EQ(r.ip, QStringLiteral("10.0.0.5"));
    const QList<IoInput> expected = {{0, false}, {3, true}};
    EXPECT_EQ(r.inputs, expected);
}

TEST(DecodeIoAlarmReport, CutReportReadsZeros)
{
    // Ends after input 9's report byte: its level reads 0.
    const ExactDatagram data(Placed(91, {{0, "7F 30 01"}, {77, "0A 00 00 05"}, {90, "01"}}));
    // Placed(91) ends on offset 90, input 9's report byte, so its level byte at 100 is missing and
    // reads false.
    const IoAlarmReport r = DecodeIoAlarmReport(DatagramView(data.view()));
    const QList<IoInput> expected = {{9, false}};
    EXPECT_EQ(r.inputs, expected);
}

// The text field is the 21 bytes at 81 to 101. In the first case its leading blank and trailing
// zeros are gone from the result. The second case keeps only 9 text bytes, and the third fills all
// 21 with no terminating zero.
TEST(DecodePortMessageReport, AddressAndTrimmedText)
{
    const struct
    {
        QByteArray bytes;
        PortMessageReport expected;
    } cases[] = {
        {Placed(102, {{0, "7F A0 00"},
                      {71, "00 11 22 33 44 AB"},
                      {77, "C0 A8 01 0A"},
                      {81, "20 50 6F 72 74 33 20 64 6F 77 6E 00 00"}}),
         {QStringLiteral("MAC0011223344AB"), QStringLiteral("192.168.1.10"), QStringLiteral("Port3 down")}},
        // GBK text "端口3断开", cut short inside the text
        {Placed(90, {{0, "7F A0 00"}, {77, "C0 A8 01 0A"}, {81, "B6 CB BF DA 33 B6 CF BF AA"}}),
         {kNoDevice, QStringLiteral("192.168.1.10"), QStringLiteral("端口3断开")}},
        // a full 21-byte text without any zero
        {Placed(102,
                {{0, "7F A0 00"}, {81, "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55"}}),
         {kNoDevice, QStringLiteral("0.0.0.0"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTU")}},
    };
    for (const auto &c : cases) {
        const ExactDatagram data(c.bytes);
        EXPECT_EQ(DecodePortMessageReport(DatagramView(data.view())), c.expected) << c.bytes.size();
    }
}

} // namespace
