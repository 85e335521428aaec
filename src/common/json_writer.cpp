#include "common/json_writer.h"

namespace rw {

JsonWriter &JsonWriter::string(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    const qsizetype n = text.size();
    // Worst case: every unit a six-byte escape.
    const qsizetype start = m_buf.size();
    m_buf.resize(start + 2 + 6 * n);
    char *p = m_buf.data() + start;
    *p++ = '"';
    const char16_t *s = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t u = s[i];
        if (u < 0x80) {
            switch (u) {
            case '"':
                *p++ = '\\';
                *p++ = '"';
                continue;
            case '\\':
                *p++ = '\\';
                *p++ = '\\';
                continue;
            case '\n':
                *p++ = '\\';
                *p++ = 'n';
                continue;
            case '\r':
                *p++ = '\\';
                *p++ = 'r';
                continue;
            case '\t':
                *p++ = '\\';
                *p++ = 't';
                continue;
            default:
                break;
            }
            if (u < 0x20) {
                *p++ = '\\';
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hex[u >> 4];
                *p++ = hex[u & 0xF];
            } else {
                *p++ = char(u);
            }
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD; // half a pair stands for nothing
        }
        if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        } else {
            *p++ = char(0xF0 | (u >> 18));
            *p++ = char(0x80 | ((u >> 12) & 0x3F));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
    }
    *p++ = '"';
    m_buf.resize(p - m_buf.data());
    spill();
    return *this;
}

JsonWriter &JsonWriter::number(qint64 n)
{
    char tmp[24];
    const int len = std::snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(n));
    m_buf.append(tmp, len);
    spill();
    return *this;
}

QByteArray JsonWriter::take()
{
    QByteArray out;
    out.swap(m_buf);
    return out;
}

void JsonWriter::flush()
{
    if (!m_out || m_buf.isEmpty())
        return;
    std::fwrite(m_buf.constData(), 1, size_t(m_buf.size()), m_out);
    m_buf.resize(0);
}

QByteArray JsonString(QStringView text)
{
    JsonWriter w;
    w.string(text);
    return w.take();
}

} // namespace rw
