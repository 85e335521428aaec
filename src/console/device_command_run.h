#pragma once

// One single-device command from start to outcome without a window: the
// checks of the device menu's dialogs, the same frames, pending operation
// and access timer, the answer through the reply dispatcher. ringwatch-cli
// runs its device commands through it.

#include "config/arp_probe.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace rw {

class CoreSession;

struct DeviceCommandRequest
{
    enum class Kind { SetIp, SetName, Reset, WebOn, WebOff, AlarmInputs };
    Kind kind = Kind::Reset;
    QString mac;      // twelve hex digits, or six pairs joined by '-' or ':'
    QStringList args; // SetIp: ip mask gateway; SetName: name number; AlarmInputs: mode mode
    // The answer to the address conflict question (another machine answers
    // for the new address): false refuses, as Cancel does.
    bool acceptConflict = false;
};

struct DeviceCommandOutcome
{
    enum Code {
        Success = 0,
        DeviceFailed = 1, // the device answered with a failure
        TimedOut = 2,     // no answer, the device was not found, or nothing could be sent
        Refused = 3,      // the input did not pass the checks
    };
    int code = Success;
    QString message; // the text the window would show
};

// The device key of a MAC as typed ("001EC0123456", "00-1e-c0-12-34-56",
// "00:1E:C0:12:34:56", "MAC001EC0123456"); empty when it is none of these.
QString DeviceKeyOfTypedMac(const QString &mac);

// An alarm input mode as typed: 0..3 or low, high, change, keep.
std::optional<int> AlarmInputModeOfText(const QString &text);

// The probe the console's address dialog uses: only the network of the
// bound address (or of the local address when none is bound) is probed.
NeighbourTableArp ConsoleArp(const CoreSession &session);

// The request's checks, then (when they pass) its command to the device,
// waiting for the answer or the time-out. The device must be known to the
// registry (search first): an unknown device is TimedOut, as nothing
// answers for it. Runs the event loop while it waits; the endpoint must be
// open. Boxes the dispatcher shows meanwhile become the outcome's message.
DeviceCommandOutcome RunDeviceCommand(CoreSession &session, const DeviceCommandRequest &request, ArpProbe &arp);

} // namespace rw
