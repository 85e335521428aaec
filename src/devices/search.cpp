/*
 * Builds and sends search sweeps, then runs the timed wait after them. SweepPlan fixes the (host,
 * type) steps. SweepSender sends each step as one datagram per frame length, with a pause after
 * each. SearchWait decides on each tick whether to resend or close. RunHeadlessSearch chains
 * these: it claims the Search operation, empties the registry, sends one sweep, then pumps events
 * in 40 ms ticks and resends until the wait closes.
 */
#include "devices/search.h"

#include "common/errors.h"
#include "devices/registry.h"
#include "protocol/frames.h"
#include "protocol/udp_endpoint.h"
#include "storage/error_log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QElapsedTimer>
#include <QHostAddress>

namespace rw {

QList<SweepStep> SweepPlan(DeviceType searchType, const QStringList &manualAddresses, bool resend)
{
    const QString broadcast = QString::fromLatin1(kBroadcastAddress);
    QList<SweepStep> plan;
    const bool typed = searchType != DeviceType::Any;
    const DeviceType first = typed ? searchType : DeviceType::Switch;
    plan.append({broadcast, first});
    if (typed || !resend)
        for (const QString &a : manualAddresses)
            plan.append({a.trimmed(), first});
    if (!typed)
        plan.append({broadcast, DeviceType::SerialServer});
    return plan;
}

SweepSender::SweepSender(DatagramSender &sender, Console &console, Pause pause)
    : m_sender(sender), m_console(console), m_pause(std::move(pause))
{
}

void SweepSender::SendSweep(const QStringList &manualAddresses, int pauseMs, bool resend,
                            const std::function<void()> &beforeManualAddress)
{
    const QList<SweepStep> plan = SweepPlan(m_console.searchType, manualAddresses, resend);
    for (const SweepStep &step : plan) {
        // A step counts as manual by its host text alone, so a manual entry equal to the broadcast
        // text skips the IPv4 check and the callback.
        const bool manual = step.host != QLatin1String(kBroadcastAddress);
        if (manual && !IsSendableAddress(step.host)) {
            // A bad entry of the manual list (imported from a file, edited by
            // hand) must not cost the rest of the sweep.
            ErrorLog(m_console.home, m_console.clock)
                .LogError(QStringLiteral("Search skipped the manual address '%1': not an IPv4 address").arg(step.host));
            continue;
        }
        if (beforeManualAddress && manual)
            beforeManualAddress();
        for (const FrameLength length : kFrameLengths) {
            m_sender.SendDatagram(step.host, m_console.commandPort, BuildSearchFrame(length, DeviceTypeText(step.type)));
            if (m_pause)
                m_pause(pauseMs);
        }
    }
}

SearchWait::Tick SearchWait::Next(qint64 elapsedMs, int progress)
{
    Tick t;
    // The resend window is inclusive: elapsed 1040 leaves 40 and resends, 1041 does not. From 1800
    // on, a tick closes and never resends.
    if (elapsedMs >= kDurationMs)
        t.close = true;
    else if (elapsedMs % 1000 <= kResendWindowMs)
        t.resend = true;
    // The bar wraps instead of sticking: 118 becomes 120, and 120 becomes 0 because it exceeds
    // 119.
    t.progress = progress > kProgressMax - 1 ? 0 : progress + kProgressStep;
    return t;
}

int RefreshIntervalMs(int intervalIndex)
{
    static const int kIntervals[] = {10000, 30000, 60000, 600000, 1800000, 3600000};
    if (intervalIndex < 0 || intervalIndex >= int(std::size(kIntervals)))
        return 30000;
    return kIntervals[intervalIndex];
}

void PumpEventsFor(int ms)
{
    // Sleeps in the event loop until the timer fires: events are handled as
    // they come, and an idle wait costs no processor time.
    QEventLoop loop;
    // A negative wait is clamped to 0, so the timer still fires and the loop still quits.
    QTimer::singleShot(std::max(ms, 0), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool IsSendableAddress(const QString &host)
{
    QHostAddress address;
    // setAddress also accepts IPv6 text, which the protocol check turns away.
    return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

void RunHeadlessSearch(Console &console, DeviceRegistry &registry, DatagramSender &sender,
                       const QStringList &manualAddresses)
{
    Operation &op = *console.operation;
    // Claiming fails while another operation runs; the throw comes before the guard exists, so
    // that operation is left alone.
    if (!op.start(PendingOp::Search))
        throw OperationRunningError();
    // A search that fails leaves nothing running: reports flow again.
    struct Ends
    {
        Operation &op;
        OperationOutcome outcome = OperationOutcome::Failure;
        // Runs on every exit, including a NetworkError thrown from a sweep. It finishes as Failure
        // unless the last line set Success, and only while Search is still the running operation.
        ~Ends()
        {
            if (op.kind() == PendingOp::Search)
                op.finish(outcome);
        }
    } ends{op};
    registry.ClearDevices();
    SweepSender sweep(sender, console, PumpEventsFor);
    sweep.SendSweep(manualAddresses, kButtonPauseMs, false, [] { QCoreApplication::processEvents(); });

    // The wait dialog's clock, without the dialog.
    QElapsedTimer started;
    started.start();
    int progress = 0;
    for (;;) {
        PumpEventsFor(SearchWait::kTickMs);
        const SearchWait::Tick t = SearchWait::Next(started.elapsed(), progress);
        progress = t.progress;
        if (t.close)
            break;
        if (t.resend)
            sweep.SendSweep(manualAddresses, kResendPauseMs, true);
    }
    ends.outcome = OperationOutcome::Success;
}

} // namespace rw
