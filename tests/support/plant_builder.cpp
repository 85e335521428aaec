/*
 * Builds device announcements for test plants in memory and then hands them to a DeviceRegistry.
 * Three vectors, the records, the used-slot counts and the fixed-RingNum flags, are indexed
 * together by device number. The wiring calls (ringOf, lineOf, couple, slot) claim slots through
 * takeSlot, which keeps each device's RingNum equal to its slot count.
 */
#include "plant_builder.h"

#include "devices/registry.h"

#include <stdexcept>

namespace rwtest {

QString PlantBuilder::key(int n)
{
    // The key is "MAC02" followed by n as ten zero-padded upper-case hex digits, e.g. n = 26 gives
    // "MAC020000000001A", the same fifteen-character length as the "MAC000000000000" no-neighbour
    // key.
    return QStringLiteral("MAC02%1").arg(n, 10, 16, QLatin1Char('0')).toUpper();
}

int PlantBuilder::device(const QString &name)
{
    // The new device's number is the record count before the push, so numbers run 0, 1, ... with
    // no gaps.
    const int n = count();
    rw::DeviceAnnouncement r;
    r.key = key(n);
    r.name = name.isEmpty() ? QStringLiteral("SW-%1").arg(n + 1) : name;
    const int host = n + 1;
    r.ip = QStringLiteral("10.1.%1.%2").arg(host / 250).arg(host % 250 + 1);
    r.addressNumber = (10u << 24) | (1u << 16) | (quint32(host / 250) << 8) | quint32(host % 250 + 1);
    r.dType = QStringLiteral("11");
    r.mask = QStringLiteral("255.255.0.0");
    r.gateway = QStringLiteral("10.1.0.254");
    r.location = QString::number(n + 1);
    r.ringNum = QStringLiteral("0");
    r.tab = QStringLiteral("13");
    for (rw::RingEntry &e : r.rings) {
        e.firstNeighbour = QStringLiteral("MAC000000000000");
        e.secondNeighbour = QStringLiteral("MAC000000000000");
    }
    // All three vectors grow together so that a device number indexes each of them.
    m_records.push_back(r);
    m_used.push_back(0);
    m_ringNumFixed.push_back(false);
    return n;
}

QList<int> PlantBuilder::devices(int n)
{
    QList<int> out;
    for (int i = 0; i < n; ++i)
        out << device();
    return out;
}

int PlantBuilder::nextSlot(int dev) const
{
    // This only reads the count, so calling it twice without a wiring call in between returns the
    // same slot.
    return m_used.at(std::size_t(dev)) + 1;
}

int PlantBuilder::takeSlot(int dev)
{
    int &used = m_used.at(std::size_t(dev));
    // Once every entry of rings is taken, std::logic_error is thrown.
    if (used >= int(m_records[std::size_t(dev)].rings.size()))
        throw std::logic_error("device has no free ring slot");
    ++used;
    // While setRingNum has not fixed the text, RingNum follows the number of slots taken, e.g. "2"
    // after the second slot.
    if (!m_ringNumFixed[std::size_t(dev)])
        m_records[std::size_t(dev)].ringNum = QString::number(used);
    return used;
}

void PlantBuilder::setRingNum(int dev, const QString &text)
{
    m_records.at(std::size_t(dev)).ringNum = text;
    m_ringNumFixed.at(std::size_t(dev)) = true;
}

void PlantBuilder::slot(int dev, int rid, const QString &type, int first, const QString &firstHis, int second,
                        const QString &secondHis)
{
    // Slots are 1-based, so slot s fills rings[s-1] and uses ports 2s-1 and 2s.
    const int s = takeSlot(dev);
    rw::RingEntry &e = m_records[std::size_t(dev)].rings[std::size_t(s - 1)];
    e.ringId = QString::number(rid);
    e.ringType = type;
    e.firstPort = firstPort(s);
    e.secondPort = secondPort(s);
    // A negative neighbour is written as the all-zero key with an empty far port.
    e.firstNeighbour = first >= 0 ? key(first) : QStringLiteral("MAC000000000000");
    e.firstFarPort = first >= 0 ? firstHis : QString();
    e.secondNeighbour = second >= 0 ? key(second) : QStringLiteral("MAC000000000000");
    e.secondFarPort = second >= 0 ? secondHis : QString();
}

void PlantBuilder::ringOf(const QList<int> &devs, int rid)
{
    const int n = int(devs.size());
    // Every member takes its slot first so the far-end port numbers are known.
    std::vector<int> slots;
    // The far-end port of each link depends on the neighbour's slot, so all slots are read before
    // any is taken. For three fresh devices every slot is 1, so each first neighbour's far port is
    // "2" and each second neighbour's far port is "1".
    for (int d : devs)
        slots.push_back(nextSlot(d));
    for (int i = 0; i < n; ++i) {
        // The indices wrap around, so the last device's first neighbour is the first device.
        const int next = (i + 1) % n;
        const int prev = (i + n - 1) % n;
        slot(devs[i], rid, QStringLiteral("0"), devs[next], secondPort(slots[std::size_t(next)]), devs[prev],
             firstPort(slots[std::size_t(prev)]));
    }
}

QList<int> PlantBuilder::ring(int n, int rid)
{
    const QList<int> devs = devices(n);
    ringOf(devs, rid);
    return devs;
}

void PlantBuilder::lineOf(const QList<int> &devs, int rid)
{
    const int n = int(devs.size());
    std::vector<int> slots;
    for (int d : devs)
        slots.push_back(nextSlot(d));
    for (int i = 0; i < n; ++i) {
        // The ends use -1, so they get no neighbour beyond the line.
        const int next = i + 1 < n ? devs[i + 1] : -1;
        const int prev = i > 0 ? devs[i - 1] : -1;
        slot(devs[i], rid, QStringLiteral("0"), next,
             next >= 0 ? secondPort(slots[std::size_t(i + 1)]) : QString(), prev,
             prev >= 0 ? firstPort(slots[std::size_t(i - 1)]) : QString());
    }
}

QList<int> PlantBuilder::line(int n, int rid)
{
    const QList<int> devs = devices(n);
    lineOf(devs, rid);
    return devs;
}

void PlantBuilder::couple(int a, int b, int rid)
{
    // Both slots are read before either is taken, so each side can name the other's first port.
    const int sa = nextSlot(a);
    const int sb = nextSlot(b);
    slot(a, rid, QStringLiteral("1"), b, firstPort(sb), -1, QString());
    slot(b, rid, QStringLiteral("1"), a, firstPort(sa), -1, QString());
}

void PlantBuilder::addTo(rw::DeviceRegistry &registry) const
{
    // The announcements go in device order, which fixes the registry's row order.
    for (const rw::DeviceAnnouncement &r : m_records)
        registry.AddDevice(r);
}

} // namespace rwtest
