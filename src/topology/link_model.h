#pragma once

#include "devices/device_info.h"
#include "topology/build_progress.h"

#include <QSet>
#include <QString>

namespace rw {

class DeviceRegistry;
class DiagramDocument;
class TMyGroup;
class TMyLinkLine;
class TMyShape;
struct Device;

// True when the text names a device: it starts with "MAC" and is not the
// all-zero key.
bool IsNeighbourKey(const QString &text);

// The name both ends of a link agree on: the two (key, port) pairs in the
// order of their device keys, compared without case.
QString LinkKey(const QString &key1, const QString &port1, const QString &key2, const QString &port2);

// Draws the connector lines of every drawn device from the ring slots of its
// record. The seen keys make a link that both ends report appear once.
class LinkBuilder
{
public:
    LinkBuilder(DiagramDocument &diagram, const DeviceRegistry &registry) : m_diagram(diagram), m_registry(registry)
    {
    }

    // Lets the window breathe through the progress after every twelfth shape.
    void BuildLinkLines(BuildProgress &progress = BuildProgress::silent());
    // Adds at most one connector line from the device's port ownPort (slot
    // k) to the neighbour's port neighbourPort (texts as a ring slot
    // carries them). seen may be null. Returns the line, if any.
    TMyLinkLine *AddLinkLine(QSet<QString> *seen, TMyGroup *device, const QString &neighbour, int slot,
                             const QString &neighbourPort, const QString &ownPort);

private:
    TMyLinkLine *addLine(QSet<QString> *seen, TMyGroup *group, const Device &device, quint64 neighbour, int slot,
                         qint32 neighbourPort, qint32 ownPort);

    DiagramDocument &m_diagram;
    const DeviceRegistry &m_registry;
};

} // namespace rw
