// One search of a big simulated plant, in the namespace lab: the simulator
// in the plant namespace, the console's core (endpoint, dispatcher,
// registry) in the PC namespace. Reports, for each sending pace of the
// simulator, how many devices one search finds and how long it takes.
//
//   bench_lab_search [devices] [rate ...]      (root; defaults: 2000, 20000 5000 50000 0)
//
// RW_BENCH_RCVBUF=bytes sets the console's receive buffer (default: the
// endpoint's 4 MiB; 51200 is what the console asked for originally).

#include "sim/plant_generator.h"
#include "support/lab_console.h"
#include "support/netlab.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

struct Result
{
    int found = 0;          // after one search and 1.8 s, the console's wait
    int foundLater = 0;     // after 5 s
    qint64 allFoundMs = -1; // time until every device was in the registry
    quint64 endpointDrops = 0;
    QString simStats;
};

Result RunOnce(rwtest::NetLab &lab, const QString &plantFile, int devices, int rate)
{
    Result r;
    QProcess *sim = lab.startInPlant(rwtest::NetLab::simProgram(),
                                     {"--plant", plantFile, "--rate", QString::number(rate)});
    QString log;
    if (!rwtest::NetLab::waitForSimReady(sim, 20000, &log)) {
        std::fprintf(stderr, "simulator did not start: %s\n", qPrintable(log));
        return r;
    }
    rwtest::TempHome home;
    std::unique_ptr<rwtest::LabConsole> console;
    {
        auto inPc = lab.enterPc();
        if (!inPc->ok() || !lab.inPcNamespace()) {
            std::fprintf(stderr, "cannot enter the PC namespace: %s\n", qPrintable(inPc->error()));
            return r;
        }
        console = std::make_unique<rwtest::LabConsole>(home.home(), &lab);
        if (const int buffer = qEnvironmentVariableIntValue("RW_BENCH_RCVBUF"); buffer > 0)
            console->endpoint.setReceiveBufferSize(buffer);
        console->open(lab.pcAddress());
    }
    QElapsedTimer t;
    t.start();
    console->search();
    while (t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const int n = console->deviceCount();
        if (t.elapsed() <= 1800)
            r.found = n;
        if (n == devices && r.allFoundMs < 0)
            r.allFoundMs = t.elapsed();
        if (r.allFoundMs >= 0 && t.elapsed() > 1800)
            break;
    }
    r.foundLater = console->deviceCount();
    r.endpointDrops = console->endpoint.droppedDatagrams();
    sim->write("stats\n");
    sim->waitForReadyRead(2000);
    r.simStats = QString::fromLocal8Bit(sim->readAllStandardOutput()).trimmed().section('\n', -1);
    sim->write("quit\n");
    sim->waitForFinished(3000);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int devices = args.size() > 1 ? args[1].toInt() : 2000;
    QList<int> rates;
    for (int i = 2; i < args.size(); ++i)
        rates << args[i].toInt();
    if (rates.isEmpty())
        rates = {20000, 5000, 50000, 0};

    if (const QString why = rwtest::NetLab::unavailableReason(); !why.isEmpty()) {
        std::printf("bench_lab_search: skipped, namespace lab unavailable: %s\n", qPrintable(why));
        return 0;
    }
    rwtest::NetLab lab;
    if (!lab.up()) {
        std::fprintf(stderr, "bench_lab_search: %s\n", qPrintable(lab.error()));
        return 1;
    }
    QTemporaryDir dir;
    const QString plantFile = dir.filePath("plant.json");
    rw::sim::SavePlantFile(rw::sim::GeneratePlant(QStringLiteral("big:%1").arg(devices)), plantFile);

    std::printf("one search (short and long frame of types 11 and 12) of a %d-device plant\n", devices);
    std::printf("%10s %14s %14s %14s %10s  %s\n", "rate/s", "found@1.8s", "found@5s", "all found ms",
                "rx drops", "simulator");
    for (int rate : rates) {
        const Result r = RunOnce(lab, plantFile, devices, rate);
        std::printf("%10s %9d/%-4d %9d/%-4d %14lld %10llu  %s\n",
                    rate ? qPrintable(QString::number(rate)) : "no limit", r.found, devices, r.foundLater,
                    devices, qlonglong(r.allFoundMs), static_cast<unsigned long long>(r.endpointDrops),
                    qPrintable(r.simStats));
        std::fflush(stdout);
    }
    return 0;
}
