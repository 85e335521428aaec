// The diagram build sequence after a search (connector lines, ring and line
// analysis, layout, moving the shapes) for plants of 5 000, 20 000 and 50 000
// devices in rings of 10 to 20 with coupled ring pairs; time and peak memory
// of each size in its own process, next to Graphviz neato laying out the same
// graph (skipped when neato is not installed).
//
//   bench_topology            all sizes, one child process each
//   bench_topology N          one size, in this process

#include "common/silent_messages.h"
#include "console/core_session.h"
#include "plant_builder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

// Returns ru_maxrss from getrusage, the largest resident set seen so far, so a later call never
// reports less than an earlier one; the zeroed struct makes a failed call read as 0.
long peakRssKiB(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss;
}

// Rings of 10 to 20 devices; every two neighbouring rings are coupled by two
// coupling links; whatever is left over stands alone.
rwtest::PlantBuilder makePlant(int devices)
{
    rwtest::PlantBuilder plant;
    // A fixed seed makes every run, and every child process, build the same plant; each step is a
    // linear congruential update that returns bits 16 to 30, a value from 0 to 32767.
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    QList<QList<int>> rings;
    int rid = 1;
    while (devices - plant.count() >= 10) {
        // The ring size is 10 plus a draw mod 11, so 10 to 20, capped at the devices left. Since
        // the loop only runs with at least 10 left, every ring has 10 or more devices. With 13
        // left and a draw of 18, the ring takes 13; with a draw of 12, 1 device is left over.
        const int size = std::min(10 + int(next() % 11), devices - plant.count());
        rings << plant.ring(size, rid++);
    }
    // Fewer than ten devices remain here, and each becomes a standalone device.
    while (plant.count() < devices)
        plant.device();
    // Rings are paired 0 with 1, 2 with 3 and so on, and an odd last ring stays uncoupled. Both
    // links of a pair share the id 10000 plus i and join the second and third members of each
    // ring, which exist because rings have at least ten devices.
    for (int i = 0; i + 1 < rings.size(); i += 2) {
        const int cid = 10000 + i;
        plant.couple(rings[i][1], rings[i + 1][1], cid);
        plant.couple(rings[i][2], rings[i + 1][2], cid);
    }
    return plant;
}

// Restarts the timer after reading it, so successive calls time successive stages back to back.
double ms(QElapsedTimer &t)
{
    const double v = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    return v;
}

// Lays the DOT file out with neato; its wall time and its own peak memory.
void runNeato(const QString &neato, const QString &dot, const QString &out, double &msOut, long &kibOut,
              QString &note)
{
    // The byte arrays keep the argument texts alive through posix_spawn, and argv ends with a null
    // pointer as exec requires.
    const QByteArray exe = neato.toLocal8Bit();
    const QByteArray a1("-Tplain"), a2("-o"), a3 = out.toLocal8Bit(), a4 = dot.toLocal8Bit();
    char *argv[] = {const_cast<char *>(exe.data()), const_cast<char *>(a1.data()),
                    const_cast<char *>(a2.data()),  const_cast<char *>(a3.data()),
                    const_cast<char *>(a4.data()),  nullptr};
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the full path from findExecutable is needed. On failure
    // msOut and kibOut keep the caller's values.
    if (posix_spawn(&pid, exe.constData(), nullptr, nullptr, argv, environ) != 0) {
        note = QStringLiteral("neato could not be started");
        return;
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the child's own resource usage, so ru_maxrss below is neato's peak rather than
    // this process's.
    if (wait4(pid, &status, 0, &usage) != pid) {
        note = QStringLiteral("neato could not be waited for");
        return;
    }
    msOut = double(t.nsecsElapsed()) / 1e6;
    kibOut = usage.ru_maxrss;
    // A nonzero exit still leaves the time and memory figures set; only the note marks it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        note = QStringLiteral("neato failed");
}

int runOne(int devices, const QString &dotFile)
{
    const rwtest::PlantBuilder plant = makePlant(devices);
    rw::SilentMessages messages;
    rw::SystemClock clock;
    // The session uses the app home fixed at build time, where the shape library is expected.
    rw::CoreSession session({rw::AppHome(QStringLiteral(RW_BENCH_APP_HOME)), QString()}, messages, clock);
    rw::DeviceRegistry &registry = session.registry;
    rw::DiagramDocument &doc = session.diagram;
    plant.addTo(registry);
    // Any shown message or a short device count means drawing cannot go ahead, so the run stops
    // before timing.
    if (messages.shown || registry.DeviceCount() != devices) {
        std::fprintf(stderr, "bench_topology: devices not added (shape library missing?)\n");
        return 1;
    }
    // Taken after the registry is filled and before any drawing, as the baseline column.
    const long rssRegistry = peakRssKiB();

    QElapsedTimer t;
    t.start();
    // Each stage is followed by ms(t), which restarts the timer, so the five figures add up to
    // totalMs.
    session.shapes.DrawDevices();
    const double shapesMs = ms(t);
    rw::LinkBuilder links(doc, registry);
    links.BuildLinkLines();
    const double linesMs = ms(t);

    rw::TopologyArranger &arranger = session.builder.arranger();
    // Only devices that have a shape on the diagram are analysed.
    const QStringList keys = rw::TopologyArranger::DevicesOnDiagram(registry.deviceKeys(), doc);
    const bool ok = arranger.analysis().AnalyseTopology(keys);
    const double analysisMs = ms(t);
    arranger.layout().LayoutTopology();
    const double layoutMs = ms(t);
    arranger.layout().ApplyLayout();
    const double applyMs = ms(t);
    const long rssBuilt = peakRssKiB();
    const double totalMs = shapesMs + linesMs + analysisMs + layoutMs + applyMs;

    // isLinkLine adds 1 for each connector line among the diagram's shapes.
    int lineCount = 0;
    for (int i = 0; i < doc.shapeCount(); ++i)
        lineCount += doc.shapeAt(i)->isLinkLine();
    const rw::TopologyState &st = arranger.state();

    // The same graph for neato: devices and connector lines.
    if (!dotFile.isEmpty()) {
        QFile f(dotFile);
        if (f.open(QIODevice::WriteOnly)) {
            QTextStream out(&f);
            // Every node is a fixed box with an empty label, so neato lays out boxes of one size
            // much like the diagram's shapes.
            out << "graph plant {\n  node [shape=box label=\"\" width=0.84 height=0.49 fixedsize=true];\n";
            for (int i = 0; i < doc.shapeCount(); ++i) {
                const rw::TMyShape *s = doc.shapeAt(i);
                // Group shapes become nodes and link lines become edges between their end shapes'
                // names; any other shape is left out.
                if (s->isGroup())
                    out << "  " << s->name() << ";\n";
                else if (const rw::TMyLinkLine *l = s->asLinkLine())
                    out << "  " << l->fromShape()->name() << " -- " << l->toShape()->name() << ";\n";
            }
            out << "}\n";
        }
    }

    // One line of space-separated key=value pairs, which the parent process finds by its RESULT
    // prefix and parses.
    std::printf("RESULT devices=%d lines=%d rings=%d coupling=%d linesq=%d singles=%d ok=%d "
                "shapes_ms=%.1f links_ms=%.1f analysis_ms=%.1f layout_ms=%.1f apply_ms=%.1f total_ms=%.1f "
                "rss_registry_kib=%ld rss_built_kib=%ld\n",
                devices, lineCount, st.rings.Count(), st.couplingLines.Count(), st.lines.Count(),
                int(st.singlePoints.size()), ok ? 1 : 0, shapesMs, linesMs, analysisMs, layoutMs, applyMs, totalMs,
                rssRegistry, rssBuilt);
    // A failed analysis makes the exit status 1, which the parent reports as a failed size.
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // With arguments, one size runs in this process; atoi turns a non-number into 0 devices.
    if (argc > 1)
        return runOne(std::atoi(argv[1]), argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());

    // neato runs from this small process, one child at a time, so that its
    // own peak memory is what wait4 reports (a child forked from the big
    // benchmark process would inherit that process's figure).
    const QString neato = QStandardPaths::findExecutable(QStringLiteral("neato"));
    if (neato.isEmpty())
        std::printf("neato not installed (apt-get install graphviz): the comparison is skipped\n");
    // Holds the DOT files and neato's output and is removed when main returns.
    QTemporaryDir dir;

    std::printf("%7s %6s %5s %9s %8s %9s %8s %8s %9s %10s %10s %11s %8s\n", "devices", "lines", "rings",
                "shapes ms", "links ms", "analys ms", "layout ms", "apply ms", "total ms", "peak MiB", "neato ms",
                "neato MiB", "us/neato");
    int rc = 0;
    // RW_BENCH_SIZES replaces the defaults, so "1000,,3000" gives 1000 and 3000 because empty
    // parts are skipped.
    QList<int> sizes{5000, 20000, 50000};
    if (const QString only = qEnvironmentVariable("RW_BENCH_SIZES"); !only.isEmpty()) {
        sizes.clear();
        for (const QString &n : only.split(QLatin1Char(','), Qt::SkipEmptyParts))
            sizes << n.toInt();
    }
    for (int n : std::as_const(sizes)) {
        QProcess child;
        const QString dot = dir.filePath(QStringLiteral("plant%1.dot").arg(n));
        // The child is this same program given the size and a DOT path, so each size's peak memory
        // is measured in a fresh process; the wait has no timeout.
        child.start(QCoreApplication::applicationFilePath(), {QString::number(n), dot});
        child.waitForFinished(-1);
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        // Other output may come before the RESULT line, so it is searched for rather than assumed
        // first.
        const qsizetype at = out.indexOf(QLatin1String("RESULT "));
        if (child.exitCode() != 0 || at < 0) {
            std::printf("%7d failed: %s\n", n,
                        qPrintable(out + QString::fromLocal8Bit(child.readAllStandardError())));
            rc = 1;
            continue;
        }
        QHash<QString, QString> v;
        // at plus 7 skips "RESULT ". section(1) keeps everything after the first '=', so a value
        // may itself contain '='.
        const QString line = out.mid(at + 7).section(QLatin1Char('\n'), 0, 0);
        for (const QString &kv : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            v.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        const double total = v["total_ms"].toDouble();
        // -1 marks "not measured": it prints as -1.0, and the ratio column then shows "-".
        double neatoMs = -1;
        long neatoKiB = -1;
        QString note;
        if (!neato.isEmpty())
            runNeato(neato, dot, dir.filePath(QStringLiteral("out.txt")), neatoMs, neatoKiB, note);
        std::printf("%7d %6s %5s %9s %8s %9s %8s %8s %9s %10.1f %10s %11.1f %8s\n", n, qPrintable(v["lines"]),
                    qPrintable(v["rings"]), qPrintable(v["shapes_ms"]), qPrintable(v["links_ms"]),
                    qPrintable(v["analysis_ms"]),
                    qPrintable(v["layout_ms"]), qPrintable(v["apply_ms"]), qPrintable(v["total_ms"]),
                    v["rss_built_kib"].toDouble() / 1024, qPrintable(QString::number(neatoMs, 'f', 1)),
                    double(neatoKiB) / 1024,
                    neatoMs > 0 && total > 0 ? qPrintable(QString::number(total / neatoMs, 'f', 2)) : "-");
        if (!note.isEmpty())
            std::printf("        %s\n", qPrintable(note));
    }
    // The figure in brackets is this parent process's own peak, the size neato was launched from.
    std::printf("(peak MiB: the whole process after the build, registry included; neato MiB: neato's own "
                "peak, launched from a %.1f MiB process; us/neato: our time over neato's)\n",
                double(peakRssKiB()) / 1024);
    return rc;
}
