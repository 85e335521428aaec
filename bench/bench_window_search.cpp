// The end of a big search in the window: announcements of a generated plant
// reach the dispatcher a few hundred per turn of the event loop (as the
// endpoint hands them over), then the diagram is built as the wait dialog's
// close builds it. Reports the longest stall of the event loop (the largest
// gap between two ticks of a 1 ms heartbeat) while the announcements come,
// and from the last announcement to the drawn diagram, with the build's time.
//
//   bench_window_search [devices ...]      (default 5000 20000)
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "app/UMain.h"
#include "bench_memory.h"
#include "common/silent_messages.h"
#include "console/core_session.h"
#include "sim/device_frames.h"
#include "sim/plant_generator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

struct Heartbeat
{
    QElapsedTimer beat;
    double maxGapMs = 0;
    QTimer timer;
    Heartbeat()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void tick()
    {
        maxGapMs = std::max(maxGapMs, beat.nsecsElapsed() / 1e6);
        beat.restart();
    }
    void restart()
    {
        maxGapMs = 0;
        beat.restart();
    }
};

// What the wait dialog does with the build's progress: it lets the window
// process its events where the build says it may.
struct WaitProgress : rw::BuildProgress
{
    void process() override { QCoreApplication::processEvents(); }
};

int runOne(int devices)
{
    const rw::sim::Plant plant = rw::sim::GeneratePlant(QStringLiteral("big:%1").arg(devices));
    std::vector<QByteArray> announcements;
    announcements.reserve(plant.devices.size());
    for (const rw::sim::SimDevice &d : plant.devices) {
        rw::sim::LiveState live;
        live.links = QByteArray(d.portCount(), '1');
        live.power = QByteArray("11");
        announcements.push_back(rw::sim::BuildAnnouncement(d, live));
    }

    // A home of its own: the window writes its error log there.
    QTemporaryDir home;
    const rw::AppHome built(QStringLiteral(RW_BENCH_APP_HOME));
    QDir().mkpath(rw::AppHome(home.path()).sysDir());
    for (const QString &f : QDir(built.sysDir()).entryList(QDir::Files))
        QFile::copy(built.sysFile(f), rw::AppHome(home.path()).sysFile(f));
    rw::SilentMessages messages;
    rw::SystemClock clock;
    rw::CoreSession session({rw::AppHome(home.path()), QString()}, messages, clock);
    rw::MainWindowOptions options;
    options.readCaption = [] { return std::make_pair(QStringLiteral("bench"), QStringLiteral("bench")); };
    rw::TFrmMain window(session, options);
    window.resize(1400, 900);
    window.show();
    QApplication::processEvents();
    const long rssBefore = CurrentRssKiB();

    Heartbeat heartbeat;
    heartbeat.beat.start();
    heartbeat.timer.start();
    session.console.operation->start(rw::PendingOp::Search);
    session.registry.ClearDevices();

    // The announcements, 256 a turn.
    QElapsedTimer t;
    t.start();
    std::size_t next = 0;
    QEventLoop arrival;
    QTimer feeder;
    feeder.setInterval(0);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        for (int i = 0; i < 256 && next < announcements.size(); ++i)
            session.dispatcher.UDPUDPRead(announcements[next++], 0);
        if (next >= announcements.size()) {
            feeder.stop();
            arrival.quit();
        }
    });
    feeder.start();
    arrival.exec();
    const double arrivalMs = t.nsecsElapsed() / 1e6;
    const double arrivalStall = heartbeat.maxGapMs;

    // The wait is over: the build, then whatever the window paints after it.
    heartbeat.restart();
    t.restart();
    QTimer::singleShot(0, [&] {
        WaitProgress progress;
        session.console.operation->finish(rw::OperationOutcome::Success);
        window.buildDiagramAfterSearch(progress);
    });
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    const double buildStall = heartbeat.maxGapMs;
    int shapes = 0;
    for (int i = 0; i < session.diagram.shapeCount(); ++i)
        shapes += session.diagram.shapeAt(i)->isGroup();
    std::printf("%8d %8d %8d %12.0f %14.1f %16.1f %10.1f\n", devices, session.registry.DeviceCount(), shapes, arrivalMs,
                arrivalStall, buildStall, (CurrentRssKiB() - rssBefore) / 1024.0);
    return session.registry.DeviceCount() == devices && shapes == devices ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << std::atoi(argv[i]);
    if (sizes.isEmpty())
        sizes = {5000, 20000};
    std::printf("%8s %8s %8s %12s %14s %16s %10s\n", "devices", "found", "drawn", "arrival ms", "arrival stall",
                "build stall ms", "RSS +MiB");
    int rc = 0;
    for (const int n : std::as_const(sizes))
        rc |= runOne(n);
    std::printf("(stall: the longest gap of a 1 ms heartbeat; build stall: from the last announcement until the "
                "window has drawn the diagram, plus 300 ms)\n");
    return rc;
}
