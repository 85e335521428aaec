/*
 * Converts between Arrangement values and the fixed-layout bytes of the saved-arrangement file.
 * Encoding writes an 8-byte little-endian double zoom and then one zero-filled record per device.
 * Each text is stored as a length byte and GBK bytes, and each coordinate as a little-endian float
 * bit pattern. Decoding reverses this record by record and never reads a length past its field's
 * size.
 */
#include "topology/files/arrangement_file.h"

#include "common/gbk.h"

#include <QtEndian>
#include <cstring>

namespace rw {

namespace {

constexpr int kMacAt = 0;
constexpr int kNameAt = 22;
constexpr int kIpAt = 55;
constexpr int kPortsAt = 71;
constexpr int kDevicesAt = 107;
constexpr int kXAt = 299;
constexpr int kYAt = 303;
// These asserts tie the offset constants to the field sizes, so changing a field size without
// moving the later offsets fails to compile.
static_assert(kPortsAt + ArrangementRecord::kPorts * (1 + ArrangementRecord::kPortField) == kDevicesAt);
static_assert(kDevicesAt + ArrangementRecord::kPorts * (1 + ArrangementRecord::kDeviceField) == kXAt);
static_assert(kYAt + 4 == ArrangementRecord::kSize);

// GBK bytes of text, at most field of them, never ending inside a
// two-byte character.
QByteArray fieldBytes(const QString &text, int field)
{
    QByteArray bytes = toGbk(text);
    if (bytes.size() <= field)
        return bytes;
    int end = 0;
    while (end < bytes.size()) {
        // A byte of 0x81 or more starts a two-byte character only when a byte follows it. Example
        // with field 2 and bytes "A" plus one two-byte character: "A" fits, the pair would reach
        // 3, so the result is just "A".
        const int width = quint8(bytes.at(end)) >= 0x81 && end + 1 < bytes.size() ? 2 : 1;
        if (end + width > field)
            break;
        end += width;
    }
    bytes.truncate(end);
    return bytes;
}

void putText(char *record, int at, const QString &text, int field)
{
    const QByteArray bytes = fieldBytes(text, field);
    // Only the length byte and the text are written; the rest of the field stays as the zero bytes
    // the record was created with.
    record[at] = char(quint8(bytes.size()));
    std::memcpy(record + at + 1, bytes.constData(), std::size_t(bytes.size()));
}

QString getText(const char *record, int at, int field)
{
    // Clamping the length keeps a corrupt length byte from reading into the next field.
    const int length = std::min<int>(quint8(record[at]), field);
    return fromGbk(QByteArrayView(record + at + 1, length));
}

void putFloat(char *record, int at, float value)
{
    // The float's bits are copied unchanged and stored little-endian, so decoding yields the same
    // value on any host.
    quint32 bits;
    std::memcpy(&bits, &value, 4);
    qToLittleEndian(bits, record + at);
}

float getFloat(const char *record, int at)
{
    const quint32 bits = qFromLittleEndian<quint32>(record + at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

} // namespace

QString ArrangementPortKey(int i)
{
    return QStringLiteral("Port_") + QChar('A' + i);
}

QString ArrangementDeviceKey(int i)
{
    return QChar('A' + i) + QStringLiteral("_Device");
}

QByteArray EncodeArrangementRecord(const ArrangementRecord &r)
{
    QByteArray out(ArrangementRecord::kSize, '\0');
    char *p = out.data();
    putText(p, kMacAt, r.macLine, ArrangementRecord::kMacField);
    putText(p, kNameAt, r.name, ArrangementRecord::kNameField);
    putText(p, kIpAt, r.ip, ArrangementRecord::kIpField);
    for (int i = 0; i < ArrangementRecord::kPorts; ++i) {
        putText(p, kPortsAt + i * (1 + ArrangementRecord::kPortField), r.ports[std::size_t(i)],
                ArrangementRecord::kPortField);
        putText(p, kDevicesAt + i * (1 + ArrangementRecord::kDeviceField), r.devices[std::size_t(i)],
                ArrangementRecord::kDeviceField);
    }
    putFloat(p, kXAt, r.x);
    putFloat(p, kYAt, r.y);
    return out;
}

QByteArray EncodeArrangement(const Arrangement &a)
{
    QByteArray out(Arrangement::kHeaderSize, '\0');
    quint64 bits;
    std::memcpy(&bits, &a.zoom, 8);
    qToLittleEndian(bits, out.data());
    out.reserve(Arrangement::kHeaderSize + qsizetype(a.records.size()) * ArrangementRecord::kSize);
    for (const ArrangementRecord &r : a.records)
        out += EncodeArrangementRecord(r);
    return out;
}

ArrangementRecord DecodeArrangementRecord(const char *p)
{
    ArrangementRecord r;
    r.macLine = getText(p, kMacAt, ArrangementRecord::kMacField);
    r.name = getText(p, kNameAt, ArrangementRecord::kNameField);
    r.ip = getText(p, kIpAt, ArrangementRecord::kIpField);
    for (int i = 0; i < ArrangementRecord::kPorts; ++i) {
        r.ports[std::size_t(i)] =
            getText(p, kPortsAt + i * (1 + ArrangementRecord::kPortField), ArrangementRecord::kPortField);
        r.devices[std::size_t(i)] = getText(p, kDevicesAt + i * (1 + ArrangementRecord::kDeviceField),
                                            ArrangementRecord::kDeviceField);
    }
    r.x = getFloat(p, kXAt);
    r.y = getFloat(p, kYAt);
    return r;
}

std::optional<Arrangement> DecodeArrangement(const QByteArray &bytes)
{
    if (bytes.size() < Arrangement::kHeaderSize)
        return std::nullopt;
    Arrangement a;
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
    std::memcpy(&a.zoom, &bits, 8);
    // Integer division drops a trailing partial record; for example, 8 + 2*307 + 100 bytes decodes
    // to two records.
    const qsizetype count = (bytes.size() - Arrangement::kHeaderSize) / ArrangementRecord::kSize;
    a.records.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        a.records.push_back(DecodeArrangementRecord(bytes.constData() + Arrangement::kHeaderSize +
                                                    i * ArrangementRecord::kSize));
    return a;
}

} // namespace rw
