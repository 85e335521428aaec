// A search of a big plant, as a new user runs it: `ringwatch-cli search
// --type 00 --json` in the PC namespace of the lab, the simulator answering
// without a rate limit in the plant namespace. For each plant size it reports
// the command's wall time, how long it worked beyond an empty search of the
// same lab (the sweep and the 1.8 s wait are the same for both), its peak
// memory over the empty search's, and the devices it printed; next to it a
// bare recvmmsg loop that sends the same four search frames once and drains
// the answers, as the machine's own limit.
//
//   bench_lab_search_burst [devices ...]     (root; default 20000 50000 100000)
//
// RW_BENCH_CLI=path runs another ringwatch-cli (an older build, for a before
// and after in one run); RW_BENCH_RUNS=n takes the median of n runs (3).

#include "protocol/frames.h"
#include "support/netlab.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Measures how long a ringwatch-cli search takes against simulated plants of several sizes, and
// sets it beside a bare receive loop. For each size, main brings up a new namespace lab, starts
// the simulator in the plant namespace, and re-runs this same executable with --drain in the PC
// namespace. It then spawns the CLI search several times through spawnAndWait and keeps the median
// run by wall time. A first search in a lab with no simulator gives the fixed part that is
// subtracted from every size. The drain child reports only through one text line in a file, so
// drain's printf format and drainInLab's sscanf pattern must stay in step; environ is handed to
// every child, so RW_BENCH_* and the rest of the environment reach them.
extern char **environ;

namespace {

// Both the CLI (through --bind) and the drain socket bind this address inside the lab's PC
// namespace.
constexpr const char *kPcAddress = "10.77.0.1";

// spawnAndWait returns this untouched when the spawn fails, so wallMs, peakKiB and exitCode then
// stay -1.
struct Run
{
    // Taken from just before posix_spawnp to after wait4, so it includes process start-up and the
    // ip netns exec step.
    double wallMs = -1;
    // The ru_maxrss that wait4 reports for the spawned process, in kilobytes on Linux.
    long peakKiB = -1;
    // Filled by searchOnce from the output file, not by spawnAndWait.
    int devices = -1;
    // Stays -1 when the child was ended by a signal rather than by exit.
    int exitCode = -1;
};

// Runs argv with stdout into outFile; wall time and the child's own peak RSS.
Run spawnAndWait(const QStringList &args, const QString &outFile)
{
    Run r;
    // argv points into these arrays' data, so bytes must outlive posix_spawnp; argv is built only
    // after bytes is complete.
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    // posix_spawnp needs the argument vector terminated by a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = outFile.toLocal8Bit();
    // Descriptor 1 of the child is opened on outFile with truncation, so each run's output
    // replaces the one before it.
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child's stderr is discarded so its messages do not mix into the printed table.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    // argv[0] is looked up on PATH; if the spawn fails, r is returned with all its -1 fields.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // Blocks until that one child ends and fills usage with its resource figures.
    wait4(pid, &status, 0, &usage);
    r.wallMs = double(t.nsecsElapsed()) / 1e6;
    r.peakKiB = usage.ru_maxrss;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Counts the literal text {"key":  followed by a space, one per device object in the CLI's JSON;
// output written with other spacing would count 0. Returns -1 when the file cannot be opened.
int countDevices(const QString &jsonFile)
{
    QFile f(jsonFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return int(f.readAll().count("{\"key\": "));
}

// Takes the run with the middle wall time (for 4 runs, index 2 after sorting), so its exit code
// and device count come from that run alone, but reports the highest peak memory of all runs. runs
// must not be empty; main makes at least one.
Run median(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.wallMs < b.wallMs; });
    Run m = runs[runs.size() / 2];
    long peak = 0;
    for (const Run &r : runs)
        peak = std::max(peak, r.peakKiB);
    m.peakKiB = peak; // the highest of the runs
    return m;
}

// Runs the CLI inside the PC namespace through ip netns exec with the shared home and the PC
// address, then counts the devices in what it wrote. The same out file serves every run.
Run searchOnce(const rwtest::NetLab &lab, const QString &cli, const QString &home, const QString &out)
{
    Run r = spawnAndWait({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), lab.pcNamespace(),
                          cli, QStringLiteral("--home"), home, QStringLiteral("--bind"), QLatin1String(kPcAddress),
                          QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("00"),
                          QStringLiteral("--json")},
                         out);
    // Read only after wait4 returned, so the child has finished writing the file.
    r.devices = countDevices(out);
    return r;
}

// --- the bare drain, run in the PC namespace ----------------------------------

int drain(int expected)
{
    // Child mode (--drain N): sends each search frame once by broadcast, receives until the socket
    // stays quiet for a second, and prints one DRAIN line with datagrams, distinct device keys and
    // the span between the first and last batch.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Linux caps the requested size at net.core.rmem_max; a smaller buffer drops answers during
    // the burst.
    const int buffer = 4 * 1024 * 1024; // what the console asks for
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(65534);
    ::inet_pton(AF_INET, kPcAddress, &local.sin_addr);
    // A failed bind returns 1 with no DRAIN line, so drainInLab then reports all zeros.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        std::perror("bind");
        return 1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(65533);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    // One frame per type and per entry of rw::kFrameLengths, each sent once with no repeat.
    for (const char *type : {"11", "12"})
        for (const rw::FrameLength length : rw::kFrameLengths) {
            const QByteArray frame = rw::BuildSearchFrame(length, QString::fromLatin1(type));
            ::sendto(fd, frame.constData(), size_t(frame.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        }

    // Up to 256 datagrams per recvmmsg call, each into its own 2048-byte slot of one buffer; a
    // longer datagram is cut to 2048 bytes.
    constexpr int kBatch = 256;
    constexpr int kSize = 2048;
    std::vector<char> buffers(std::size_t(kBatch) * kSize);
    mmsghdr msgs[kBatch];
    iovec iovs[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        iovs[i] = {buffers.data() + std::size_t(i) * kSize, kSize};
        // Zeroed headers leave msg_name null, so the sender's address is not stored.
        msgs[i] = {};
        msgs[i].msg_hdr.msg_iov = &iovs[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    timeval quiet{1, 0}; // one second without a datagram ends the drain
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
    QSet<quint64> macs;
    qint64 datagrams = 0;
    QElapsedTimer t;
    qint64 firstNs = -1;
    qint64 lastNs = 0;
    t.start();
    for (;;) {
        // MSG_WAITFORONE blocks only until the first datagram, then returns what is already
        // queued; once the one-second timeout passes with nothing, the call returns -1 and the
        // loop ends.
        const int n = ::recvmmsg(fd, msgs, kBatch, MSG_WAITFORONE, nullptr);
        if (n <= 0)
            break;
        // Times are taken per batch after the call returns, so the span runs from the first to the
        // last batch, not per datagram.
        const qint64 now = t.nsecsElapsed();
        if (firstNs < 0)
            firstNs = now;
        lastNs = now;
        for (int i = 0; i < n; ++i) {
            const auto *b = reinterpret_cast<const unsigned char *>(iovs[i].iov_base);
            // Only datagrams of at least 78 bytes that start with these three bytes count as
            // answers; bytes 72 to 77 are folded big-endian into one integer, so a device that
            // answers several frames is counted once.
            if (msgs[i].msg_len >= 78 && b[0] == 0x7F && b[1] == 0x10 && b[2] == 0x04) {
                quint64 mac = 0;
                for (int k = 72; k < 78; ++k)
                    mac = (mac << 8) | b[k];
                macs.insert(mac);
            }
        }
        // Every datagram received is counted, whether it matched or not.
        datagrams += n;
    }
    // 0 when nothing arrived, and also when everything came in one batch, which makes main print a
    // rate of 0.
    const double seconds = firstNs < 0 ? 0 : double(lastNs - firstNs) / 1e9;
    // drainInLab parses this exact layout, with %*d skipping expected.
    std::printf("DRAIN datagrams=%lld devices=%lld expected=%d seconds=%.3f\n", static_cast<long long>(datagrams),
                static_cast<long long>(macs.size()), expected, seconds);
    return 0;
}

// Numbers parsed back from the drain child's line; they stay zero when the line is missing or does
// not parse.
struct Drained
{
    long long datagrams = 0;
    long long devices = 0;
    double seconds = 0;
};

// Re-runs this executable inside the PC namespace with --drain, the output file being the only way
// back. The spawn result is ignored, so a failed child shows up only as zero fields.
Drained drainInLab(const rwtest::NetLab &lab, int expected, const QString &outFile)
{
    spawnAndWait({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), lab.pcNamespace(),
                  QCoreApplication::applicationFilePath(), QStringLiteral("--drain"), QString::number(expected)},
                 outFile);
    Drained d;
    QFile f(outFile);
    if (!f.open(QIODevice::ReadOnly))
        return d;
    const QByteArray line = f.readAll();
    // sscanf stops at the first mismatch, leaving the fields after it at zero.
    std::sscanf(line.constData(), "DRAIN datagrams=%lld devices=%lld expected=%*d seconds=%lf", &d.datagrams,
                &d.devices, &d.seconds);
    return d;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Needs argc > 2, so a bare --drain falls through and atoi turns it into a plant size of 0.
    if (argc > 2 && QByteArray(argv[1]) == "--drain")
        return drain(std::atoi(argv[2]));

    QList<int> sizes;
    // atoi gives 0 for an argument that is not a number.
    for (int i = 1; i < argc; ++i)
        sizes << std::atoi(argv[i]);
    if (sizes.isEmpty())
        sizes = {20000, 50000, 100000};
    const QString cli = qEnvironmentVariable("RW_BENCH_CLI", QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli"));
    // qEnvironmentVariableIntValue returns 0 when the variable is unset or not a number, which
    // selects 3; a negative value such as -2 is raised to 1 by std::max.
    const int runs = std::max(1, qEnvironmentVariableIntValue("RW_BENCH_RUNS") ? qEnvironmentVariableIntValue("RW_BENCH_RUNS") : 3);

    if (const QString why = rwtest::NetLab::unavailableReason(); !why.isEmpty()) {
        std::fprintf(stderr, "bench_lab_search_burst: no namespace lab here: %s\n", qPrintable(why));
        return 1;
    }
    // One home serves every run, so every search reads the same settings.
    rwtest::TempHome home;
    {
        // The search accepts as many devices as the largest plant has.
        QFile settings(home.sysFile(QStringLiteral("System.dt")));
        // The appended section sets the limit to the largest size, e.g. sizes 20000 50000 give
        // SearchMaxDevices=50000.
        if (!settings.open(QIODevice::Append)) {
            std::fprintf(stderr, "bench_lab_search_burst: cannot write the settings\n");
            return 1;
        }
        settings.write(QByteArray("\r\n[Limits]\r\nSearchMaxDevices=") +
                       QByteArray::number(*std::max_element(sizes.begin(), sizes.end())) + "\r\n");
    }
    QTemporaryDir scratch;
    const QString out = scratch.filePath(QStringLiteral("out.json"));

    std::printf("ringwatch-cli: %s; median of %d runs\n", qPrintable(cli), runs);
    std::printf("%8s %9s %9s %11s %10s %9s %9s %10s %10s %9s\n", "devices", "found", "wall ms", "beyond ms",
                "dev/s", "peak MiB", "KiB/dev", "drain dgr", "drain s", "drain/s");

    // The empty search: the fixed part of every search.
    Run empty;
    {
        // A lab with no simulator started, so nothing answers; the block ends this lab's lifetime
        // before the first sized lab is made.
        rwtest::NetLab lab;
        if (!lab.up()) {
            std::fprintf(stderr, "bench_lab_search_burst: %s\n", qPrintable(lab.error()));
            return 1;
        }
        std::vector<Run> r;
        for (int i = 0; i < runs; ++i)
            r.push_back(searchOnce(lab, cli, home.path(), out));
        empty = median(r);
        std::printf("%8d %9d %9.0f %11s %10s %9.1f %9s %10s %10s %9s\n", 0, empty.devices, empty.wallMs, "-", "-",
                    double(empty.peakKiB) / 1024, "-", "-", "-", "-");
    }

    // Becomes 1 when any size's median run exited non-zero; setup failures return 1 at once
    // instead.
    int rc = 0;
    for (const int n : std::as_const(sizes)) {
        rwtest::NetLab lab;
        if (!lab.up()) {
            std::fprintf(stderr, "bench_lab_search_burst: %s\n", qPrintable(lab.error()));
            return 1;
        }
        // waitForSimReady allows the simulator 60000 ms to be ready and puts its output in log for
        // the error message.
        QProcess *sim = lab.startInPlant(rwtest::NetLab::simProgram(),
                                         {QStringLiteral("--gen"), QStringLiteral("big:%1").arg(n),
                                          QStringLiteral("--rate"), QStringLiteral("0"), QStringLiteral("--burst"),
                                          QStringLiteral("100000"), QStringLiteral("--http-port"), QStringLiteral("0"),
                                          QStringLiteral("--no-stdin")});
        QString log;
        if (!rwtest::NetLab::waitForSimReady(sim, 60000, &log)) {
            std::fprintf(stderr, "bench_lab_search_burst: the simulator did not start: %s\n", qPrintable(log));
            return 1;
        }
        // The drain runs first, against the same simulator the searches then use.
        const Drained d = drainInLab(lab, n, scratch.filePath(QStringLiteral("drain.txt")));
        std::vector<Run> r;
        for (int i = 0; i < runs; ++i)
            r.push_back(searchOnce(lab, cli, home.path(), out));
        const Run m = median(r);
        // E.g. median 2500 ms and empty 1900 ms give 600 ms beyond; 20000 devices over 0.6 s print
        // as about 33333 dev/s.
        const double beyond = m.wallMs - empty.wallMs;
        // E.g. a peak of 200000 KiB against an empty peak of 50000 KiB, with 20000 devices, gives
        // 7.50 KiB per device.
        const double extraKiB = double(m.peakKiB - empty.peakKiB);
        std::printf("%8d %9d %9.0f %11.0f %10.0f %9.1f %9.2f %10lld %10.3f %9.0f\n", n, m.devices, m.wallMs, beyond,
                    beyond > 0 ? m.devices / (beyond / 1000.0) : 0.0, double(m.peakKiB) / 1024,
                    m.devices > 0 ? extraKiB / m.devices : 0.0, d.datagrams, d.seconds,
                    d.seconds > 0 ? double(d.datagrams) / d.seconds : 0.0);
        if (m.exitCode != 0)
            rc = 1;
    }
    std::printf("(beyond ms: wall time over the empty search's; dev/s: devices found over that time; KiB/dev: peak "
                "RSS over the empty search's, per device; drain: a bare recvmmsg loop's datagrams, the time from "
                "its first to its last, and the rate)\n");
    return rc;
}
