/*
 * Builds the diagram's connector lines from the ring slots the registry's devices report.
 * BuildLinkLines walks the shapes and passes each usable slot side of a device to addLine;
 * AddLinkLine is the entry point that takes the neighbour and the ports as text and parses them
 * first. addLine requires the neighbour to be registered and drawn, refuses the report when the
 * neighbour's slot on the same ring does not point back, and skips a link already made through the
 * shared seen set. The order-independent key from LinkKey, case-folded, is what makes A→B and B→A
 * one line. Each new line gets both ends in its user data, is locked, and is sent behind the
 * devices.
 */
#include "topology/link_model.h"

#include "devices/registry.h"
#include "topology/diagram/diagram_document.h"

namespace rw {

namespace {

// Connection points of the device shape that every connector line uses:
// from point 1 of the reporting device to point 18 of its neighbour.
constexpr int kLineFromPoint = 1;
constexpr int kLineToPoint = 18;

} // namespace

bool IsNeighbourKey(const QString &text)
{
    // The "MAC" prefix is checked case-sensitively; kNoDeviceKey is excluded even though it may
    // match the prefix.
    return text != kNoDeviceKey && text.startsWith(QLatin1String("MAC"));
}

QString LinkKey(const QString &key1, const QString &port1, const QString &key2, const QString &port2)
{
    // The case-insensitive compare orders the ends: ("MACb", "3", "MACa", "5") gives "MACa5MACb3",
    // exactly as the swapped call does.
    if (QString::compare(key1, key2, Qt::CaseInsensitive) <= 0)
        return key1 + port1 + key2 + port2;
    return key2 + port2 + key1 + port1;
}

void LinkBuilder::BuildLinkLines(BuildProgress &progress)
{
    // Shared by the whole walk, so a link reported by both of its devices is drawn once.
    QSet<QString> seen;
    // Lines are appended behind the devices in index order and are never
    // groups, so walking on past them is harmless.
    for (int i = 0; i < m_diagram.shapeCount(); ++i) {
        TMyShape *shape = m_diagram.shapeAt(i);
        TMyGroup *group = shape ? shape->asGroup() : nullptr;
        const Device *device = group ? m_registry.FindDevice(group->name()) : nullptr;
        // Devices with no ring number or one of 0 or less draw nothing.
        if (device && device->ringNum != kNoNumber && device->ringNum > 0) {
            for (int k = 1; k <= kMaxRingSlots; ++k) {
                // Walks slots 1 up to the smaller of ringNum and kMaxRingSlots.
                if (k > 1 && device->ringNum < k)
                    break;
                for (int which = 0; which < 2; ++which) {
                    // A slot side needs neighbour, far port and own port all present; missing any
                    // skips only that side.
                    if (!device->has(attr::neighbour(k, which)) || !device->has(attr::farPort(k, which)) ||
                        !device->has(attr::port(k, which)))
                        continue;
                    const PortLink &link = device->link(k, which);
                    addLine(&seen, group, *device, link.neighbour, k, link.farPort, link.port);
                }
            }
        }
        // Progress is reported on shapes 0, 12, 24 and so on.
        if (i % 12 == 0)
            progress.process();
    }
}

TMyLinkLine *LinkBuilder::AddLinkLine(QSet<QString> *seen, TMyGroup *device, const QString &neighbour, int slot,
                                      const QString &neighbourPort, const QString &ownPort)
{
    // A group with no registry record gives no line.
    const Device *record = device ? m_registry.FindDevice(device->name()) : nullptr;
    if (!record)
        return nullptr;
    // Unreadable port texts become kNoNumber, which addLine then refuses.
    return addLine(seen, device, *record, NeighbourOfText(neighbour), slot, attributeInt(neighbourPort, kNoNumber),
                   attributeInt(ownPort, kNoNumber));
}

TMyLinkLine *LinkBuilder::addLine(QSet<QString> *seen, TMyGroup *group, const Device &device, quint64 neighbour,
                                  int slot, qint32 neighbourPort, qint32 ownPort)
{
    // A neighbour of 0 or an unknown port on either end means no line.
    if (neighbour == 0 || neighbourPort == kNoNumber || ownPort == kNoNumber)
        return nullptr;
    const Device *theirs = m_registry.FindByMac(neighbour);
    // The neighbour must be registered and drawn as a group.
    TMyShape *found = theirs ? m_diagram.findShape(theirs->key) : nullptr;
    TMyGroup *other = found ? found->asGroup() : nullptr;
    if (!other)
        return nullptr;

    // A neighbour that reports this ring on one of its slots must point
    // back at this device there; otherwise the report is stale on one side.
    const qint32 rid = device.has(attr::ringId(slot)) ? device.ring(slot).ringId : kNoNumber;
    const int n = theirs->ringNum;
    // The check runs only when the neighbour's ring number lies in 1..kMaxRingSlots; any other
    // value accepts the report unchecked.
    if (n >= 1 && n <= kMaxRingSlots) {
        for (int j = 1; j <= n; ++j) {
            const qint32 theirRid = theirs->has(attr::ringId(j)) ? theirs->ring(j).ringId : kNoNumber;
            // Only the neighbour's slots on the same ring id are checked; a missing id on both
            // sides counts as a match.
            if (theirRid != rid)
                continue;
            auto pointsBack = [&](int which) {
                return device.macKey && theirs->has(attr::neighbour(j, which)) &&
                       theirs->link(j, which).neighbour == device.mac;
            };
            // Any matching slot that points back on neither side rejects the whole line.
            if (!pointsBack(0) && !pointsBack(1))
                return nullptr;
        }
    }

    const QString ownKey = device.key;
    const QString ownPortText = QString::number(ownPort);
    const QString neighbourPortText = QString::number(neighbourPort);
    const QString key = LinkKey(ownKey, ownPortText, theirs->key, neighbourPortText);
    // Keys that differ only in letter case count as the same link.
    const QString seenKey = key.toCaseFolded();
    if (seen && seen->contains(seenKey))
        return nullptr;

    const bool selfLink = other == group;
    // Only a link from a device to itself is added with horizontal-vertical routing; the routing
    // goes back to Free right after, so other lines are unaffected.
    if (selfLink)
        m_diagram.setLineRouting(LineRouting::HorizontalVertical);
    TMyLinkLine *line = m_diagram.addConnectorLine(key, group, kLineFromPoint, other, kLineToPoint);
    if (selfLink)
        m_diagram.setLineRouting(LineRouting::Free);
    // A line the diagram refused is not put in seen, so a later report of the same link can try
    // again.
    if (!line)
        return nullptr;
    if (seen)
        seen->insert(seenKey);
    TUserData &data = line->userData();
    // Both ends are stored with their ports, the reporting device as A and its neighbour as B.
    data.add(QStringLiteral("D_TYPE"), QStringLiteral("LINE"));
    data.add(QStringLiteral("MACA"), ownKey);
    data.add(QStringLiteral("PORTA"), ownPortText);
    data.add(QStringLiteral("MACB"), theirs->key);
    data.add(QStringLiteral("PORTB"), neighbourPortText);
    line->setLocked(true);
    line->setResizable(false);
    // Sent behind the devices without an undo record.
    m_diagram.sendToBack(line, RecordUndo::No);
    return line;
}

} // namespace rw
