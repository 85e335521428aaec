/*
 * Checks TerminalSafe, which writes control characters as \xNN and doubles backslashes,
 * DisplayWidth, which counts wide characters as two columns and combining marks as none, and
 * PadToWidth.
 */
#include "common/terminal_text.h"

#include <gtest/gtest.h>

using namespace rw;

TEST(TerminalText, ControlCharactersBecomeEscapesAndWideCharactersTwoColumns)
{
    const struct
    {
        const char *text;
        const char *safe;
        int width;
    } cases[] = {
        {"SW1", "SW1", 3},
        {"a\tb\x1b[2Jc", "a\\x09b\\x1b[2Jc", 14},
        {"back\\slash", "back\\\\slash", 11},
        {"\x7f", "\\x7f", 4},
        {"主环-1", "主环-1", 6},
        {"ｆｕｌｌ", "ｆｕｌｌ", 8},
        {"e\xcc\x81", "e\xcc\x81", 1}, // a combining accent takes no column
        {"", "", 0},
    };
    // Widths are measured on the escaped text: "a\tb\x1b[2Jc" becomes 14 visible characters.
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TerminalSafe(text), QString::fromUtf8(c.safe)) << c.text;
        EXPECT_EQ(DisplayWidth(TerminalSafe(text)), c.width) << c.text;
    }
    // 主环 takes 4 columns, so padding to 6 adds two blanks; text already wider than 6 is left as it
    // is, not cut.
    EXPECT_EQ(PadToWidth(QStringLiteral("主环"), 6), QStringLiteral("主环  "));
    EXPECT_EQ(PadToWidth(QStringLiteral("主环主环"), 6), QStringLiteral("主环主环"));
}
