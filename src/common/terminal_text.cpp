#include "common/terminal_text.h"

#include <QList>

namespace rw {

namespace {

bool isWide(char32_t c)
{
    // East Asian Wide (W) and Fullwidth (F) blocks.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The code points of the text (an unpaired surrogate stands for itself).
QList<uint> codePoints(const QString &text)
{
    return text.toUcs4();
}

} // namespace

QString TerminalSafe(const QString &text)
{
    // Most texts need nothing: they are returned as they are. The characters
    // that are escaped all lie in the first plane, so a look at each unit
    // tells.
    bool clean = true;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == u'\\') {
            clean = false;
            break;
        }
    }
    if (clean)
        return text;
    QString out;
    out.reserve(text.size());
    for (const uint point : codePoints(text)) {
        const char32_t c = point;
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (isControl(c))
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

int DisplayWidth(const QString &text)
{
    int width = 0;
    for (const uint point : codePoints(text)) {
        const char32_t c = point;
        const QChar::Category cat = QChar::category(c);
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing || c == 0x200B || c == 0xFEFF)
            continue;
        width += isWide(c) ? 2 : 1;
    }
    return width;
}

QString PadToWidth(const QString &text, int width)
{
    const int missing = width - DisplayWidth(text);
    return missing > 0 ? text + QString(missing, QLatin1Char(' ')) : text;
}

} // namespace rw
