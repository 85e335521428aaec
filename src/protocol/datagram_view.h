#pragma once

// Read-only view over one received datagram. It answers exactly like the
// console's 512-byte receive buffer that was all zero before the read: every
// position at or past the end of the received data (and every position past
// 512) reads 0. Decoders never index the datagram themselves, so a short or
// hostile datagram cannot make them read past its end.
//
// The view does not own the bytes: keep the datagram alive while decoding.

#include "common/gbk.h"
#include "protocol/codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace rw {

class DatagramView
{
public:
    // Size of the receive buffer; nothing beyond it is ever looked at.
    static constexpr qsizetype kBufferSize = 512;

    DatagramView() = default;
    explicit DatagramView(QByteArrayView data) : m_data(data) {}
    // A temporary would be gone before the first read.
    explicit DatagramView(QByteArray &&) = delete;

    // The datagram's full received length (length tests use it; reads stop
    // at kBufferSize whatever it is).
    qsizetype size() const { return m_data.size(); }

    // The byte at offset, or 0 outside the received part of the buffer.
    quint8 byte(qsizetype offset) const
    {
        if (offset < 0 || offset >= readable())
            return 0;
        return quint8(m_data[offset]);
    }

    // n bytes from offset, zero-filled where the data ends. n < 0 gives none.
    QByteArray bytes(qsizetype offset, qsizetype n) const
    {
        QByteArray out(qMax<qsizetype>(n, 0), '\0');
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = char(byte(offset + i));
        return out;
    }

    // Two bytes, high byte first (frame length fields).
    quint16 u16be(qsizetype offset) const { return quint16((byte(offset) << 8) | byte(offset + 1)); }

    // Four bytes, first octet most significant (the address number).
    quint32 u32be(qsizetype offset) const
    {
        return (quint32(byte(offset)) << 24) | (quint32(byte(offset + 1)) << 16) |
               (quint32(byte(offset + 2)) << 8) | quint32(byte(offset + 3));
    }

    // The byte in decimal ("0" .. "255"), as the record texts carry numbers.
    QString decimal(qsizetype offset) const { return QString::number(byte(offset)); }

    // Four bytes as a dotted address ("192.168.1.77").
    QString dotted(qsizetype offset) const
    {
        return QStringLiteral("%1.%2.%3.%4")
            .arg(byte(offset))
            .arg(byte(offset + 1))
            .arg(byte(offset + 2))
            .arg(byte(offset + 3));
    }

    // Six bytes as a device key ("MAC0011223344AB").
    QString deviceKey(qsizetype offset) const { return DeviceKeyFromMac(bytes(offset, 6)); }

    // True when the datagram begins with these bytes.
    bool startsWith(QByteArrayView prefix) const
    {
        const QByteArray head = bytes(0, prefix.size());
        return QByteArrayView(head) == prefix;
    }

    // n bytes as GBK text, as they stand (zeros included).
    QString text(qsizetype offset, qsizetype n) const { return fromGbk(bytes(offset, n)); }

    // n bytes as GBK text with spaces and control characters (NUL included)
    // removed from both ends, the form of the name and message fields. The
    // bytes are trimmed before decoding; a GBK trail byte is never below 0x40,
    // so no character is cut in half.
    QString trimmedText(qsizetype offset, qsizetype n) const
    {
        const QByteArray raw = bytes(offset, n);
        qsizetype begin = 0;
        qsizetype end = raw.size();
        while (begin < end && quint8(raw[begin]) <= 0x20)
            ++begin;
        while (end > begin && quint8(raw[end - 1]) <= 0x20)
            --end;
        return fromGbk(QByteArrayView(raw).sliced(begin, end - begin));
    }

private:
    qsizetype readable() const { return qMin(m_data.size(), kBufferSize); }

    QByteArrayView m_data;
};

} // namespace rw
