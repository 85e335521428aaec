#include "common/json_writer.h"

#include <algorithm>

namespace rw {

void JsonWriter::grow(qsizetype n)
{
    // A full chunk goes out first; what is left needs room only for n more.
    if (m_out && m_size >= kChunk)
        flush();
    if (m_size + n <= m_capacity)
        return;
    const qsizetype capacity = std::max({m_size + n, 2 * m_capacity, m_out ? 2 * kChunk : qsizetype(256)});
    std::unique_ptr<char[]> bigger(new char[std::size_t(capacity)]);
    if (m_size)
        std::memcpy(bigger.get(), m_buf.get(), std::size_t(m_size));
    m_buf = std::move(bigger);
    m_capacity = capacity;
}

JsonWriter &JsonWriter::string(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    const qsizetype n = text.size();
    // Worst case: every unit a six-byte escape.
    char *const start = room(2 + 6 * n);
    char *p = start;
    *p++ = '"';
    const char16_t *s = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t u = s[i];
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                *p++ = char(u);
                continue;
            }
            *p++ = '\\';
            switch (u) {
            case '"':
                *p++ = '"';
                break;
            case '\\':
                *p++ = '\\';
                break;
            case '\n':
                *p++ = 'n';
                break;
            case '\r':
                *p++ = 'r';
                break;
            case '\t':
                *p++ = 't';
                break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hex[u >> 4];
                *p++ = hex[u & 0xF];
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
    m_size += p - start;
    return *this;
}

JsonWriter &JsonWriter::number(qint64 n)
{
    char tmp[24];
    const int len = std::snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(n));
    return raw(QByteArrayView(tmp, len));
}

QByteArray JsonWriter::take()
{
    QByteArray out(m_buf.get(), m_size);
    m_size = 0;
    return out;
}

void JsonWriter::flush()
{
    if (!m_out || m_size == 0)
        return;
    std::fwrite(m_buf.get(), 1, std::size_t(m_size), m_out);
    m_size = 0;
}

QByteArray JsonString(QStringView text)
{
    JsonWriter w;
    w.string(text);
    return w.take();
}

} // namespace rw
