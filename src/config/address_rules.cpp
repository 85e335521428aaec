#include "config/address_rules.h"

#include <QStringList>

namespace rw {

namespace {

// Decimal digits and nothing else. QString::toInt alone would also take
// blanks and whatever follows a NUL character, which the frame builders
// (DottedToBytes) refuse, and a sign, which no address is written with.
bool IsDecimalNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A valid host address as IsValidHostAddress reads it, each number between
// the dots in decimal, which is also what the set-network frame carries.
// inet_addr would read a number with a leading zero as octal ("077" as 63)
// and so judge another address than the one sent.
quint32 DecimalAddress(const QString &text)
{
    quint32 out = 0;
    for (const QString &number : text.split(QLatin1Char('.')))
        out = (out << 8) | (number.toUInt(nullptr, 10) & 0xFF);
    return out;
}

} // namespace

bool IsValidHostAddress(const QString &text)
{
    if (text.count(QLatin1Char('.')) != 3)
        return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    int v[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!IsDecimalNumber(parts.at(i)))
            return false;
        bool ok = false;
        v[i] = parts.at(i).toInt(&ok, 10); // a part that is no number is caught here, never shown
        if (!ok)
            return false;
    }
    if (v[0] == 127 || v[0] <= 0 || v[0] >= 224 || v[3] > 254)
        return false;
    for (int x : v)
        if (x < 0 || x > 255)
            return false;
    return true;
}

bool IsDottedQuad(const QString &text)
{
    if (text.count(QLatin1Char('.')) != 3)
        return false;
    for (const QString &part : text.split(QLatin1Char('.'))) {
        if (!IsDecimalNumber(part) || part.size() > 3)
            return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

quint32 InetAddr(const QString &text)
{
    constexpr quint32 kNone = 0xFFFFFFFFu;
    const QString t = text.trimmed();
    if (t.isEmpty() || t != text)
        return kNone;
    const QStringList parts = t.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return kNone;
    quint64 values[4] = {};
    for (int i = 0; i < parts.size(); ++i) {
        const QString &p = parts.at(i);
        if (p.isEmpty())
            return kNone;
        int base = 10;
        QString digits = p;
        if (p.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            base = 16;
            digits = p.mid(2);
            if (digits.isEmpty())
                return kNone;
        } else if (p.size() > 1 && p.startsWith(QLatin1Char('0'))) {
            base = 8;
            digits = p.mid(1);
        }
        bool ok = false;
        values[i] = digits.toULongLong(&ok, base);
        if (!ok || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
            return kNone;
    }
    // The last part fills what the earlier ones leave: a.b.c.d, a.b.c16, a.b24, a32.
    const int n = int(parts.size());
    quint64 address = 0;
    for (int i = 0; i < n - 1; ++i) {
        if (values[i] > 0xFF)
            return kNone;
        address |= values[i] << (8 * (3 - i));
    }
    const int lastBits = 8 * (4 - (n - 1));
    if (lastBits < 64 && values[n - 1] >= (quint64(1) << lastBits))
        return kNone;
    address |= values[n - 1];
    return quint32(address);
}

GatewayCheck CheckGatewayAndMask(const QString &gateway, const QString &mask)
{
    if (!IsValidHostAddress(gateway))
        return GatewayCheck::gatewayInvalid;
    const quint32 m = InetAddr(mask);
    if (m == 0)
        return GatewayCheck::maskInvalid;
    int k = 0; // zeros at the end
    while (k < 32 && !(m & (1u << k)))
        ++k;
    if (k == 0)
        return GatewayCheck::maskInvalid; // all ones, or text the parser refused
    const quint32 ones = ~((k == 32 ? 0u : (1u << k)) - 1u);
    if ((m & ones) != ones)
        return GatewayCheck::maskInvalid; // a zero among the leading ones
    const quint32 hostBits = (1u << k) - 1u;
    if ((DecimalAddress(gateway) & hostBits) == hostBits)
        return GatewayCheck::gatewayIsBroadcast;
    return GatewayCheck::ok;
}

bool InSameSubnet(const Octets &address, const Octets &mask, const Octets &gateway)
{
    for (int i = 0; i < 4; ++i)
        if ((address[std::size_t(i)] & mask[std::size_t(i)]) != (gateway[std::size_t(i)] & mask[std::size_t(i)]))
            return false;
    return true;
}

} // namespace rw
