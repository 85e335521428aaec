#pragma once

// Searching the LAN for devices: which search frames go where and in what
// order, the wait that follows, and automatic refresh intervals. The frames go
// out through a DatagramSender; the pauses between them are the caller's (the
// window keeps its event loop running, the command line tool too).

#include "common/console.h"
#include "protocol/codec.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace rw {

class DatagramSender;
class DeviceRegistry;

// One pair of search frames (short, then long) of one device type to one host.
struct SweepStep
{
    QString host;
    DeviceType type; // Switch or SerialServer
    bool operator==(const SweepStep &) const = default;
};

// The pairs of one sweep, in sending order. A typed search: that type to
// broadcast, then to each manual address. Any: switches to broadcast and to
// each manual address, then serial servers to broadcast only. A resend from
// the wait dialog leaves the manual addresses out for an all-device search.
// Manual addresses are trimmed.
QList<SweepStep> SweepPlan(DeviceType searchType, const QStringList &manualAddresses, bool resend = false);

// Pauses between frames, by sender.
inline constexpr int kButtonPauseMs = 100;
inline constexpr int kResendPauseMs = 40;
inline constexpr int kRefreshPauseMs = 50;

// Sends one sweep of the console's search type: for each step the short
// frame, a pause, the long frame, a pause. A manual address that is no IPv4
// address is skipped and logged.
// beforeManualAddress runs ahead of each step to a manual address (the search
// button lets announcements in there). Sending errors propagate
// (NetworkError) and end the sweep.
class SweepSender
{
public:
    using Pause = std::function<void(int ms)>;
    SweepSender(DatagramSender &sender, Console &console, Pause pause);

    void SendSweep(const QStringList &manualAddresses, int pauseMs, bool resend = false,
                   const std::function<void()> &beforeManualAddress = {});

private:
    DatagramSender &m_sender;
    Console &m_console;
    Pause m_pause;
};

// True for a dotted IPv4 address a frame can be sent to.
bool IsSendableAddress(const QString &host);

// The wait after a search: 1.8 s in 40 ms ticks, resending during the first
// 40 ms of every second, a progress bar of 120 advancing by 2.
class SearchWait
{
public:
    static constexpr int kDurationMs = 1800;
    static constexpr int kTickMs = 40;
    static constexpr int kResendWindowMs = 40;
    static constexpr int kProgressMax = 120;
    static constexpr int kProgressStep = 2;

    struct Tick
    {
        bool close = false;  // stop the timer and close (once)
        bool resend = false; // send a sweep again
        int progress = 0;    // the progress bar's new position
    };

    // A tick at elapsedMs after the start; the progress bar stood at progress.
    static Tick Next(qint64 elapsedMs, int progress);
};

// The automatic refresh intervals, by CbInterval entry ("10 S" ... "60 M");
// 30000 for an index outside the table.
int RefreshIntervalMs(int intervalIndex);

// A whole search without a window, as the search button runs it: the
// console's operation Search, empty registry, one sweep with 100 ms pauses,
// the wait with its resends (events processed throughout, so announcements
// arrive), then idle. The caller runs the duplicate check and the tree
// order. Throws NetworkError when a frame cannot be sent (nothing is left
// running then), OperationRunningError while another operation runs.
void RunHeadlessSearch(Console &console, DeviceRegistry &registry, DatagramSender &sender,
                       const QStringList &manualAddresses);

// Waits ms milliseconds while the event loop runs.
void PumpEventsFor(int ms);

} // namespace rw
