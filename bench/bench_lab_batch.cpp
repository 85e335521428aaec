// A batch of new addresses and then of restarts for a big simulated plant,
// in the namespace lab: ringwatch-cli batch-ip and batch-restart in the PC
// namespace, the simulator in the plant namespace. Reports the search, the
// run (the 300 ms step sets its floor), the time per row and whether every
// row ended as succeeded.
//
//   bench_lab_batch [devices]      (root; default 1000)
// RW_BENCH_RETRIES sets the restart run's retries (default 3).

#include "sim/plant.h"
#include "sim/plant_generator.h"
#include "support/netlab.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Results of one ringwatch-cli run: the elapsed times in milliseconds stay at -1 until observed.
struct Timing
{
    qint64 searchMs = -1; // until the tool said how many rows it sets
    // Measured from just after the process start until it has exited, so it includes the search.
    qint64 totalMs = -1;
    int code = -1;
    // The tool's stdout parsed as JSON; it is an empty object if stdout is not a JSON object.
    QJsonObject json;
    QString err;
};

// Runs ringwatch-cli inside the PC namespace through "ip netns exec", bound to the PC address and
// with the given home; the batch arguments are appended after these fixed ones.
Timing RunCli(rwtest::NetLab &lab, const QString &home, const QStringList &args)
{
    Timing t;
    QProcess cli;
    cli.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), lab.pcNamespace(),
                                                QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli"),
                                                QStringLiteral("--home"), home, QStringLiteral("--bind"),
                                                lab.pcAddress()} +
                                        args);
    QElapsedTimer clock;
    clock.start();
    QByteArray err;
    // Polls in steps of at most 50 ms so stderr is drained while the tool runs; the marker is
    // searched in all stderr gathered so far, so it is still found when it arrives split across
    // two reads.
    while (cli.state() != QProcess::NotRunning) {
        cli.waitForReadyRead(50);
        err += cli.readAllStandardError();
        if (t.searchMs < 0 && err.contains("rows to set"))
            t.searchMs = clock.elapsed();
        // Caps a run at one hour, then kills the tool and falls through to collect what it
        // produced.
        if (clock.elapsed() > 3600 * 1000) {
            cli.kill();
            break;
        }
    }
    cli.waitForFinished();
    t.totalMs = clock.elapsed();
    // Output written between the last poll and the exit is picked up here.
    err += cli.readAllStandardError();
    t.err = QString::fromUtf8(err);
    t.code = cli.exitCode();
    // Stdout is read only after the exit, so the JSON document is parsed whole.
    t.json = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    return t;
}

void Report(const char *what, int rows, const Timing &t)
{
    // The search is subtracted from the total; when the marker never appeared, searchMs is -1 and
    // max makes the run the whole total. Example: total 12000, search 2000, 1000 rows gives run
    // 10.0 s and 10 ms per row.
    const qint64 runMs = t.totalMs - std::max<qint64>(0, t.searchMs);
    std::printf("%-14s rows %5d  search %6.1f s  run %7.1f s  per row %5.0f ms  exit %d  %s\n", what, rows,
                t.searchMs / 1000.0, runMs / 1000.0, rows ? double(runMs) / rows : 0.0, t.code,
                qPrintable(t.json.value(QStringLiteral("summary")).toString()));
    // On a non-zero exit the last 400 characters of stderr show why.
    if (t.code != 0)
        std::printf("  %s\n", qPrintable(t.err.right(400)));
    // Flushes so each line appears while the next run is still going.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 1000;
    // A missing lab counts as a skip and exits 0, unlike a lab that fails to come up.
    if (const QString why = rwtest::NetLab::unavailableReason(); !why.isEmpty()) {
        std::printf("bench_lab_batch: skipped, namespace lab unavailable: %s\n", qPrintable(why));
        return 0;
    }
    rwtest::NetLab lab;
    if (!lab.up()) {
        std::fprintf(stderr, "bench_lab_batch: %s\n", qPrintable(lab.error()));
        return 1;
    }
    QTemporaryDir dir;
    const QString plantFile = dir.filePath(QStringLiteral("plant.json"));
    const rw::sim::Plant plant = rw::sim::GeneratePlant(QStringLiteral("big:%1").arg(devices));
    rw::sim::SavePlantFile(plant, plantFile);
    QProcess *sim = lab.startInPlant(rwtest::NetLab::simProgram(), {QStringLiteral("--plant"), plantFile});
    QString log;
    // Waits up to 20 s for the simulator's ready signal; log receives its output for the error
    // message.
    if (!rwtest::NetLab::waitForSimReady(sim, 20000, &log)) {
        std::fprintf(stderr, "simulator did not start: %s\n", qPrintable(log));
        return 1;
    }
    // Both batch runs share this one home directory.
    rwtest::TempHome home;

    QByteArray addresses = "MAC,IP,MASK\n";
    QByteArray macs;
    int n = 0;
    for (const rw::sim::SimDevice &d : plant.devices) {
        const QByteArray mac = rw::sim::MacText(d.mac).toLatin1();
        addresses += mac + ",10.78." + QByteArray::number(n / 250) + "." + QByteArray::number(n % 250 + 1) +
                     ",255.255.0.0\n";
        // The restart list is one MAC per line with no header, in the same order as the address
        // list.
        macs += mac + "\n";
        ++n;
    }
    const auto write = [&](const char *name, const QByteArray &text) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    };
    const QString addressCsv = write("addresses.csv", addresses);
    const QString restartCsv = write("restart.csv", macs);

    std::printf("a batch over a %d-device plant (time-out 4 s, retries 3, no conflict check)\n", devices);
    Report("batch-ip", n,
           RunCli(lab, home.path(),
                  {QStringLiteral("batch-ip"), QStringLiteral("--csv"), addressCsv, QStringLiteral("--no-conflict-check"),
                   QStringLiteral("--json")}));
    // The restart run's retry count comes from RW_BENCH_RETRIES, passed through as text, with "3"
    // when it is unset.
    Report("batch-restart", n,
           RunCli(lab, home.path(),
                  {QStringLiteral("batch-restart"), QStringLiteral("--csv"), restartCsv, QStringLiteral("--json"), QStringLiteral("--retries"), qEnvironmentVariable("RW_BENCH_RETRIES", QStringLiteral("3"))}));
    // Returns 0 whatever the tool's exit codes; failures show only in the printed report.
    return 0;
}
