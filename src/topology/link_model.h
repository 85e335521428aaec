#pragma once

#include "topology/build_progress.h"
#include "topology/device_info.h"

#include <QSet>
#include <QString>

namespace rw {

class DiagramDocument;
class TMyGroup;
class TMyLinkLine;
class TMyShape;

// True when the text names a device: it starts with "MAC" and is not the
// all-zero key.
bool IsNeighbourKey(const QString &text);

// The name both ends of a link agree on: the two (key, port) pairs in the
// order of their device keys, compared without case.
QString LinkKey(const QString &key1, const QString &port1, const QString &key2, const QString &port2);

// Draws the connector lines of every device from its ring slots. The seen
// keys make a link that both ends report appear once.
class LinkBuilder
{
public:
    explicit LinkBuilder(DiagramDocument &diagram) : m_diagram(diagram) {}

    // Lets the window breathe through the progress after every twelfth shape.
    void BuildLinkLines(BuildProgress &progress = BuildProgress::silent());
    // Adds at most one connector line from the device's port P (slot k) to
    // the neighbour N's port HP. seen may be null. Returns the line, if any.
    TMyLinkLine *AddLinkLine(QSet<QString> *seen, TMyGroup *device, const QString &neighbour, int slot,
                             const QString &neighbourPort, const QString &ownPort);

private:
    DiagramDocument &m_diagram;
};

} // namespace rw
