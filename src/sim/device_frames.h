#pragma once

// What a device puts on the wire: its announcement, acknowledgements, the
// switch status report and the port and I/O reports. Built on the shared
// frame layout (header positions, CRC sealing) of src/protocol.

#include "protocol/frames.h"
#include "sim/plant.h"

#include <QByteArray>
#include <optional>

namespace rw::sim {

// The state a device reports besides its plant data.
struct LiveState
{
    QByteArray links; // '0'/'1' per port, port 1 first, portCount() long
    QByteArray power; // '0'/'1' per power input
};

// Announcement (0x10, 0x04), always the 244-byte frame: the short frame
// would end inside ring entry 5. A ring port whose link is down announces
// no neighbour.
QByteArray BuildAnnouncement(const SimDevice &device, const LiveState &live);

// Acknowledgement with class and code, the device's type at byte 5, the MAC
// at 71-76 and, when given, the status at 77; sealed in the given length.
QByteArray BuildAck(quint8 cls, quint8 code, FrameLength length, quint8 deviceType, const QByteArray &mac,
                    std::optional<quint8> status);

QByteArray BuildResetTextAck(const QByteArray &mac);        // "RSWDOK" + MAC
QByteArray BuildMonitoringIpTextAck(const QByteArray &mac); // "RSWSRTMSIPOK" + MAC

// Switch status report "RSWI" from the first ring slot, the links and the
// power inputs, laid out for the model's port family.
QByteArray BuildSwitchStatus(const SimDevice &device, const LiveState &live);

// I/O alarm report (0x30, 0x01) for one input (0..9) at the given level.
QByteArray BuildIoReport(const SimDevice &device, int input, bool high);

// Port message report (0xA0, 0x00); the text is cut to 21 bytes of GBK.
QByteArray BuildPortMessageReport(const SimDevice &device, const QString &text);

} // namespace rw::sim
