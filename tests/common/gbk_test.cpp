/*
 * Checks rw::toGbk and rw::fromGbk: fixed text and byte pairs must convert both ways, bad byte
 * runs decode with U+FFFD in their place and decoding goes on, characters outside GBK encode as
 * '?', and every two-byte input decodes without failing.
 */
#include "common/gbk.h"

#include <gtest/gtest.h>

namespace {

// name becomes the gtest parameter name through the lambda at the end of the instantiation, so it
// must be a valid identifier.
struct EncodeCase
{
    const char *name;
    QString text;
    QByteArray gbk;
};

class GbkRoundTrip : public testing::TestWithParam<EncodeCase>
{
};

TEST_P(GbkRoundTrip, EncodesToKnownBytesAndBack)
{
    const EncodeCase &c = GetParam();
    EXPECT_EQ(rw::toGbk(c.text), c.gbk);
    EXPECT_EQ(rw::fromGbk(c.gbk), c.text);
}

// In "mixed" the "b" is a separate literal because "\xC4b" would be read as one hex escape;
// "nulKept" passes the length 2 because the one-argument constructor stops at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, GbkRoundTrip,
    testing::Values(EncodeCase{"empty", QString(), QByteArray()},
                    EncodeCase{"ascii", QStringLiteral("IP1=192.168.5.1"), QByteArray("IP1=192.168.5.1")},
                    EncodeCase{"deviceName", QStringLiteral("设备名称"),
                               QByteArray("\xC9\xE8\xB1\xB8\xC3\xFB\xB3\xC6")},
                    EncodeCase{"mixed", QStringLiteral("A中文b"),
                               QByteArray("A\xD6\xD0\xCE\xC4"
                                          "b")},
                    EncodeCase{"euro", QStringLiteral("€"), QByteArray("\x80")},
                    EncodeCase{"fullwidthColon", QStringLiteral("设备数量："),
                               QByteArray("\xC9\xE8\xB1\xB8\xCA\xFD\xC1\xBF\xA3\xBA")},
                    EncodeCase{"nulKept", QString(QChar(0)) + QStringLiteral("x"), QByteArray("\0x", 2)}),
    [](const testing::TestParamInfo<EncodeCase> &info) { return info.param.name; });

struct DecodeCase
{
    const char *name;
    QByteArray bytes;
    QString text;
};

class GbkDecodeBad : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(GbkDecodeBad, ReplacesEachBadByteAndGoesOn)
{
    EXPECT_EQ(rw::fromGbk(GetParam().bytes), GetParam().text);
}

// leadCutOffAfterText decodes its first pair and turns only the leftover lead byte into U+FFFD;
// leadBeforeBlank shows a lead byte followed by a blank replaced alone, with the blank kept.
INSTANTIATE_TEST_SUITE_P(
    Bytes, GbkDecodeBad,
    testing::Values(DecodeCase{"leadCutOffAtEnd", QByteArray("\xC9"), QStringLiteral("\uFFFD")},
                    DecodeCase{"leadCutOffAfterText", QByteArray("\xC9\xE8\xB1"), QStringLiteral("设\uFFFD")},
                    DecodeCase{"byteFF",
                               QByteArray("A\xFF"
                                          "B"),
                               QStringLiteral("A\uFFFDB")},
                    DecodeCase{"leadBeforeBlank", QByteArray("\x81 x"), QStringLiteral("\uFFFD x")},
                    DecodeCase{"twoBad", QByteArray("\xFF\xFF"), QStringLiteral("\uFFFD\uFFFD")}),
    [](const testing::TestParamInfo<DecodeCase> &info) { return info.param.name; });

TEST(GbkEncode, CharactersOutsideGbkBecomeQuestionMarks)
{
    // The emoji is two UTF-16 units yet becomes a single '?', so the encoder works by code point.
    EXPECT_EQ(rw::toGbk(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
    EXPECT_EQ(rw::toGbk(QStringLiteral("\u0E01设")), QByteArray("?\xC9\xE8"));
}

TEST(GbkDecode, EveryByteSequenceDecodesWithoutCrash)
{
    // All single bytes and every lead/trail pair: nothing throws or hangs,
    // and a pair that decodes to one character re-encodes to itself.
    for (int lead = 0; lead < 256; ++lead) {
        // 65,536 pairs in all; the ASSERT stops at the first pair that decodes to nothing, since
        // even bad bytes must yield replacement text.
        for (int trail = 0; trail < 256; ++trail) {
            QByteArray pair;
            pair.append(char(lead)).append(char(trail));
            const QString text = rw::fromGbk(pair);
            ASSERT_FALSE(text.isEmpty());
            // Only pairs with a lead of 0x81 or above that decode to one real character must
            // encode back to the same two bytes; lower leads are left out of this check.
            if (text.size() == 1 && lead >= 0x81 && text != QStringLiteral("\uFFFD")) {
                EXPECT_EQ(rw::toGbk(text), pair) << lead << " " << trail;
            }
        }
    }
}

} // namespace
