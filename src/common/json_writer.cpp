/*
 * Builds JSON text in one byte buffer that grows as needed. Each writer reserves its worst case
 * through room(), writes through a raw pointer, then advances m_size by what it actually wrote.
 * string() turns UTF-16 or UTF-8 into quoted, escaped UTF-8, terminalText() escapes bytes for
 * display, and number() formats integers. A writer with an output file writes out each full chunk
 * as it goes; one without keeps everything for take().
 */
#include "common/json_writer.h"

#include <algorithm>

namespace rw {

// The flush comes before the capacity check, so a streaming writer starts reusing its buffer from
// offset 0. For example, with m_size 70000 and n 10, the chunk is written, m_size becomes 0, and
// the old capacity suffices. Otherwise capacity at least doubles, so appends cost amortised
// constant time. The first allocation is 256 bytes in memory, or 2*kChunk when streaming.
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
    // A BMP unit needs at most 3 UTF-8 bytes, and a surrogate pair of two units needs 4, so the
    // reserved bound always holds.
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
        // A high surrogate followed by a low one becomes one code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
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
    // Only the bytes actually written are counted, so the unused part of the worst-case
    // reservation stays free for later appends.
    m_size += p - start;
    return *this;
}

namespace {

// The code point of the UTF-8 sequence at p (at most `left` bytes), and its
// length; U+FFFD and 1 for a byte that starts no valid sequence.
char32_t decodeUtf8(const unsigned char *p, qsizetype left, int &length)
{
    const unsigned char b = p[0];
    length = 1;
    if (b < 0x80)
        return b;
    int n = 0;
    char32_t c = 0;
    // min rejects overlong forms. For example, E0 80 80 decodes to 0, which is below 0x800, so it
    // yields U+FFFD; the lead bytes C0 and C1 are refused outright.
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        c = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        c = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        c = b & 0x07;
        min = 0x10000;
    } else {
        return 0xFFFD;
    }
    // A sequence cut off at the end gives U+FFFD with length 1, so the caller replaces only the
    // lead byte and carries on with the next one.
    if (n > left)
        return 0xFFFD;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFD;
    length = n;
    return c;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

} // namespace

JsonWriter &JsonWriter::string(QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const qsizetype n = utf8.size();
    // ASCII controls grow from 1 to 6 bytes, invalid bytes from 1 to 3, and valid sequences are
    // copied 1:1, so 6n is enough.
    char *const start = room(2 + 6 * n);
    char *out = start;
    *out++ = '"';
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
            *out++ = char(b);
            ++i;
            continue;
        }
        if (b < 0x80) {
            *out++ = '\\';
            switch (b) {
            case '"':
                *out++ = '"';
                break;
            case '\\':
                *out++ = '\\';
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\r':
                *out++ = 'r';
                break;
            case '\t':
                *out++ = 't';
                break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = hex[b >> 4];
                *out++ = hex[b & 0xF];
            }
            ++i;
            continue;
        }
        int length = 0;
        // Only an invalid lead returns U+FFFD with length 1. A literal EF BF BD in the input
        // decodes with length 3 and is copied unchanged.
        if (decodeUtf8(p + i, n - i, length) == 0xFFFD && length == 1) {
            std::memcpy(out, kReplacement, 3);
            out += 3;
        } else {
            std::memcpy(out, p + i, std::size_t(length));
            out += length;
        }
        i += length;
    }
    *out++ = '"';
    m_size += out - start;
    return *this;
}

JsonWriter &JsonWriter::terminalText(QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const qsizetype n = utf8.size();
    // No quotes are added. The widest case is a C1 control (2 bytes in, \xNN 4 bytes out), so 4n
    // is enough.
    char *const start = room(4 * n);
    char *out = start;
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            *out++ = char(b);
            ++i;
            continue;
        }
        int length = 1;
        const char32_t c = b < 0x80 ? b : decodeUtf8(p + i, n - i, length);
        // DEL and C1 controls are escaped as well; for example C2 85 decodes to U+0085 and prints
        // as \x85.
        if (c == '\\') {
            *out++ = '\\';
            *out++ = '\\';
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            *out++ = '\\';
            *out++ = 'x';
            *out++ = hex[(c >> 4) & 0xF];
            *out++ = hex[c & 0xF];
        } else if (c == 0xFFFD && length == 1) {
            std::memcpy(out, kReplacement, 3);
            out += 3;
        } else {
            std::memcpy(out, p + i, std::size_t(length));
            out += length;
        }
        i += length;
    }
    m_size += out - start;
    return *this;
}

JsonWriter &JsonWriter::number(qint64 n)
{
    // 24 bytes hold the longest value, "-9223372036854775808" (20 characters), plus the
    // terminator.
    char tmp[24];
    const int len = std::snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(n));
    return raw(QByteArrayView(tmp, len));
}

QByteArray JsonWriter::take()
{
    // Only m_size is reset and the buffer keeps its capacity, so the writer can go on being used
    // after take().
    QByteArray out(m_buf.get(), m_size);
    m_size = 0;
    return out;
}

void JsonWriter::flush()
{
    // A writer without a file keeps its text, so its destructor's flush changes nothing.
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
