#pragma once

// The simulated plant: every device the simulator answers for, as a plant
// file describes it. The file is JSON (format in src/sim/README.md); this
// unit reads and writes it and checks that the neighbour data of the ring
// slots agree with each other.

#include "common/errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace rw::sim {

// A plant file that cannot be used; the message names the device and field.
class PlantError : public Error
{
public:
    using Error::Error;
};

inline constexpr quint8 kSwitchType = 0x11;       // "11" Ethernet switch
inline constexpr quint8 kSerialServerType = 0x12; // "12" serial device server
inline constexpr int kMaxRingSlots = 6;
inline constexpr int kTextFieldBytes = 21; // name and location slots of the announcement
// Model and version, in GBK: with the link states and the fixed fields, a
// status report then fits the console's 512-byte receive buffer (a longer
// one would lose its end there, the 28-port family's last port states).
inline constexpr int kReportTextBytes = 200;

// One side of a ring slot: this device's port, the port at the far end of
// the link, and the device there (six zero bytes: nothing connected).
struct PortEnd
{
    quint8 port = 0;
    quint8 farPort = 0;
    QByteArray neighbour = QByteArray(6, '\0');

    bool connected() const { return neighbour != QByteArray(6, '\0'); }
    bool operator==(const PortEnd &) const = default;
};

struct RingSlot
{
    quint8 id = 0;
    quint8 type = 0; // 0 ring ports, 1 coupling ports
    PortEnd first;
    PortEnd second;

    bool operator==(const RingSlot &) const = default;
};

struct SimDevice
{
    QByteArray mac = QByteArray(6, '\0');
    quint8 type = kSwitchType;
    quint8 tab = 0x13; // feature code
    quint32 ip = 0;
    quint32 mask = 0;
    quint32 gateway = 0;
    QString name;          // at most 21 bytes in GBK
    QString location;      // at most 21 bytes in GBK
    QString model;         // model text of the status report; picks the port layout
    QString version;       // third text of the status report
    quint32 monitorIp = 0; // 0: reports are broadcast
    std::vector<RingSlot> rings;
    int ringNum = -1;        // announced ring count; -1 announces rings.size()
    QByteArray links;        // '0'/'1' per port, port 1 first; empty: ports with a neighbour are up
    QByteArray power = "11"; // '0'/'1' per power input

    // "MAC" + twelve upper-case digits.
    QString key() const;
    int announcedRingNum() const { return ringNum < 0 ? int(rings.size()) : ringNum; }
    // Ports of the model's layout: 8, 10 or 28.
    int portCount() const;
    bool isSwitch() const { return type == kSwitchType; }

    bool operator==(const SimDevice &) const = default;
};

struct Plant
{
    QString description;
    std::vector<SimDevice> devices;

    bool operator==(const Plant &) const = default;
};

// Six MAC bytes from "02:52:57:00:00:01", "02-52-57-00-00-01",
// "025257000001" or the device key "MAC025257000001" (any case). Throws
// PlantError otherwise.
QByteArray ParseMac(const QString &text);
// "02:52:57:00:00:01".
QString MacText(const QByteArray &mac);
// Dotted address to number; throws PlantError for anything but a.b.c.d.
quint32 ParseAddress(const QString &text);
QString AddressText(quint32 address);

Plant ParsePlant(const QByteArray &json);
Plant LoadPlantFile(const QString &path);
QByteArray PlantToJson(const Plant &plant);
void SavePlantFile(const Plant &plant, const QString &path);

// Link data that does not agree: a neighbour that is not in the plant, or
// one whose port at the far end does not point back at this device and
// port. Empty for a consistent plant.
QStringList CheckPlantLinks(const Plant &plant);

// The index of the device with this MAC, or -1.
int IndexOfMac(const Plant &plant, const QByteArray &mac);

} // namespace rw::sim
