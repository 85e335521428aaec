#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace rw {

// The saved arrangement, sys/DevicePosition.dat: the zoom it was saved at
// (little-endian IEEE double), then one 307-byte record per device. Texts
// are length-prefixed GBK texts in fields of fixed size; bytes after a text
// up to its field's size mean nothing.
//
//   offset size
//        0 1+21      MAC line of the tree ("MAC:00-1E-C0-12-34-56")
//       22 1+32      name (the shape's caption)
//       55 1+15      "IP"
//       71 12*(1+2)  "Port_A".."Port_L"
//      107 12*(1+15) "A_Device".."L_Device"
//      299 4         X of the top-left corner at zoom 1, IEEE single
//      303 4         Y, likewise
struct ArrangementRecord
{
    static constexpr int kSize = 307;
    static constexpr int kMacField = 21;
    static constexpr int kNameField = 32;
    static constexpr int kIpField = 15;
    static constexpr int kPortField = 2;
    static constexpr int kDeviceField = 15;
    static constexpr int kPorts = 12; // letters A to L

    QString macLine;
    QString name;
    QString ip;
    std::array<QString, kPorts> ports;   // "Port_A".."Port_L"
    std::array<QString, kPorts> devices; // "A_Device".."L_Device"
    float x = 0;
    float y = 0;
};

struct Arrangement
{
    static constexpr int kHeaderSize = 8;
    // A file larger than this is not an arrangement this console wrote (it
    // holds far more devices than one search may find) and is not read.
    static constexpr qint64 kMaxFileSize = 8 + qint64(ArrangementRecord::kSize) * 100000;

    double zoom = 1.0;
    std::vector<ArrangementRecord> records;
};

// The 307 bytes of one record. Texts longer than their field are cut to it
// (at a character boundary, so a Chinese name never ends in half a character).
QByteArray EncodeArrangementRecord(const ArrangementRecord &record);
QByteArray EncodeArrangement(const Arrangement &arrangement);

// The record at the start of bytes (which must hold kSize bytes). A length
// byte larger than its field is read as the field's size.
ArrangementRecord DecodeArrangementRecord(const char *bytes);
// Null when the bytes are shorter than the header. Trailing bytes that do not
// make a whole record are ignored.
std::optional<Arrangement> DecodeArrangement(const QByteArray &bytes);

// The port and device attribute names of record slot i (0..11).
QString ArrangementPortKey(int i);   // "Port_A"
QString ArrangementDeviceKey(int i); // "A_Device"

} // namespace rw
