/*
 * Checks the protocol frame builders byte for byte: the CRC, sealing a body into one of the two
 * fixed frame lengths, every command builder in both lengths, the name frame's text slots, and the
 * inputs the builders refuse. The expected layout is 0x7F, then class and command bytes, then the
 * big-endian frame length at bytes 3-4. A type byte follows at 5, then 0x06 and 64 zeros, the six
 * MAC bytes at 71-76 and the payload from 77. The frame ends with zero filling, the CRC in the two
 * bytes before the last, and 0x0D last. Header builds the fixed prefix so that table rows add only
 * their payload, and EveryCommand derives both lengths from one short-frame body.
 */
#include "common/errors.h"
#include "protocol/frames.h"

#include "test_bytes.h"

#include <functional>
#include <gtest/gtest.h>

// Every expected frame and CRC below was computed once with an independent
// bitwise CRC-16/UMTS and pasted here as literal bytes.

using namespace rw;
using rwtest::Hex;
using rwtest::Zeros;

namespace {

// Its key carries the MAC bytes 00 11 22 33 44 AB after the "MAC" marker, and its second field is
// set, so every builder accepts it.
const FrameTarget kSwitch{QStringLiteral("MAC0011223344AB"), QStringLiteral("11")};
// Same MAC but an empty second field; every builder that takes a target refuses it below.
const FrameTarget kLostDevice{QStringLiteral("MAC0011223344AB"), QString()};

// An empty input gives 0x0000, and a single 01 byte gives 0x8005, the polynomial itself, which
// pins a zero start value with no final inversion.
TEST(FrameCrc, KnownValues)
{
    const struct
    {
        QByteArray input;
        quint16 crc;
    } cases[] = {
        {QByteArray("123456789"), 0xFEE8}, // the check value of CRC-16/UMTS
        {QByteArray(), 0x0000},
        {Hex("01"), 0x8005},
        {Hex("7F 10"), 0x8265},
    };
    // The input is printed as spaced hex so the failing row can be identified.
    for (const auto &c : cases)
        EXPECT_EQ(FrameCrc(c.input), c.crc) << c.input.toHex(' ').constData();
}

TEST(SealFrame, PadsAndSealsAndRefusesAnOverlongBody)
{
    // An empty body: 205 zeros, then the CRC over them plus 00 00 0D.
    EXPECT_EQ(SealFrame(QByteArray(), FrameLength::Short), Zeros(205) + Hex("80 2D 0D"));
    // A body of exactly L-3 bytes gets no filling.
    EXPECT_EQ(SealFrame(Zeros(205), FrameLength::Short), Zeros(205) + Hex("80 2D 0D"));
    // The largest short body is L-3 = 205 bytes, which leaves room for the two CRC bytes and the
    // trailer; one byte more throws FrameError.
    EXPECT_THROW(SealFrame(Zeros(206), FrameLength::Short), FrameError);
    // Long frames take up to 241 body bytes and come out at 244.
    EXPECT_EQ(SealFrame(Zeros(241), FrameLength::Long).size(), 244);
    EXPECT_THROW(SealFrame(Zeros(242), FrameLength::Long), FrameError);
}

TEST(IsFrameLength, OnlyTheTwoLengths)
{
    EXPECT_TRUE(IsFrameLength(208));
    EXPECT_TRUE(IsFrameLength(244));
    // 0xD000 is 208 with its two bytes swapped, so a length read in the wrong byte order is
    // rejected.
    for (quint16 n : {0, 200, 207, 209, 243, 245, 0xD000})
        EXPECT_FALSE(IsFrameLength(n)) << n;
}

// The search frame carries no MAC, so bytes 71-76 stay zero. The type text "12" becomes the single
// byte 0x12 at offset 5, and the CRC EE 63 sits at 205-206 before the 0x0D trailer.
TEST(BuildSearchFrame, ShortFrameForSerialServers)
{
    const QByteArray expected = Hex("7F 10 03 00 D0 12 06 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 EE 63 0D");
    // Guards the literal itself: a pair dropped from the hex text would otherwise show up only as
    // a confusing frame mismatch.
    ASSERT_EQ(expected.size(), 208);
    EXPECT_EQ(BuildSearchFrame(FrameLength::Short, QStringLiteral("12")), expected);
}

TEST(BuildSetNetworkFrame, ShortFrameCarriesMacAndAddresses)
{
    const QByteArray expected = Hex("7F 10 05 00 D0 11 06 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 11 22 33 44 AB C0 A8 01"
                                    "4D FF FF FF 00 C0 A8 01 01 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 D4 FA 0D");
    ASSERT_EQ(expected.size(), 208);
    const QByteArray frame =
        BuildSetNetworkFrame(FrameLength::Short, kSwitch, QStringLiteral("192.168.1.77"),
                             QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(frame.mid(71, 6), Hex("00 11 22 33 44 AB"));
    EXPECT_EQ(frame.mid(77, 4), Hex("C0 A8 01 4D"));
}

// Every command in both lengths: the literal header and payload (bytes 3-4
// written as the short length), zero filling, the literal CRC of each
// length, the trailer.
struct CommandCase
{
    const char *name;
    // Called once with each frame length.
    std::function<QByteArray(FrameLength)> build;
    QByteArray body; // bytes 0 .. 77 + n - 1 of the short frame
    // The two CRC bytes of the short form as spaced hex; longCrc holds those of the long form.
    const char *shortCrc;
    const char *longCrc;
};

// 1 + 2 + 2 + 1 + 1 + 64 + 6 = 77 bytes, which is why every payload in this file starts at offset
// 77.
QByteArray Header(const char *classAndCommand, const char *type, const char *mac)
{
    return Hex("7F") + Hex(classAndCommand) + Hex("00 D0") + Hex(type) + Hex("06") + Zeros(64) + Hex(mac);
}

const char kMac[] = "00 11 22 33 44 AB";

class EveryCommand : public ::testing::TestWithParam<CommandCase>
{
};

// For each length, the short-form body gets its length bytes overwritten in place; replace(3, 2,
// ...) keeps the size. Zeros are then added up to L-3, followed by the CRC and 0x0D. For the
// 77-byte search body that is 128 zeros in the short form and 164 in the long.
TEST_P(EveryCommand, BothLengths)
{
    const CommandCase &c = GetParam();
    const struct
    {
        FrameLength length;
        const char *lengthBytes;
        const char *crc;
    } forms[] = {{FrameLength::Short, "00 D0", c.shortCrc}, {FrameLength::Long, "00 F4", c.longCrc}};
    for (const auto &f : forms) {
        const qsizetype l = qsizetype(f.length);
        QByteArray expected = c.body;
        expected.replace(3, 2, Hex(f.lengthBytes));
        expected += Zeros(l - 3 - expected.size()) + Hex(f.crc) + Hex("0D");
        EXPECT_EQ(c.build(f.length), expected) << c.name << " " << l;
    }
}

TEST_P(EveryCommand, ShortAndLongDifferOnlyInLengthFillingAndCrc)
{
    const CommandCase &c = GetParam();
    const QByteArray s = c.build(FrameLength::Short);
    const QByteArray l = c.build(FrameLength::Long);
    ASSERT_EQ(s.size(), 208);
    ASSERT_EQ(l.size(), 244);
    // Bytes 3-4 hold the length, so within the first 205 bytes only they may differ between the
    // two forms.
    for (qsizetype i = 0; i < 205; ++i) {
        if (i == 3 || i == 4)
            continue;
        EXPECT_EQ(s[i], l[i]) << c.name << " offset " << i;
    }
    EXPECT_EQ(s.mid(3, 2), Hex("00 D0"));
    EXPECT_EQ(l.mid(3, 2), Hex("00 F4"));
    // The long frame's 36 extra bytes, 205-240, are all filling.
    EXPECT_EQ(l.mid(205, 36), Zeros(36));
    // The CRCs, each read at its own position, must differ, because the length bytes and filling
    // both enter the CRC.
    EXPECT_NE(s.mid(205, 2), l.mid(241, 2));
}

// After Header, set-network adds 12 bytes (address, mask and gateway), and name adds a 21-byte
// name slot and then a 21-byte location slot. Alarm inputs adds three bytes, and web service adds
// one byte, 01 for on and 00 for off.
INSTANTIATE_TEST_SUITE_P(
    Frames, EveryCommand,
    ::testing::Values(
        CommandCase{"search 11", [](FrameLength l) { return BuildSearchFrame(l, QStringLiteral("11")); },
                    Header("10 03", "11", "00 00 00 00 00 00"), "97 45", "98 D5"},
        CommandCase{
            "set-network",
            [](FrameLength l) {
                return BuildSetNetworkFrame(l, kSwitch, QStringLiteral("192.168.1.77"),
                                            QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"));
            },
            Header("10 05", "11", kMac) + Hex("C0 A8 01 4D FF FF FF 00 C0 A8 01 01"), "D4 FA", "A3 DB"},
        CommandCase{"name",
                    [](FrameLength l) {
                        return BuildNameFrame(l, kSwitch, QStringLiteral("ABCDEFGHIJKLMNOPQRSTU"),
                                              QStringLiteral("交换机一号"));
                    },
                    Header("10 07", "11", kMac) + QByteArray("ABCDEFGHIJKLMNOPQRSTU") +
                        Hex("BD BB BB BB BB FA D2 BB BA C5") + Zeros(11),
                    "45 65", "67 CA"},
        CommandCase{"factory reset", [](FrameLength l) { return BuildFactoryResetFrame(l, kSwitch); },
                    Header("10 09", "11", kMac), "D9 B8", "F3 2A"},
        CommandCase{"alarm inputs",
                    [](FrameLength l) {
                        return BuildAlarmInputFrame(l, kSwitch, AlarmInputMode::HighLevel,
                                                    AlarmInputMode::Unchanged);
                    },
                    Header("10 1A", "11", kMac) + Hex("02 01 03"), "1F FB", "D8 E4"},
        CommandCase{"restart", [](FrameLength l) { return BuildRestartFrame(l, kSwitch); },
                    Header("10 1C", "11", kMac), "4D FA", "88 28"},
        CommandCase{"web service on", [](FrameLength l) { return BuildWebServiceFrame(l, kSwitch, true); },
                    Header("01 00", "11", kMac) + Hex("01"), "90 2B", "FB F1"},
        CommandCase{"web service off", [](FrameLength l) { return BuildWebServiceFrame(l, kSwitch, false); },
                    Header("01 00", "11", kMac) + Hex("00"), "11 10", "A3 37"}));

// The name slot is bytes 77-97 and the location slot is 98-118, each zero-padded to 21 bytes;
// bytes 119-204 stay zero in every case.
TEST(BuildNameFrame, TextSlots)
{
    const struct
    {
        QString name;
        QString location;
        QByteArray slots; // bytes 77 .. 118
    } cases[] = {
        // 21 bytes fill 77-97 without a single 0x00
        {QStringLiteral("ABCDEFGHIJKLMNOPQRSTU"), QStringLiteral("1"),
         QByteArray("ABCDEFGHIJKLMNOPQRSTU") + Hex("31") + Zeros(20)},
        // trimmed of blanks and control characters at both ends, not inside
        {QStringLiteral("  SW 1\t\r\n"), QStringLiteral(" 07 "),
         QByteArray("SW 1") + Zeros(17) + QByteArray("07") + Zeros(19)},
        // GBK
        {QStringLiteral("环网-A1"), QStringLiteral("1号机柜"),
         Hex("BB B7 CD F8 2D 41 31") + Zeros(14) + Hex("31 BA C5 BB FA B9 F1") + Zeros(14)},
        // ten Chinese characters are 20 bytes
        {QStringLiteral("一二三四五六七八九十"), QString(),
         Hex("D2 BB B6 FE C8 FD CB C4 CE E5 C1 F9 C6 DF B0 CB BE C5 CA AE") + Zeros(1) + Zeros(21)},
    };
    for (const auto &c : cases) {
        const QByteArray frame = BuildNameFrame(FrameLength::Short, kSwitch, c.name, c.location);
        EXPECT_EQ(frame.mid(77, 42), c.slots) << c.name.toStdString();
        EXPECT_EQ(frame.mid(119, 86), Zeros(86));
    }
}

// The limit counts encoded bytes, not characters: eleven Chinese characters take 22 bytes, and one
// after twenty ASCII letters also takes 22.
TEST(BuildNameFrame, MoreThan21BytesIsRefused)
{
    const QString ok = QStringLiteral("ABCDEFGHIJKLMNOPQRSTU");
    const QString tooLong[] = {
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUV"),
        QStringLiteral("一二三四五六七八九十一"), // 11 characters, 22 bytes
        QStringLiteral("ABCDEFGHIJKLMNOPQRST一"), // 20 + 2 bytes
    };
    for (const QString &t : tooLong) {
        // Both the name and the location are checked, in each length listed in kFrameLengths.
        for (FrameLength l : kFrameLengths) {
            EXPECT_THROW(BuildNameFrame(l, kSwitch, t, ok), FrameError) << t.toStdString();
            EXPECT_THROW(BuildNameFrame(l, kSwitch, ok, t), FrameError) << t.toStdString();
        }
    }
    // Blanks around a 21-byte text do not count.
    EXPECT_NO_THROW(
        BuildNameFrame(FrameLength::Short, kSwitch, QStringLiteral("  ") + ok + QStringLiteral(" "), ok));
}

// Every builder throws ConvertError, not FrameError, for an empty second target field. This
// includes the generic BuildFrame and the search frame given an empty type.
TEST(BuildFrame, ATargetWithoutDeviceTypeGetsNoFrame)
{
    const std::function<QByteArray(FrameLength)> builders[] = {
        [](FrameLength l) {
            return BuildSetNetworkFrame(l, kLostDevice, QStringLiteral("10.0.0.2"),
                                        QStringLiteral("255.0.0.0"), QStringLiteral("10.0.0.1"));
        },
        [](FrameLength l) {
            return BuildNameFrame(l, kLostDevice, QStringLiteral("a"), QStringLiteral("1"));
        },
        [](FrameLength l) { return BuildFactoryResetFrame(l, kLostDevice); },
        [](FrameLength l) {
            return BuildAlarmInputFrame(l, kLostDevice, AlarmInputMode::LowLevel, AlarmInputMode::LowLevel);
        },
        [](FrameLength l) { return BuildRestartFrame(l, kLostDevice); },
        [](FrameLength l) { return BuildWebServiceFrame(l, kLostDevice, true); },
        [](FrameLength l) { return BuildFrame(0x10, 0x09, l, kLostDevice, {}); },
        [](FrameLength l) { return BuildSearchFrame(l, QString()); },
    };
    for (const auto &build : builders)
        for (FrameLength l : kFrameLengths)
            EXPECT_THROW(build(l), ConvertError);
}

TEST(BuildFrame, BadInputsAreRefused)
{
    // A key too short for six MAC bytes.
    EXPECT_THROW(
        BuildRestartFrame(FrameLength::Short, FrameTarget{QStringLiteral("MAC0011"), QStringLiteral("11")}),
        ConvertError);
    EXPECT_THROW(BuildSetNetworkFrame(FrameLength::Short, kSwitch, QStringLiteral("192.168.1.x"),
                                      QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1")),
                 ConvertError);
    // A payload that does not fit the frame.
    EXPECT_THROW(BuildFrame(0x10, 0x05, FrameLength::Short, kSwitch, Zeros(129)), FrameError);
    EXPECT_EQ(BuildFrame(0x10, 0x05, FrameLength::Short, kSwitch, Zeros(128)).size(), 208);
}

// The digit pairs after "MAC" decode in either letter case; five pairs are too few and throw
// ConvertError.
TEST(MacBytesFromKey, DigitPairsAfterTheMarker)
{
    EXPECT_EQ(MacBytesFromKey(QStringLiteral("MAC0011223344AB")), Hex("00 11 22 33 44 AB"));
    EXPECT_EQ(MacBytesFromKey(QStringLiteral("MAC001ec0123456")), Hex("00 1E C0 12 34 56"));
    EXPECT_THROW(MacBytesFromKey(QStringLiteral("MAC0011223344")), ConvertError);
}

} // namespace
