/*
 * Converts between bytes, hex text, dotted addresses and device keys built from MAC addresses.
 * HexToByte treats characters that are not hex digits as 0, and MAC text is read from fixed
 * positions. Dotted pieces, by contrast, go through a strict decimal parser that throws
 * ConvertError. Device keys are "MAC" plus twelve uppercase hex digits, and tree labels are "MAC:"
 * plus dash-separated pairs. ChooseTarget uses the dotted parsing to pick a direct or broadcast
 * destination.
 */
#include "protocol/codec.h"

#include "common/errors.h"

#include <QStringList>

namespace rw {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// The nibble value of one character under the console's lenient rule: '0' and
// anything that is not a hexadecimal digit count 0.
quint8 NibbleOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'1' && u <= u'9')
        return quint8(u - u'0');
    if (u >= u'a' && u <= u'f')
        return quint8(u - u'a' + 10);
    if (u >= u'A' && u <= u'F')
        return quint8(u - u'A' + 10);
    return 0;
}

QString NotAnInteger(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

// A decimal integer in the 32-bit range with an optional sign; nothing else,
// not even blanks. Mirrors the strictness of the integer parser the
// console's messages come from.
int ParseDecimal(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign is rejected.
    if (i == text.size())
        throw ConvertError(NotAnInteger(text));
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            throw ConvertError(NotAnInteger(text));
        value = value * 10 + (u - u'0');
        // The magnitude may reach 2147483648 so that "-2147483648" parses; the check after
        // negation rejects it when it is positive.
        if (value > qint64(2147483648LL))
            throw ConvertError(NotAnInteger(text));
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        throw ConvertError(NotAnInteger(text));
    return int(value);
}

} // namespace

QString ByteToHex(quint8 b)
{
    QString out(2, Qt::Uninitialized);
    out[0] = QLatin1Char(kHexDigits[b >> 4]);
    out[1] = QLatin1Char(kHexDigits[b & 0x0F]);
    return out;
}

quint8 HexToByte(const QString &text)
{
    if (text.isEmpty())
        throw ConvertError(QStringLiteral("HexToByte: empty text"));
    // Only the first two characters count: "A" gives 0xA0, "1F" gives 0x1F and "G7" gives 0x07.
    const quint8 high = NibbleOf(text[0]);
    const quint8 low = text.size() > 1 ? NibbleOf(text[1]) : 0;
    return quint8((high << 4) | low);
}

QByteArray DottedToBytes(const QString &dotted)
{
    // Fewer than four pieces leave the rest 0, so "10.1" gives 10,1,0,0. Each piece keeps only its
    // low 8 bits, so "256" becomes 0 and "-1" becomes 255. An empty piece, as in "1..2", throws.
    const QStringList pieces = dotted.split(u'.');
    if (pieces.size() > 4)
        throw ConvertError(QStringLiteral("'%1' is not a valid dotted address").arg(dotted));
    QByteArray out(4, '\0');
    for (qsizetype i = 0; i < pieces.size(); ++i)
        out[i] = char(quint8(ParseDecimal(pieces[i]) & 0xFF));
    return out;
}

QString BytesToHex(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        out += ByteToHex(quint8(c));
    return out;
}

QString TextAfterLastDot(const QString &text)
{
    const qsizetype dot = text.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    return text.mid(dot + 1);
}

quint32 AddressNumber(const QString &dotted)
{
    const QByteArray b = DottedToBytes(dotted);
    return (quint32(quint8(b[0])) << 24) | (quint32(quint8(b[1])) << 16) | (quint32(quint8(b[2])) << 8) |
           quint32(quint8(b[3]));
}

// Example: "MAC:00-1a-2b-3c-4d-5e" starts at 4 and takes two characters every three steps, giving
// "001A2B3C4D5E"; text without a marker starts at 0.
QString MacDigits(const QString &text)
{
    qsizetype start = 0;
    // The start is a fixed position (5th or 4th character) wherever the
    // marker stands, as the console has always done.
    if (text.contains(QLatin1String("MAC:")))
        start = 4;
    else if (text.contains(QLatin1String("MAC")))
        start = 3;
    QString out;
    for (qsizetype i = start; i < text.size(); i += 3)
        out += text.mid(i, 2);
    return out.toUpper();
}

QString KeyFromMacText(const QString &text)
{
    return QStringLiteral("MAC") + MacDigits(text);
}

QString MacTextFromKey(const QString &deviceKey)
{
    // Takes up to 12 characters after the three-character prefix and joins them in pairs; a short
    // key still gets five dashes, with short or empty pairs.
    const QString digits = deviceKey.mid(3, 12);
    QString out;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            out += u'-';
        out += digits.mid(2 * i, 2);
    }
    return out;
}

namespace {

// Positions past the end of the array read as 0, so a short MAC is padded with "00".
quint8 MacByte(const QByteArray &mac, int i)
{
    return i < mac.size() ? quint8(mac[i]) : 0;
}

} // namespace

QString DeviceKeyFromMac(const QByteArray &mac)
{
    QString out = QStringLiteral("MAC");
    for (int i = 0; i < 6; ++i)
        out += ByteToHex(MacByte(mac, i));
    return out;
}

QString TreeMacFromMac(const QByteArray &mac)
{
    QString out = QStringLiteral("MAC:");
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            out += u'-';
        out += ByteToHex(MacByte(mac, i));
    }
    return out;
}

QString ChooseTarget(const QString &deviceIp, const QString &localAddress, const QString &localMask)
{
    if (localAddress.isEmpty() || localMask.isEmpty())
        return QString::fromLatin1(kBroadcastAddress);
    const QByteArray local = DottedToBytes(localAddress);
    const QByteArray mask = DottedToBytes(localMask);
    const QByteArray device = DottedToBytes(deviceIp);
    for (int i = 0; i < 4; ++i) {
        if ((quint8(local[i]) & quint8(mask[i])) != (quint8(mask[i]) & quint8(device[i])))
            return QString::fromLatin1(kBroadcastAddress);
    }
    return deviceIp;
}

} // namespace rw
