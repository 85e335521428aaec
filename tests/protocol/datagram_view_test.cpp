#include "protocol/datagram_view.h"

#include "test_bytes.h"

#include <gtest/gtest.h>

using rw::DatagramView;
using rwtest::ExactDatagram;
using rwtest::Hex;

namespace {

// Five received bytes: every read at or past offset 5 answers as the zeroed
// receive buffer would.
class FiveBytes : public ::testing::Test
{
protected:
    ExactDatagram data{Hex("7F 10 04 C0 A8")};
    DatagramView view{data.view()};
};

TEST_F(FiveBytes, ByteReadsZeroOutsideTheData)
{
    EXPECT_EQ(view.size(), 5);
    const struct
    {
        qsizetype offset;
        quint8 expected;
    } cases[] = {{0, 0x7F}, {2, 0x04}, {4, 0xA8}, {5, 0}, {6, 0}, {511, 0}, {512, 0}, {100000, 0}, {-1, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(view.byte(c.offset), c.expected) << "offset " << c.offset;
}

TEST_F(FiveBytes, MultiByteReadsAreZeroFilled)
{
    EXPECT_EQ(view.bytes(3, 4), Hex("C0 A8 00 00"));
    EXPECT_EQ(view.bytes(7, 3), Hex("00 00 00"));
    EXPECT_EQ(view.bytes(0, 0), QByteArray());
    EXPECT_EQ(view.bytes(0, -4), QByteArray());
    EXPECT_EQ(view.u16be(1), 0x1004);
    EXPECT_EQ(view.u16be(4), 0xA800);
    EXPECT_EQ(view.u32be(3), 0xC0A80000u);
    EXPECT_EQ(view.dotted(3), QStringLiteral("192.168.0.0"));
    EXPECT_EQ(view.deviceKey(2), QStringLiteral("MAC04C0A8000000"));
    EXPECT_EQ(view.decimal(3), QStringLiteral("192"));
    EXPECT_EQ(view.decimal(9), QStringLiteral("0"));
}

TEST_F(FiveBytes, PrefixTestNeedsTheBytesToBeThere)
{
    EXPECT_TRUE(view.startsWith(Hex("7F 10")));
    EXPECT_FALSE(view.startsWith(Hex("7F 11")));
    // Zeros past the end do not stand in for a prefix the datagram lacks...
    EXPECT_FALSE(view.startsWith(Hex("7F 10 04 C0 A8 01")));
    // ...but they do equal zero bytes, as in the receive buffer.
    EXPECT_TRUE(view.startsWith(Hex("7F 10 04 C0 A8 00")));
}

TEST(DatagramView, NothingPastTheReceiveBufferIsRead)
{
    QByteArray big(600, '\x11');
    big[511] = '\xAA';
    big[512] = '\xBB';
    const ExactDatagram data(big);
    const DatagramView view(data.view());
    EXPECT_EQ(view.size(), 600);
    EXPECT_EQ(view.byte(511), 0xAA);
    EXPECT_EQ(view.byte(512), 0);
    EXPECT_EQ(view.byte(599), 0);
    EXPECT_EQ(view.u16be(511), 0xAA00);
}

TEST(DatagramView, EmptyDatagramReadsZero)
{
    const DatagramView view;
    EXPECT_EQ(view.size(), 0);
    EXPECT_EQ(view.byte(0), 0);
    EXPECT_EQ(view.text(0, 3), QString(3, QChar(0)));
    EXPECT_EQ(view.trimmedText(0, 21), QString());
}

TEST(DatagramView, TextFields)
{
    // " 环网-A1\t" followed by NUL, then junk behind a NUL in the middle.
    const ExactDatagram data(Hex("20 BB B7 CD F8 2D 41 31 09 00 41 00 00"));
    const DatagramView view(data.view());
    const struct
    {
        qsizetype offset, n;
        bool trimmed;
        QString expected;
    } cases[] = {
        {0, 13, true, QStringLiteral("环网-A1\t") + QChar(0) + QStringLiteral("A")},
        {0, 9, true, QStringLiteral("环网-A1")},
        {0, 3, false, QStringLiteral(" 环")},
        {8, 3, false, QStringLiteral("\t") + QChar(0) + QStringLiteral("A")},
        {10, 6, true, QStringLiteral("A")}, // runs past the end: trailing zeros trimmed
        {11, 4, true, QString()},
    };
    for (const auto &c : cases) {
        const QString got = c.trimmed ? view.trimmedText(c.offset, c.n) : view.text(c.offset, c.n);
        EXPECT_EQ(got, c.expected) << "offset " << c.offset << " n " << c.n;
    }
}

} // namespace
