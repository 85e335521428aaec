/*
 * Tests JsonWriter's string output: the QString and UTF-8 overloads must give the same quoted,
 * escaped bytes, invalid input becomes U+FFFD, terminalText must match TerminalSafe, and a writer
 * bound to a FILE must hand every chunk over in order. Each helper makes its own writer, writes
 * one value and takes the bytes.
 */
#include "common/json_writer.h"
#include "common/terminal_text.h"

#include <gtest/gtest.h>

using rw::JsonWriter;

namespace {

QByteArray json(QStringView text)
{
    JsonWriter w;
    w.string(text);
    return w.take();
}

QByteArray json8(const QByteArray &utf8)
{
    JsonWriter w;
    w.string(QByteArrayView(utf8));
    return w.take();
}

QByteArray terminal8(const QByteArray &utf8)
{
    JsonWriter w;
    w.terminalText(utf8);
    return w.take();
}

} // namespace

TEST(JsonWriter, StringsAreEscapedAlikeFromEitherEncoding)
{
    const struct
    {
        QString text;
        QByteArray expected;
    } cases[] = {
        {QStringLiteral("plain 10.0.0.1"), "\"plain 10.0.0.1\""},
        {QStringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\""},
        {QStringLiteral("l1\nl2\r\t"), "\"l1\\nl2\\r\\t\""},
        {QString(QChar(0x01)) + QChar(0x1F) + QChar(0x7F), "\"\\u0001\\u001f\x7F\""},
        {QStringLiteral("泵房A"), "\"\xE6\xB3\xB5\xE6\x88\xBF" "A\""},
        {QString::fromUtf8("😀"), "\"\xF0\x9F\x98\x80\""},
        {QString(), "\"\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(json(c.text), c.expected);
        EXPECT_EQ(json8(c.text.toUtf8()), c.expected);
    }
    // Half a pair, and bytes that are no UTF-8, stand as U+FFFD.
    EXPECT_EQ(json(QString(QChar(0xD800)) + QLatin1Char('x')), "\"\xEF\xBF\xBDx\"");
    // Each bad byte gets its own U+FFFD: 0xFF, the 0xC3 cut off by '(', and both bytes of the
    // unfinished three-byte run at the end, with 'a' and '(' kept.
    EXPECT_EQ(json8(QByteArray("a\xFF\xC3(\xE6\xB3", 6)), "\"a\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\"");
    // Five bytes give five replacements: the overlong form and the encoded surrogate are refused
    // byte by byte.
    EXPECT_EQ(json8(QByteArray("\xC0\xAF\xED\xA0\x80")), // an overlong '/', a surrogate
              "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JsonWriter, TerminalTextMatchesTerminalSafe)
{
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("back\\slash"),
        QString(QChar(0x1B)) + QStringLiteral("[31mred"),
        QStringLiteral("c1 ") + QChar(0x9B) + QChar(0x85) + QStringLiteral(" end"),
        QStringLiteral("电源消息\t端口3掉线"),
        QString(QChar(0x7F)),
    };
    for (const QString &t : texts) {
        SCOPED_TRACE(t.toStdString());
        EXPECT_EQ(terminal8(t.toUtf8()), rw::TerminalSafe(t).toUtf8());
    }
    // ESC becomes \x1b and the backslash is doubled, as TerminalSafe writes them.
    EXPECT_EQ(terminal8(QByteArray("\x1b\\")), QByteArray("\\x1b\\\\"));
    // Bad UTF-8 here also becomes U+FFFD before the terminal escaping.
    EXPECT_EQ(terminal8(QByteArray("ok\xFF")), QByteArray("ok\xEF\xBF\xBD"));
}

TEST(JsonWriter, AWriterWithAFileHandsOverEveryChunkInOrder)
{
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    QByteArray expected;
    {
        JsonWriter w(f);
        // 20000 rows push the output past two chunks, checked below, so several hand-overs happen
        // mid-run and the order across them is tested.
        for (int i = 0; i < 20000; ++i) {
            const QString s = QStringLiteral("row %1 泵").arg(i);
            w.string(s).raw(',');
            expected += json(s) + ',';
        }
    } // the rest goes at the end
    // The file is rewound before reading back, since writing left its position at the end.
    std::rewind(f);
    QByteArray written;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        written.append(buf, qsizetype(n));
    std::fclose(f);
    EXPECT_GT(written.size(), 2 * JsonWriter::kChunk);
    EXPECT_EQ(written, expected);
}
