// A storm of switch status reports against the link monitor: 100 switches
// on the diagram, each flapping a port (every report differs from the one
// before), REPORTS reports spread evenly over SECONDS. The reports are fed
// from a timer on the monitor's own thread, the rows go into an alarm list,
// and a 1 ms timer on the same thread measures how long the thread could not
// answer. Prints how many reports were handled, skipped and dropped as
// repeats, how long the backlog lasted after the storm, the rows added,
// memory, and the longest stall. A plain program: make bench.
//
//   bench_monitor [REPORTS] [SECONDS]   (defaults: 10000 10)

#include "bench_memory.h"
#include "common/console.h"
#include "topology/link_model.h"
#include "topology/link_monitor.h"
#include "topology_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

using namespace rw;

namespace {

constexpr int kSwitches = 100;

struct NoBeep : BeepService
{
    int beeps = 0;
    void beep(int, int) override { ++beeps; }
};

SwitchStatusRecord Report(int device, bool up, const QDateTime &at)
{
    SwitchStatusRecord r;
    r.key = rwtest::PlantBuilder::key(device);
    r.address = QStringLiteral("10.1.%1.%2").arg(device / 200).arg(device % 200 + 2);
    r.firstRingPort = QStringLiteral("1");
    r.secondRingPort = QStringLiteral("2");
    r.firstNeighbour = rwtest::PlantBuilder::key((device + kSwitches - 1) % kSwitches);
    r.secondNeighbour = rwtest::PlantBuilder::key((device + 1) % kSwitches);
    r.firstSidePort = QStringLiteral("2");
    r.secondSidePort = QStringLiteral("1");
    r.secondAddress = QStringLiteral("0.0.0.0");
    // 10-port layout: character 0 unused, ports 1..10, then the two power inputs.
    r.portStatus = QStringLiteral("0111111111111");
    r.portStatus[3] = up ? QLatin1Char('1') : QLatin1Char('0');
    r.receivedAt = at;
    r.model = QStringLiteral("RW-S1010");
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int reports = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;

    rwtest::TopologyRig rig;
    rwtest::PlantBuilder plant;
    plant.ring(kSwitches, 10);
    rig.add(plant);
    LinkBuilder(rig.diagram, rig.registry).BuildLinkLines();
    rig.catalog.LoadLangTxt();
    const int linesBefore = rig.lines().size();

    SystemClock clock;
    Console console;
    console.clock = &clock;
    NoBeep beep;
    quint64 rows = 0;
    LinkMonitor::Services services;
    services.addRow = [&](const LinkMonitor::Row &r) {
        ++rows;
        rig.alarms.AddAlarm(r.code, r.type, r.device, r.description, r.at);
    };
    // The address check as the console runs it: prepared here, answered on
    // the monitor's probe thread; in the storm nobody else owns the address.
    services.prepareArp = [](const QString &) -> std::function<QString()> {
        return [] { return QStringLiteral("No"); };
    };
    services.beep = &beep;
    LinkMonitor monitor(rig.diagram, rig.registry, rig.catalog, console, services);

    const long rssBefore = CurrentRssKiB();
    long rssPeak = rssBefore;
    int queuedPeak = 0;

    QElapsedTimer clockRun;
    qint64 lastBeat = -1, longestStall = 0, longestStallAt = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clockRun.elapsed();
        if (lastBeat >= 0 && now - lastBeat > longestStall) {
            longestStall = now - lastBeat;
            longestStallAt = now;
        }
        lastBeat = now;
    });

    // The feeder catches up with the schedule every millisecond, so the
    // rate holds even when a tick comes late.
    const qint64 stormMs = qint64(seconds) * 1000;
    int sent = 0;
    std::vector<bool> up(kSwitches, true);
    qint64 stormEnded = -1, backlogEnded = -1;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(1);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const qint64 now = clockRun.elapsed();
        const int due = now >= stormMs ? reports : int(qint64(reports) * now / stormMs);
        const QDateTime at = QDateTime::currentDateTime();
        while (sent < due) {
            const int device = sent % kSwitches;
            up[device] = !up[device];
            monitor.EnqueueStatus(Report(device, up[device], at));
            ++sent;
        }
        queuedPeak = std::max(queuedPeak, monitor.queued());
        if (sent == reports && stormEnded < 0) {
            stormEnded = now;
            feeder.stop();
        }
    });

    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        rssPeak = std::max(rssPeak, CurrentRssKiB());
        if (stormEnded >= 0 && monitor.idle()) {
            backlogEnded = clockRun.elapsed();
            app.quit();
        } else if (clockRun.elapsed() > stormMs + 120000) {
            app.quit(); // give up: the backlog never ended
        }
    });

    clockRun.start();
    heartbeat.start();
    feeder.start();
    watch.start();
    app.exec();

    std::printf("storm: %d reports from %d switches in %d s (%d reports/s)\n", reports, kSwitches, seconds,
                seconds > 0 ? reports / seconds : reports);
    std::printf("handled %llu, skipped %llu (newest per switch kept), repeats %llu, queue peak %d\n",
                static_cast<unsigned long long>(monitor.handled()),
                static_cast<unsigned long long>(monitor.skipped()),
                static_cast<unsigned long long>(monitor.repeats()), queuedPeak);
    if (backlogEnded >= 0)
        std::printf("storm sent by %.2f s; backlog handled %.2f s after the storm\n", stormEnded / 1000.0,
                    (backlogEnded - stormEnded) / 1000.0);
    else
        std::printf("backlog NOT handled within 120 s after the storm (%d still queued)\n", monitor.queued());
    std::printf("rows added %llu, beeps %d, lines %d -> %d\n", static_cast<unsigned long long>(rows),
                beep.beeps, linesBefore, int(rig.lines().size()));
    std::printf("RSS before %ld KiB, peak %ld KiB (+%ld KiB)\n", rssBefore, rssPeak, rssPeak - rssBefore);
    std::printf("longest event-loop stall %lld ms (at %.2f s)\n", static_cast<long long>(longestStall),
                longestStallAt / 1000.0);
    return backlogEnded >= 0 ? 0 : 1;
}
