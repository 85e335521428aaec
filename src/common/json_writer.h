#pragma once

// JSON text written in one pass: everything is appended to one buffer (no
// per-character inserts, no temporaries per value), and a writer with an
// output file hands the buffer over whenever it fills a chunk, so that
// listing tens of thousands of devices needs neither time nor memory in
// proportion to anything but the output.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <cstdio>
#include <cstring>
#include <memory>

namespace rw {

class JsonWriter
{
public:
    static constexpr qsizetype kChunk = 64 * 1024;

    // out: where full chunks go (and everything at flush()); null keeps it all.
    explicit JsonWriter(std::FILE *out = nullptr) : m_out(out) {}
    ~JsonWriter() { flush(); }
    JsonWriter(const JsonWriter &) = delete;
    JsonWriter &operator=(const JsonWriter &) = delete;

    // Text as it stands (punctuation, keys known to need no escaping).
    JsonWriter &raw(QByteArrayView text)
    {
        char *p = room(text.size());
        std::memcpy(p, text.data(), std::size_t(text.size()));
        m_size += text.size();
        return *this;
    }
    JsonWriter &raw(char c)
    {
        *room(1) = c;
        ++m_size;
        return *this;
    }
    // A JSON string: quoted, UTF-8, with '"', '\\' and control characters escaped.
    JsonWriter &string(QStringView text);
    JsonWriter &number(qint64 n);
    // The same from UTF-8 bytes (a sequence that is no UTF-8 stands as U+FFFD).
    JsonWriter &string(QByteArrayView utf8);
    // "key": value-to-follow, the key escaped.
    JsonWriter &key(QStringView name) { return string(name).raw(": "); }
    // UTF-8 text for a terminal, as TerminalSafe makes it: '\\' doubled,
    // control characters as \xNN (a sequence that is no UTF-8 stands as U+FFFD).
    JsonWriter &terminalText(QByteArrayView utf8);

    // The text so far (a writer without an output file), handed over.
    QByteArray take();
    // Hands what is buffered to the output file.
    void flush();

private:
    // Room for n more bytes at the end of the buffer.
    char *room(qsizetype n)
    {
        if (m_size + n > m_capacity)
            grow(n);
        return m_buf.get() + m_size;
    }
    void grow(qsizetype n);

    std::FILE *m_out;
    std::unique_ptr<char[]> m_buf;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

// One JSON string on its own ("\"text\"").
QByteArray JsonString(QStringView text);

} // namespace rw
