#pragma once

#include <QSet>
#include <QString>
#include <functional>

namespace rw {

class DiagramDocument;
class TMyGroup;
class TMyLinkLine;
class TMyShape;

// The device key that stands for "nothing connected" on a ring port.
inline const QString kNoDeviceKey = QStringLiteral("MAC000000000000");

// A device's ring slots: slot k (1..6) owns two ports named by letters,
// A/B for slot 1 up to K/L for slot 6.
constexpr int kMaxRingSlots = 6;

// The attribute keys of one port letter ('A'..'L').
struct PortKeys
{
    QString port;    // "A_Port"
    QString hisPort; // "AHis_Port"
    QString device;  // "A_Device"
};
PortKeys portKeys(QChar letter);
// The first (0) or second (1) port letter of slot k (1-based).
QChar slotPortLetter(int slot, int which);
QString ridKey(int slot); // "Rid<k>"
QString rtpKey(int slot); // "RTp<k>"

// Reads a decimal attribute the way the console always has: surrounding
// blanks are allowed, anything else that is not a whole number gives def.
int attributeInt(const QString &text, int def);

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

    // Lets the window breathe; called after every twelfth shape.
    std::function<void()> processEvents;

    void BuildLinkLines();
    // Adds at most one connector line from the device's port P (slot k) to
    // the neighbour N's port HP. seen may be null. Returns the line, if any.
    TMyLinkLine *AddLinkLine(QSet<QString> *seen, TMyGroup *device, const QString &neighbour, int slot,
                             const QString &neighbourPort, const QString &ownPort);

private:
    DiagramDocument &m_diagram;
};

} // namespace rw
