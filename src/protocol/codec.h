#pragma once

// Small conversions shared by every protocol unit: bytes to hexadecimal text
// and back, dotted IPv4 text to bytes and numbers, MAC texts, and the
// unicast-or-broadcast choice. Byte strings are QByteArray (any byte value,
// zero included); texts are QString.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace rw {

inline constexpr quint16 kListenPort = 65534;  // the console receives here and sends from here
inline constexpr quint16 kCommandPort = 65533; // the devices listen here
inline constexpr char kBroadcastAddress[] = "255.255.255.255";

// Two upper-case hexadecimal digits: 0x0A -> "0A", 255 -> "FF".
QString ByteToHex(quint8 b);

// One byte from the first two characters: high nibble from the first, low
// nibble from the second (missing second character counts 0). '1'..'9' count
// 1..9, 'a'..'f'/'A'..'F' count 10..15, every other character counts 0, so
// "OD" (letter O) gives 0x0D, "G1" gives 0x01, "7" gives 0x70, "zz" gives 0.
// Throws ConvertError on an empty text.
quint8 HexToByte(const QString &text);

// Four bytes from a dotted address, octets in written order. Each piece is a
// decimal integer (optional sign, nothing else) of which the low 8 bits are
// kept: "192.168.1.300" -> C0 A8 01 2C. Pieces missing at the end give zero
// bytes: "1.2" -> 01 02 00 00. Throws ConvertError ("'x' is not a valid
// integer value") when a piece is not a number, empty pieces included (so ""
// and "1.2.3." throw), and when the text has more than four pieces: such a
// text names no device, and guessing which four were meant would send a
// command to the wrong address.
QByteArray DottedToBytes(const QString &dotted);

// ByteToHex of every byte, concatenated: {0x00,0x1E,0xC0} -> "001EC0".
QString BytesToHex(const QByteArray &bytes);

// The characters after the last '.'; empty when the text is empty, has no
// '.', or ends with '.': "a.b.txt" -> "txt", "abc." -> "", "abc" -> "".
QString TextAfterLastDot(const QString &text);

// The address as a 32-bit number, first octet most significant:
// a*2^24 + b*2^16 + c*2^8 + d. Same piece rules (and errors) as DottedToBytes.
quint32 AddressNumber(const QString &dotted);

// The twelve hexadecimal digits of a MAC text with one separator after every
// pair, upper-cased: start at the 5th character if the text contains "MAC:",
// else at the 4th if it contains "MAC", else at the 1st (fixed positions, not
// the marker's); take two characters, skip one, repeat to the end.
// "MAC:00-1e-c0-12-34-56" and "00-1E-C0-12-34-56" -> "001EC0123456".
QString MacDigits(const QString &text);

// The device key of a MAC text: "MAC" + MacDigits(text). The one way from a
// MAC as shown ("MAC:00-1e-c0-12-34-56" in the tree, "00-1E-C0-12-34-56" in
// a grid) to the key that names the device.
QString KeyFromMacText(const QString &text);

// The key's twelve digits in pairs joined by "-": "MAC0011223344AB" ->
// "00-11-22-33-44-AB" (status bar, grids). The tree shows "MAC:" before it.
QString MacTextFromKey(const QString &deviceKey);

// Device key: "MAC" + twelve upper-case digits of the first six bytes
// ({00 11 22 33 44 AB} -> "MAC0011223344AB"). Bytes missing from a shorter
// array count as zero, as in the dispatcher's zero-filled receive buffer.
QString DeviceKeyFromMac(const QByteArray &mac);

// Tree MAC form: "MAC:" + the six bytes joined by "-" ("MAC:00-11-22-33-44-AB").
// Same byte rule as DeviceKeyFromMac.
QString TreeMacFromMac(const QByteArray &mac);

// Unicast or broadcast: when both local values are non-empty and, octet by
// octet, (local address AND mask) == (mask AND device address), the device's
// address text is returned unchanged; otherwise "255.255.255.255". With an
// unknown local value the device address is not looked at. Throws
// ConvertError (DottedToBytes rules) for an invalid device address when both
// local values are known, or for an invalid non-empty local value.
QString ChooseTarget(const QString &deviceIp, const QString &localAddress, const QString &localMask);

} // namespace rw
