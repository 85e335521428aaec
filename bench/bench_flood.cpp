// 100 000 spoofed I/O reports from one address, as fast as a sender thread
// can write them, against the window of a console bound to loopback, while a
// second address sends a genuine report now and then. Prints what the
// console kept and lost, its memory before and after, and the longest gap of
// a 1 ms timer on the window's thread during the flood (how long the window
// could not answer). A plain program: make bench.
//
//   bench_flood [REPORTS]
//
// With --cli, the same floods against ringwatch-cli monitor processes, one
// after the other, so that two builds (say, an older one and this one) meet
// the same load on the same machine in one run:
//
//   bench_flood --cli PATH [PATH...]
//
// For each program: (1) 20 000 distinct I/O reports of 65 000 bytes from one
// address in about 3 s; (2) 5 000 addresses sending one report each while one
// more floods with distinct reports, starting once the first 4 100 have sent.
// Prints the process's memory before and after each (and its peak), the rows
// it printed, whether every one of the 5 000 kept its row, and what the
// kernel dropped at the console's socket (a full receive buffer: no fault of
// the console's). Everything is sent from 127.x.y.z to 127.0.0.1: loopback
// only.

#include "app/UMain.h"
#include "bench_memory.h"
#include "common/silent_messages.h"
#include "console/core_session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray IoReport(quint32 ip, int input, bool high)
{
    QByteArray d(101, '\0');
    d[0] = char(0x7F);
    d[1] = char(0x30);
    d[2] = char(0x01);
    qToBigEndian(ip, d.data() + 77);
    d[81 + input] = 1;
    d[91 + input] = high ? 1 : 0;
    return d;
}

// Sends from its own thread, so the window's thread only handles.
class Flooder : public QThread
{
public:
    Flooder(quint16 port, int reports) : m_port(port), m_reports(reports) {}
    std::atomic<int> sent{0};
    std::atomic<int> genuine{0};

protected:
    void run() override
    {
        QUdpSocket flood;
        QUdpSocket device;
        flood.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        device.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0);
        const QHostAddress console(QStringLiteral("127.0.0.1"));
        for (int i = 0; i < m_reports; ++i) {
            if (flood.writeDatagram(IoReport(0x0A000000u + quint32(i), i % 10, i % 2 == 0), console, m_port) > 0)
                ++sent;
            if (i % 10000 == 5000 && device.writeDatagram(IoReport(0xC0A80909u, i / 10000 % 10, true), console,
                                                          m_port) > 0)
                ++genuine;
        }
    }

private:
    quint16 m_port;
    int m_reports;
};

// --- against ringwatch-cli monitor processes ---------------------------------

constexpr quint16 kConsolePort = 65534;

// An I/O report of size bytes (240 at least): device address ip, one input
// flagged, and a serial in bytes 200..203 (inside what the console reads) so
// that every report is distinct.
QByteArray SizedIoReport(quint32 ip, int input, quint32 serial, int size)
{
    QByteArray d = IoReport(ip, input, serial % 2 == 0);
    d.resize(std::max(size, 240), '\0');
    qToBigEndian(serial, d.data() + 200);
    for (int i = 512; i < size; i += 97)
        d[i] = char(serial + i); // junk past what is read
    return d;
}

// A UDP socket bound to a loopback address of its own; -1 on failure.
int LoopbackSocket(quint32 source)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(source);
    if ((source >> 24) != 127 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int size = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    return fd;
}

bool SendTo(int fd, const QByteArray &d)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kConsolePort);
    to.sin_addr.s_addr = htonl(0x7F000001);
    return ::sendto(fd, d.constData(), size_t(d.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) ==
           d.size();
}

// One line of /proc/PID/status in KiB (VmRSS, VmHWM); -1 when unknown.
long StatusKiB(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Datagrams the kernel dropped, and those waiting, at 127.0.0.1:65534.
struct SocketCounters
{
    quint64 drops = 0;
    quint64 queued = 0;
};
SocketCounters ConsoleSocket()
{
    SocketCounters c;
    QFile f(QStringLiteral("/proc/net/udp"));
    if (!f.open(QIODevice::ReadOnly))
        return c;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (cols.size() > 12 && (cols.at(1) == "0100007F:FFFE" || cols.at(1) == "00000000:FFFE")) {
            c.queued = cols.at(4).split(':').value(1).toULongLong(nullptr, 16);
            c.drops = cols.at(12).toULongLong();
        }
    }
    return c;
}

// A ringwatch-cli monitor bound to loopback, on a fresh copy of the app home
// next to it; its JSON rows counted by device.
class Monitor
{
public:
    explicit Monitor(const QString &program) : m_program(program)
    {
        const QString sys = QFileInfo(program).absolutePath() + QStringLiteral("/sys");
        QDir().mkpath(m_home.filePath(QStringLiteral("sys")));
        for (const QString &f : QDir(sys).entryList(QDir::Files))
            QFile::copy(sys + QLatin1Char('/') + f, m_home.filePath(QStringLiteral("sys/")) + f);
        m_process.start(program,
                        {QStringLiteral("--home"), m_home.path(), QStringLiteral("--bind"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("monitor"), QStringLiteral("--json"),
                         QStringLiteral("--duration"), QStringLiteral("600")});
        QByteArray err;
        QElapsedTimer waited;
        waited.start();
        m_process.setReadChannel(QProcess::StandardError);
        while (!err.contains("watching") && waited.elapsed() < 60000 &&
               m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            err += m_process.readAllStandardError();
        }
        m_process.setReadChannel(QProcess::StandardOutput);
        m_ready = err.contains("watching");
        if (!m_ready)
            std::fprintf(stderr, "bench_flood: %s did not start watching: %s\n", qPrintable(program),
                         err.constData());
    }
    ~Monitor()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool ready() const { return m_ready; }
    qint64 pid() const { return m_process.processId(); }

    // Reads what it prints while the load runs on another thread: a pipe
    // nobody reads would stop the console at its next row.
    void readWhile(const std::atomic<bool> &running)
    {
        while (running) {
            if (m_process.waitForReadyRead(50))
                take();
        }
        take();
    }
    // Reads what it printed until the socket is drained and nothing came
    // for quietMs (the console's notices come a second after the losses).
    void settle(int quietMs = 2500)
    {
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < quietMs) {
            if (m_process.waitForReadyRead(200)) {
                take();
                quiet.restart();
            }
            if (ConsoleSocket().queued > 0)
                quiet.restart();
        }
        take();
    }
    int rowsOf(const QString &device) const { return m_rows.value(device); }
    int rows() const { return m_total; }

private:
    void take()
    {
        m_pending += m_process.readAllStandardOutput();
        m_process.readAllStandardError();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            const qsizetype at = line.indexOf("\"Device\": \"");
            if (at < 0)
                continue;
            const qsizetype from = at + 11;
            const QString device = QString::fromUtf8(line.mid(from, line.indexOf('"', from) - from));
            ++m_rows[device];
            ++m_total;
        }
    }

    QString m_program;
    QTemporaryDir m_home;
    QProcess m_process;
    bool m_ready = false;
    QByteArray m_pending;
    QHash<QString, int> m_rows;
    int m_total = 0;
};

void PrintMemory(const char *what, long before, long after, long peak)
{
    std::printf(
        "  %s: RSS before %ld KiB, after %ld KiB (%+.1f MiB), peak %ld KiB (%+.1f MiB); goal under 30 MiB\n",
        what, before, after, (after - before) / 1024.0, peak, (peak - before) / 1024.0);
}

// (1) 20 000 distinct 65 000-byte I/O reports from one address in about 3 s.
void BigReports(const QString &program)
{
    Monitor m(program);
    if (!m.ready())
        return;
    const long before = StatusKiB(m.pid(), "VmRSS");
    const quint64 dropsBefore = ConsoleSocket().drops;
    std::atomic<bool> sending{true};
    int sent = 0;
    double sendS = 0;
    std::thread sender([&] {
        const int fd = LoopbackSocket(0x7F000002);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20000; ++i) {
            // 150 us apart: 20 000 in about 3 s.
            std::this_thread::sleep_until(start + std::chrono::microseconds(150 * i));
            sent += SendTo(fd, SizedIoReport(0x0A090909, i % 10, quint32(i), 65000));
        }
        ::close(fd);
        sendS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sending = false;
    });
    m.readWhile(sending);
    sender.join();
    m.settle();
    const long after = StatusKiB(m.pid(), "VmRSS");
    const long peak = StatusKiB(m.pid(), "VmHWM");
    std::printf(
        "  (1) 20000 distinct 65000-byte reports from one address: %d sent in %.1f s, %llu dropped by the "
        "kernel; %d rows printed\n",
        sent, sendS, static_cast<unsigned long long>(ConsoleSocket().drops - dropsBefore), m.rows());
    PrintMemory("(1)", before, after, peak);
}

// (2) 5 000 addresses with one report each, one more flooding from the 4 100th on.
void ManySendersOneFlood(const QString &program)
{
    Monitor m(program);
    if (!m.ready())
        return;
    const long before = StatusKiB(m.pid(), "VmRSS");
    const quint64 dropsBefore = ConsoleSocket().drops;
    constexpr int kSenders = 5000;
    constexpr int kFloodFrom = 4100;
    std::atomic<bool> flooding{false};
    std::atomic<bool> done{false};
    std::atomic<int> floodSent{0};
    std::thread flood([&] {
        while (!flooding && !done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int fd = LoopbackSocket(0x7F000002);
        const auto start = std::chrono::steady_clock::now();
        for (quint32 i = 0; !done; ++i) {
            // 20 000 a second: what a console takes without the kernel dropping.
            std::this_thread::sleep_until(start + std::chrono::microseconds(50 * i));
            floodSent += SendTo(fd, SizedIoReport(0x0A090909, int(i % 10), i, 240));
        }
        ::close(fd);
    });
    int genuineSent = 0;
    std::atomic<bool> sending{true};
    std::thread senders([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < kSenders; ++s) {
            if (s == kFloodFrom)
                flooding = true;
            // One address each (127.1.x.y) and a report naming 10.100.x.y, 1 ms apart.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(s));
            const int fd = LoopbackSocket(0x7F010000u + quint32(s / 250) * 256 + quint32(s % 250 + 1));
            genuineSent += fd >= 0 && SendTo(fd, SizedIoReport(0x0A640000u + quint32(s), 1, quint32(s), 240));
            if (fd >= 0)
                ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the flood goes on a while
        done = true;
        sending = false;
    });
    m.readWhile(sending);
    senders.join();
    flood.join();
    m.settle();
    const long after = StatusKiB(m.pid(), "VmRSS");
    const long peak = StatusKiB(m.pid(), "VmHWM");
    int kept = 0;
    for (int s = 0; s < kSenders; ++s)
        kept += m.rowsOf(QStringLiteral("10.100.%1.%2").arg(s / 256).arg(s % 256)) == 1;
    const int keptFromFrom = [&] {
        int n = 0;
        for (int s = kFloodFrom; s < kSenders; ++s)
            n += m.rowsOf(QStringLiteral("10.100.%1.%2").arg(s / 256).arg(s % 256)) == 1;
        return n;
    }();
    std::printf(
        "  (2) %d addresses with one report each (%d sent), one flooding (%d reports) from the %dth on; "
        "%llu dropped by the kernel\n",
        kSenders, genuineSent, floodSent.load(), kFloodFrom,
        static_cast<unsigned long long>(ConsoleSocket().drops - dropsBefore));
    std::printf(
        "      rows kept: %d of %d well-behaved senders (%d of the %d sending during the flood), %d flood "
        "rows; %s\n",
        kept, kSenders, keptFromFrom, kSenders - kFloodFrom, m.rowsOf(QStringLiteral("10.9.9.9")),
        kept == kSenders ? "every well-behaved sender's row kept" : "ROWS OF WELL-BEHAVED SENDERS LOST");
    PrintMemory("(2)", before, after, peak);
}

int RunAgainstPrograms(const QStringList &programs)
{
    for (const QString &program : programs) {
        if (!QFileInfo(program).isExecutable()) {
            std::fprintf(stderr, "bench_flood: no program %s\n", qPrintable(program));
            return 1;
        }
        std::printf("%s\n", qPrintable(QFileInfo(program).absoluteFilePath()));
        BigReports(program);
        ManySendersOneFlood(program);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--cli") == 0) {
        QCoreApplication app(argc, argv);
        return RunAgainstPrograms(QCoreApplication::arguments().mid(2));
    }
    QApplication app(argc, argv);
    const int reports = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("sys")));
    rw::SilentMessages messages;
    rw::SystemClock clock;
    rw::CoreSession session({rw::AppHome(home.path()), QStringLiteral("127.0.0.1")}, messages, clock);
    session.endpoint.setListenPort(0);
    session.endpoint.OpenEndpoint(QStringLiteral("127.0.0.1"));
    rw::MainWindowOptions options;
    options.readCaption = [] { return std::make_pair(QStringLiteral("bench"), QStringLiteral("bench")); };
    rw::TFrmMain window(session, options);
    window.resize(1400, 900);
    window.show();
    QApplication::processEvents();
    const long rssBefore = CurrentRssKiB();

    QElapsedTimer beat;
    double maxGap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        maxGap = std::max(maxGap, beat.nsecsElapsed() / 1e6);
        beat.restart();
    });
    beat.start();
    heartbeat.start();

    Flooder flooder(session.endpoint.localPort(), reports);
    QElapsedTimer total;
    total.start();
    flooder.start();
    while (!flooder.isFinished())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double sendMs = total.nsecsElapsed() / 1e6;
    // Let the console take the rest, and the second in which losses are said.
    QElapsedTimer tail;
    tail.start();
    while (tail.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    heartbeat.stop();
    const long rssAfter = CurrentRssKiB();

    int genuineRows = 0;
    int notices = 0;
    for (const rw::TAlarmMessage &row : session.alarms.rows()) {
        genuineRows += row.Device == QLatin1String("192.168.9.9");
        notices += row.MsgType == QStringLiteral("告警被丢弃");
    }
    const quint64 handled = quint64(session.alarms.count() - notices - genuineRows) + session.intake.lostRows();
    std::printf("flood of %d reports sent in %.0f ms (%d written, %d genuine reports)\n", reports, sendMs,
                flooder.sent.load(), flooder.genuine.load());
    std::printf("handled %llu flood rows: kept %d, lost to the budget %llu; %llu not read (socket or inbox full)\n",
                static_cast<unsigned long long>(handled), session.alarms.count() - notices - genuineRows,
                static_cast<unsigned long long>(session.intake.lostRows()),
                static_cast<unsigned long long>(quint64(flooder.sent.load()) - handled));
    std::printf("genuine rows %d of %d, notice rows %d\n", genuineRows, flooder.genuine.load(), notices);
    std::printf("endpoint: receive buffer %d bytes, %llu datagrams dropped with the inbox full\n",
                session.endpoint.receiveBufferSize(),
                static_cast<unsigned long long>(session.endpoint.droppedDatagrams()));
    std::printf("RSS before %ld KiB, after %ld KiB: %+.1f MiB (goal under 30)\n", rssBefore, rssAfter,
                (rssAfter - rssBefore) / 1024.0);
    std::printf("longest event-loop stall %.1f ms (goal under 200)\n", maxGap);
    return 0;
}
