/*
 * Checks the plain-text switch commands and their replies. It builds reset and monitoring-address
 * commands from a MAC key and an IPv4 address, recognises their acknowledgements, and decodes
 * status reports made of a 47-byte fixed part followed by length-prefixed texts. Report()
 * assembles reports from kFixedPart and Decode() wraps DecodeSwitchStatus with a fixed receive
 * time. The tests vary the model text to show how it selects 13 or 30 port-status digits, and how
 * texts running past the data read as zeros.
 */
#include "common/errors.h"
#include "protocol/switch_text.h"

#include "test_bytes.h"

#include <gtest/gtest.h>

using namespace rw;
using rwtest::ExactDatagram;
using rwtest::Hex;
using rwtest::Zeros;

namespace {

TEST(SwitchTextCommands, LiteralBytes)
{
    // The twelve hex digits after "MAC" become six bytes after the three fixed lead bytes.
    // Lowercase digits are accepted, as the second line shows.
    EXPECT_EQ(BuildResetText(QStringLiteral("MAC0011223344AB")), Hex("53 57 44 00 11 22 33 44 AB"));
    EXPECT_EQ(BuildResetText(QStringLiteral("MAC001ec0123456")), Hex("53 57 44 00 1E C0 12 34 56"));
    EXPECT_EQ(BuildMonitoringIpText(QStringLiteral("MAC0011223344AB"), QStringLiteral("192.168.1.200")),
              Hex("53 57 53 52 54 4D 53 49 50 00 11 22 33 44 AB C0 A8 01 C8"));
}

TEST(SwitchTextCommands, BadInputsAreRefused)
{
    // Only eight hex digits follow "MAC" here, not twelve.
    EXPECT_THROW(BuildResetText(QStringLiteral("MAC00112233")), ConvertError);
    EXPECT_THROW(BuildResetText(QString()), ConvertError);
    EXPECT_THROW(BuildMonitoringIpText(QStringLiteral("MAC0011223344AB"), QStringLiteral("a.b.c.d")),
                 ConvertError);
}

// A reset acknowledgement needs the six-byte "RSWDOK" text first. The MAC comes from the next six
// bytes: extra bytes are ignored and missing ones read 0. "RSWD" is too short to hold the text.
TEST(DecodeResetAck, KeyOfTheAnsweringSwitch)
{
    const struct
    {
        QByteArray bytes;
        std::optional<QString> key;
    } cases[] = {
        {QByteArray("RSWDOK") + Hex("00 11 22 33 44 AB"), QStringLiteral("MAC0011223344AB")},
        {QByteArray("RSWDOK") + Hex("00 11 22 33 44 AB FF FF"), QStringLiteral("MAC0011223344AB")},
        {QByteArray("RSWDOK") + Hex("00 11"), QStringLiteral("MAC001100000000")}, // cut: zeros
        {QByteArray("RSWDOK"), QStringLiteral("MAC000000000000")},
        {QByteArray("RSWDOX") + Hex("00 11 22 33 44 AB"), std::nullopt},
        {QByteArray("RSWD"), std::nullopt},
        {QByteArray(), std::nullopt},
    };
    for (const auto &c : cases) {
        const ExactDatagram data(c.bytes);
        EXPECT_EQ(DecodeResetAck(DatagramView(data.view())), c.key) << c.bytes.toHex(' ').constData();
    }
}

// The acknowledgement must be exactly 18 bytes: a 12-byte text and a 6-byte MAC. The result is a
// dashed MAC, not the "MAC..." key form used elsewhere. The "RSWDOK" case has the right length but
// the wrong text.
TEST(DecodeMonitoringIpAck, ExactlyEighteenBytes)
{
    const QByteArray ack = QByteArray("RSWSRTMSIPOK") + Hex("00 11 22 33 44 AB");
    ASSERT_EQ(ack.size(), 18);
    const struct
    {
        QByteArray bytes;
        std::optional<QString> mac;
    } cases[] = {
        {ack, QStringLiteral("00-11-22-33-44-AB")},
        {ack + Hex("00"), std::nullopt}, // 19 bytes
        {ack.left(17), std::nullopt},
        {QByteArray("RSWSRTMSIPOX") + Hex("00 11 22 33 44 AB"), std::nullopt},
        {QByteArray("RSWDOK") + Zeros(12), std::nullopt},
    };
    for (const auto &c : cases) {
        const ExactDatagram data(c.bytes);
        EXPECT_EQ(DecodeMonitoringIpAck(DatagramView(data.view())), c.mac) << c.bytes.toHex(' ').constData();
    }
}

// The fixed part of a status report (bytes 0-46): switch 00:1E:C0:12:34:56 at
// 192.168.1.77, ring ports 1 and 2, side ports 3 and 4, neighbours ..57 and
// ..55, second address 192.168.2.1, thirteen status bytes.
const QByteArray kFixedPart = QByteArray("RSWI") + Hex("00 1E C0 12 34 56"
                                                       "C0 A8 01 4D"
                                                       "01 02 03 04"
                                                       "00 1E C0 12 34 57"
                                                       "00 1E C0 12 34 55"
                                                       "C0 A8 02 01"
                                                       "01 01 00 01 01 01 01 01 01 01 01 01 00");

// One digit per status byte, the thirteen bytes at offsets 34 to 46 of kFixedPart (4+6+4+4+6+6+4 =
// 34).
const QString kThirteen = QStringLiteral("1101111111110");

// Texts: L1 "110", L2 model, L3 "zz".
QByteArray Report(const char *model)
{
    // After the fixed part: length byte 3 and "110" (read back as rawStatus), then the model's
    // length and bytes, then a two-byte third text.
    const QByteArray m(model);
    return kFixedPart + Hex("03") + QByteArray("110") + QByteArray(1, char(m.size())) + m + Hex("02") +
           QByteArray("zz");
}

const QDateTime kWhen(QDate(2024, 3, 1), QTime(8, 30, 15));

// The bytes are copied into an exact-size block, and kWhen comes back unchanged as receivedAt.
std::optional<SwitchStatusRecord> Decode(const QByteArray &bytes)
{
    const ExactDatagram data(bytes);
    return DecodeSwitchStatus(DatagramView(data.view()), kWhen);
}

TEST(DecodeSwitchStatus, TenPortReportFieldByField)
{
    const auto r = Decode(Report("IES-10G"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->key, QStringLiteral("MAC001EC0123456"));
    EXPECT_EQ(r->address, QStringLiteral("192.168.1.77"));
    EXPECT_EQ(r->reserved, QString());
    EXPECT_EQ(r->firstRingPort, QStringLiteral("1"));
    EXPECT_EQ(r->secondRingPort, QStringLiteral("2"));
    EXPECT_EQ(r->firstNeighbour, QStringLiteral("MAC001EC0123457"));
    EXPECT_EQ(r->secondNeighbour, QStringLiteral("MAC001EC0123455"));
    EXPECT_EQ(r->firstSidePort, QStringLiteral("3"));
    EXPECT_EQ(r->secondSidePort, QStringLiteral("4"));
    EXPECT_EQ(r->secondAddress, QStringLiteral("192.168.2.1"));
    EXPECT_EQ(r->portStatus, kThirteen);
    EXPECT_EQ(r->receivedAt, kWhen);
    EXPECT_EQ(r->rawStatus, QStringLiteral("110"));
    EXPECT_EQ(r->model, QStringLiteral("IES-10G"));
    // The report key joins key, address, ring ports "12", both neighbours, side ports "34" and the
    // port status. The second address, the texts and the time are not part of it.
    EXPECT_EQ(r->reportKey(),
              QStringLiteral("MAC001EC0123456192.168.1.7712MAC001EC0123457MAC001EC012345534") + kThirteen);
}

TEST(DecodeSwitchStatus, TwentyEightPortMarkerAddsSeventeenNumbers)
{
    // Seventeen status bytes after the third text, each appended as one digit only when the model
    // carries the 28-port marker.
    const QByteArray extra = Hex("01 00 01 00 01 00 01 00 01 00 01 00 01 00 01 01 00");
    const auto r = Decode(Report("IES-28G") + extra);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->portStatus, kThirteen + QStringLiteral("10101010101010110"));
    EXPECT_EQ(r->portStatus.size(), 30);

    // Without the marker the same bytes are ignored.
    const auto plain = Decode(Report("IES-10G") + extra);
    EXPECT_EQ(plain->portStatus, kThirteen);

    // A 28-port report cut short: the missing status bytes read 0.
    const auto cut = Decode(Report("IES-28G") + extra.left(2));
    // Only 2 of the 17 extra bytes are present, so 15 zeros complete the 30 digits.
    EXPECT_EQ(cut->portStatus, kThirteen + QStringLiteral("10") + QString(15, u'0'));
}

TEST(DecodeSwitchStatus, MarkersAreParameters)
{
    // "ACME X28" plus 17 zero bytes. The default markers do not see it as a 28-port model, so only
    // the marker passed in decides.
    const QByteArray bytes = Report("ACME X28") + Zeros(17);
    const ExactDatagram data(bytes);
    const DatagramView view(data.view());
    EXPECT_EQ(DecodeSwitchStatus(view, kWhen)->portStatus.size(), 13);
    SwitchModelMarkers acme;
    acme.twentyEightPort = QStringLiteral("X28");
    EXPECT_EQ(DecodeSwitchStatus(view, kWhen, acme)->portStatus.size(), 30);
    // An empty marker names no family.
    SwitchModelMarkers none;
    none.twentyEightPort = QString();
    EXPECT_EQ(DecodeSwitchStatus(view, kWhen, none)->portStatus.size(), 13);
}

TEST(DecodeSwitchStatus, LengthAndLeadText)
{
    // 48 bytes: the fixed part plus a zero length byte for text 1. The later length bytes lie past
    // the data and read 0, so the model and third text are empty.
    const QByteArray minimal = kFixedPart + Hex("00");
    ASSERT_EQ(minimal.size(), 48);
    EXPECT_TRUE(Decode(minimal).has_value());
    // One byte short of 48, or a different four-byte lead text, and no record is produced.
    EXPECT_FALSE(Decode(minimal.left(47)).has_value());
    EXPECT_FALSE(Decode(QByteArray("RSWX") + minimal.mid(4)).has_value());
    EXPECT_FALSE(Decode(QByteArray()).has_value());

    const auto r = Decode(minimal);
    EXPECT_EQ(r->rawStatus, QString());
    EXPECT_EQ(r->model, QString());
    EXPECT_EQ(r->portStatus, kThirteen);
}

TEST(DecodeSwitchStatus, TextLengthsPastTheDataReadZeros)
{
    // 48 bytes whose text 1 claims 200 bytes: they all read 0, and so do the
    // following length bytes.
    const auto r = Decode(kFixedPart + Hex("C8"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->rawStatus, QString(200, QChar(0)));
    EXPECT_EQ(r->model, QString());
    EXPECT_EQ(r->portStatus, kThirteen);

    // The model text runs past the data: its missing bytes are zeros.
    const auto m = Decode(kFixedPart + Hex("00 09") + QByteArray("IES-28"));
    EXPECT_EQ(m->model, QStringLiteral("IES-28") + QString(3, QChar(0)));
    EXPECT_EQ(m->portStatus, kThirteen + QString(17, u'0'));

    // Texts of 255 bytes each reach past the 512-byte receive buffer.
    const QByteArray longest =
        kFixedPart + Hex("FF") + QByteArray(255, 'a') + Hex("FF") + QByteArray(255, 'b');
    const auto l = Decode(longest);
    EXPECT_EQ(l->rawStatus, QString(255, u'a'));
    EXPECT_EQ(l->model, QString(208, u'b') + QString(47, QChar(0)));
}

// Expected results: a model with both markers, "IES-8-28", is eight-port; a model with neither,
// including the empty one, falls back to ten-port.
TEST(PortLayoutOf, EightPortMarkerWins)
{
    const struct
    {
        const char *model;
        PortLayout layout;
    } cases[] = {
        {"IES-8G", PortLayout::EightPort},   {"IES-28G", PortLayout::TwentyEightPort},
        {"IES-10G", PortLayout::TenPort},    {"", PortLayout::TenPort},
        {"IES-8-28", PortLayout::EightPort},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PortLayoutOf(QString::fromLatin1(c.model)), c.layout) << c.model;
}

} // namespace
