#pragma once

#include "protocol/replies.h"

#include <QList>
#include <QString>
#include <vector>

namespace rw {
class DeviceRegistry;
}

namespace rwtest {

// Builds the announcements of a test plant: devices whose ring slots name
// their neighbours the way real switches announce them. Devices are numbers
// (0, 1, ...) in the order they were made, which is the order they reach the
// registry and so the tree order. Each wiring call takes the next free ring
// slot of every device it touches; slot s uses ports 2s-1 and 2s.
//
//   PlantBuilder p;
//   auto a = p.ring(3, 10);            // ring id 10 of three new devices
//   auto b = p.ring(4, 20);
//   p.couple(a[0], b[0], 100);         // two coupling lines join the rings
//   p.couple(a[1], b[1], 100);
//   p.addTo(registry);
//
// Used by the topology tests and the topology benchmark (no test framework
// needed).
class PlantBuilder
{
public:
    // "MAC0200000000NN"-style key of device n (distinct for n < 2^24).
    static QString key(int n);

    // A new device with no ring slots; returns its number.
    int device(const QString &name = {});
    QList<int> devices(int count);

    // A ring through the devices in list order: each one's first port leads
    // to the next device, its second port back to the previous one.
    void ringOf(const QList<int> &devices, int rid);
    QList<int> ring(int count, int rid);
    // A line: first port to the next device, second port to the previous,
    // nothing beyond the ends.
    void lineOf(const QList<int> &devices, int rid);
    QList<int> line(int count, int rid);
    // A coupling link (ring type 1): a's and b's first ports face each other,
    // their second ports are unconnected.
    void couple(int a, int b, int rid);
    // A raw slot, for the odd cases: ring id, type and the two neighbours
    // (-1 = none) with the far-end port numbers.
    void slot(int dev, int rid, const QString &type, int first, const QString &firstHis, int second,
              const QString &secondHis);
    // Overrides "RingNum" of a device (text as announced).
    void setRingNum(int dev, const QString &text);
    // Next slot number (1-based) the device would take.
    int nextSlot(int dev) const;

    int count() const { return int(m_records.size()); }
    rw::DeviceAnnouncement &record(int dev) { return m_records[std::size_t(dev)]; }
    const std::vector<rw::DeviceAnnouncement> &records() const { return m_records; }
    // Adds every device to the registry in device order.
    void addTo(rw::DeviceRegistry &registry) const;

    // First and second port number of a slot.
    static QString firstPort(int slot) { return QString::number(2 * slot - 1); }
    static QString secondPort(int slot) { return QString::number(2 * slot); }

private:
    int takeSlot(int dev);

    std::vector<rw::DeviceAnnouncement> m_records;
    std::vector<int> m_used;
    std::vector<bool> m_ringNumFixed;
};

} // namespace rwtest
