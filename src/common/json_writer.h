#pragma once

// JSON text written in one pass: everything is appended to one buffer (no
// per-character inserts, no temporaries per value), and a writer with an
// output file hands the buffer over whenever it grows past a chunk, so that
// listing tens of thousands of devices needs neither time nor memory in
// proportion to anything but the output.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <cstdio>

namespace rw {

class JsonWriter
{
public:
    static constexpr qsizetype kChunk = 64 * 1024;

    // out: where full chunks go (and everything at flush()); null keeps it all.
    explicit JsonWriter(std::FILE *out = nullptr) : m_out(out) { m_buf.reserve(out ? 2 * kChunk : 256); }
    ~JsonWriter() { flush(); }
    JsonWriter(const JsonWriter &) = delete;
    JsonWriter &operator=(const JsonWriter &) = delete;

    // Text as it stands (punctuation, keys known to need no escaping).
    JsonWriter &raw(QByteArrayView text)
    {
        m_buf.append(text);
        spill();
        return *this;
    }
    JsonWriter &raw(char c)
    {
        m_buf.append(c);
        return *this;
    }
    // A JSON string: quoted, UTF-8, with '"', '\\' and control characters escaped.
    JsonWriter &string(QStringView text);
    JsonWriter &number(qint64 n);
    // "key": value-to-follow, the key escaped.
    JsonWriter &key(QStringView name) { return string(name).raw(": "); }

    // The text so far (a writer without an output file).
    const QByteArray &text() const { return m_buf; }
    QByteArray take();
    // Hands what is buffered to the output file.
    void flush();

private:
    void spill()
    {
        if (m_out && m_buf.size() >= kChunk)
            flush();
    }

    std::FILE *m_out;
    QByteArray m_buf;
};

// One JSON string on its own ("\"text\"").
QByteArray JsonString(QStringView text);

} // namespace rw
