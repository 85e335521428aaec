#pragma once

// A device as the console knows it: one record per device, filled from its
// announcement (or from a drawing, a test device file, a saved arrangement)
// and changed by acknowledgements and status reports. Numbers, addresses and
// neighbours are values here; the attribute texts of old ("D_Type", "IP",
// "A_Port" ..., see devices/device_info.h) are made from the record only
// where a file or a listing shows them (DeviceAttributes).

#include "common/device_type.h"
#include "devices/device_info.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <array>
#include <functional>
#include <limits>
#include <optional>

namespace rw {

class DatagramView;
struct DeviceAnnouncement;

// A number attribute that is missing or not a number.
inline constexpr qint32 kNoNumber = std::numeric_limits<qint32>::min();

// One port of a ring slot: its number, the port of the neighbour at the far
// end of the link, and the neighbour.
struct PortLink
{
    qint32 port = kNoNumber;    // "A_Port"
    qint32 farPort = kNoNumber; // "AHis_Port"
    quint64 neighbour = 0;      // "A_Device" as a MAC number; 0: nobody ("MAC000000000000")

    bool operator==(const PortLink &) const = default;
};

struct RingSlot
{
    qint32 ringId = kNoNumber;   // "Rid<k>"
    qint32 ringType = kNoNumber; // "RTp<k>": 0 a ring, 1 a coupling
    std::array<PortLink, 2> ports;

    bool operator==(const RingSlot &) const = default;
};

// Which of the attributes of devices/device_info.h a record has, by their
// index in DeviceInfoKeys(): an announced device has all of them; a saved
// device drawn as lost has only a few.
namespace attr {
inline constexpr int kType = 0;
inline constexpr int kIp = 1;
inline constexpr int kMask = 2;
inline constexpr int kGateway = 3;
inline constexpr int kLocation = 4;
inline constexpr int kRingNum = 5;
// Slot k (1-based): its first attribute index; then RTp, Rid, and for each
// of its two ports: port, far-end port, neighbour.
constexpr int slotBase(int slot)
{
    return 6 + 8 * (slot - 1);
}
constexpr int ringType(int slot)
{
    return slotBase(slot);
}
constexpr int ringId(int slot)
{
    return slotBase(slot) + 1;
}
constexpr int port(int slot, int which)
{
    return slotBase(slot) + 2 + 3 * which;
}
constexpr int farPort(int slot, int which)
{
    return port(slot, which) + 1;
}
constexpr int neighbour(int slot, int which)
{
    return port(slot, which) + 2;
}
inline constexpr int kTab = slotBase(kMaxRingSlots + 1);
inline constexpr int kLost = kTab + 1;
inline constexpr int kCount = kLost + 1;
inline constexpr quint64 kAll = (quint64(1) << kCount) - 1;
} // namespace attr

struct Device
{
    QString key;         // the identity: "MAC" + 12 upper-case hex digits
    quint64 mac = 0;     // the key's digits as a number, when macKey
    bool macKey = false; // the key has that form (a drawing may name a device otherwise)
    QString name;        // as announced: the shape's caption
    QString label;       // what the tree and the diagram show
    QString ip;
    QString mask;
    QString gateway;
    QString location; // the device number
    std::optional<quint32> addressNumber;
    quint8 typeCode = 0; // "D_Type"
    quint8 tab = 0;      // feature code
    qint32 ringNum = kNoNumber;
    std::array<RingSlot, kMaxRingSlots> rings;
    bool lost = false;
    // Listed devices have a tree node and are counted; a saved device that
    // did not answer is drawn dimmed without one.
    bool listed = true;
    quint64 present = attr::kAll;
    // Attributes outside the set above (a drawing or an arrangement may carry
    // them), in the order they came.
    QList<QPair<QString, QString>> extra;

    bool has(int attribute) const { return present & (quint64(1) << attribute); }
    void setHas(int attribute, bool on = true)
    {
        present = on ? present | (quint64(1) << attribute) : present & ~(quint64(1) << attribute);
    }
    DeviceType type() const { return DeviceTypeFromCode(typeCode); }
    // "11": empty when the device has no type (a lost device).
    QString typeText() const;
    // "13": empty when the device has no feature code.
    QString tabText() const;
    const PortLink &link(int slot, int which) const { return rings[std::size_t(slot - 1)].ports[std::size_t(which)]; }
    PortLink &link(int slot, int which) { return rings[std::size_t(slot - 1)].ports[std::size_t(which)]; }
    const RingSlot &ring(int slot) const { return rings[std::size_t(slot - 1)]; }
    // The neighbour on a port that names one (present and not nobody).
    bool hasNeighbour(int slot, int which) const
    {
        return has(attr::neighbour(slot, which)) && link(slot, which).neighbour != 0;
    }

    bool operator==(const Device &) const = default;
};

// --- keys ---
// "MAC" + the twelve upper-case digits of a MAC number.
QString KeyOfMac(quint64 mac);
// The MAC number of a device key in the canonical form ("MAC" + 12
// upper-case hex digits); none for any other text.
std::optional<quint64> MacOfKey(QStringView key);
// The MAC number a neighbour text names: blanks around it and the case of
// its digits do not matter; 0 (nobody) for the all-zero key and for any text
// that is no key.
quint64 NeighbourOfText(QStringView text);

// --- from the wire and the announcement record ---
// The record of an announcement; texts longer than the announcement
// record's fields are cut to them (32 characters, ring and port numbers 6,
// tab 30). The label is left empty: the registry gives it.
Device DeviceFromAnnouncement(const DeviceAnnouncement &a);
// The same record straight from an announcement datagram (what
// DeviceFromAnnouncement(DecodeAnnouncement(d)) gives, without the texts in
// between: the search takes tens of thousands of these a second).
Device DecodeAnnouncedDevice(const DatagramView &d);
// The MAC number an announcement carries (bytes 72-77).
quint64 AnnouncedMac(const DatagramView &d);

// --- the attribute texts ---
// A record with no attributes at all, to be filled by AddDeviceAttribute.
Device BareDevice(const QString &key);
// The text of one attribute; empty when the device does not have it.
QString DeviceAttribute(const Device &device, QStringView name);
// Every attribute the device has, in the order a new device gets them, then
// the extra ones.
QList<QPair<QString, QString>> DeviceAttributes(const Device &device);
// The same without making strings: f(name, text) for each of them, the
// views valid during the call only (listings of many devices use it).
void ForEachDeviceAttribute(const Device &device, const std::function<void(QStringView, QStringView)> &f);
// Adds an attribute unless the device has it already (a known key keeps its
// value). Known names become values (a number that is no number is kept as
// missing); others are kept as extra texts.
void AddDeviceAttribute(Device &device, const QString &name, const QString &value);

// "IP:" + the address as the tree shows it (at most 35 characters of it).
QString DeviceIpLine(const Device &device);
// "MAC:" + the key's digits in pairs joined by "-".
QString DeviceMacLine(const Device &device);

} // namespace rw
