#pragma once

// Helpers for writing protocol bytes in tests as literal hexadecimal text.

#include <QByteArray>
#include <QByteArrayView>
#include <initializer_list>
#include <vector>

namespace rwtest {

// "7F 10 04" -> {0x7F, 0x10, 0x04}; blanks and line breaks are ignored.
inline QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

inline QByteArray Zeros(qsizetype n)
{
    return QByteArray(n, '\0');
}

// A datagram held in a heap block of exactly its size, so that a read one
// byte past the end lands in AddressSanitizer's red zone (a QByteArray keeps
// a terminating zero and often spare capacity behind its data).
class ExactDatagram
{
public:
    explicit ExactDatagram(QByteArrayView bytes) : m_bytes(bytes.begin(), bytes.end()) {}
    QByteArrayView view() const { return QByteArrayView(m_bytes.data(), qsizetype(m_bytes.size())); }

private:
    std::vector<char> m_bytes;
};

// Literal bytes placed at literal offsets in a zero datagram of `size` bytes:
// Placed(78, {{0, "7F 10 08"}, {71, "00 11 22 33 44 AB 00"}}).
struct At
{
    qsizetype offset;
    const char *hex;
};

inline QByteArray Placed(qsizetype size, std::initializer_list<At> pieces)
{
    QByteArray out(size, '\0');
    for (const At &p : pieces) {
        const QByteArray b = Hex(p.hex);
        out.replace(p.offset, b.size(), b);
    }
    out.resize(size);
    return out;
}

} // namespace rwtest
