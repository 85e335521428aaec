#include "topology/link_model.h"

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
    return text != kNoDeviceKey && text.startsWith(QLatin1String("MAC"));
}

QString LinkKey(const QString &key1, const QString &port1, const QString &key2, const QString &port2)
{
    if (QString::compare(key1, key2, Qt::CaseInsensitive) <= 0)
        return key1 + port1 + key2 + port2;
    return key2 + port2 + key1 + port1;
}

void LinkBuilder::BuildLinkLines(BuildProgress &progress)
{
    QSet<QString> seen;
    // Lines are appended behind the devices in index order and are never
    // groups, so walking on past them is harmless.
    for (int i = 0; i < m_diagram.shapeCount(); ++i) {
        TMyShape *shape = m_diagram.shapeAt(i);
        TMyGroup *device = shape ? shape->asGroup() : nullptr;
        if (device) {
            const TUserData &data = device->userData();
            const int ringNum = attributeInt(data.get(device_info::kRingNum), -1);
            if (ringNum > 0) {
                for (int k = 1; k <= kMaxRingSlots; ++k) {
                    if (k > 1 && ringNum < k)
                        break;
                    for (int which = 0; which < 2; ++which) {
                        const PortKeys keys = portKeys(slotPortLetter(k, which));
                        AddLinkLine(&seen, device, data.get(keys.device), k, data.get(keys.hisPort),
                                    data.get(keys.port));
                    }
                }
            }
        }
        if (i % 12 == 0)
            progress.process();
    }
}

TMyLinkLine *LinkBuilder::AddLinkLine(QSet<QString> *seen, TMyGroup *device, const QString &neighbour,
                                      int slot, const QString &neighbourPort, const QString &ownPort)
{
    if (!device || neighbour == kNoDeviceKey || neighbour.trimmed().isEmpty() || neighbourPort.isEmpty() ||
        ownPort.isEmpty())
        return nullptr;
    TMyShape *found = m_diagram.findShape(neighbour);
    TMyGroup *other = found ? found->asGroup() : nullptr;
    if (!other)
        return nullptr;

    // A neighbour that reports this ring on one of its slots must point
    // back at this device there; otherwise the report is stale on one side.
    const QString ownKey = device->name();
    const QString rid = device->userData().get(ridKey(slot));
    const TUserData &theirs = other->userData();
    const int n = attributeInt(theirs.get(device_info::kRingNum), -1);
    if (n >= 1 && n <= kMaxRingSlots) {
        for (int j = 1; j <= n; ++j) {
            if (theirs.get(ridKey(j)) != rid)
                continue;
            if (theirs.get(portKeys(slotPortLetter(j, 0)).device) != ownKey &&
                theirs.get(portKeys(slotPortLetter(j, 1)).device) != ownKey)
                return nullptr;
        }
    }

    const QString key = LinkKey(ownKey, ownPort, neighbour, neighbourPort);
    const QString seenKey = key.toCaseFolded();
    if (seen && seen->contains(seenKey))
        return nullptr;

    const bool selfLink = other == device;
    if (selfLink)
        m_diagram.setLineRouting(LineRouting::HorizontalVertical);
    TMyLinkLine *line = m_diagram.addConnectorLine(key, device, kLineFromPoint, other, kLineToPoint);
    if (selfLink)
        m_diagram.setLineRouting(LineRouting::Free);
    if (!line)
        return nullptr;
    if (seen)
        seen->insert(seenKey);
    TUserData &data = line->userData();
    data.add(QStringLiteral("D_TYPE"), QStringLiteral("LINE"));
    data.add(QStringLiteral("MACA"), ownKey);
    data.add(QStringLiteral("PORTA"), ownPort.trimmed());
    data.add(QStringLiteral("MACB"), neighbour);
    data.add(QStringLiteral("PORTB"), neighbourPort.trimmed());
    line->setLocked(true);
    line->setResizable(false);
    m_diagram.sendToBack(line, RecordUndo::No);
    return line;
}

} // namespace rw
