// 100 000 spoofed I/O reports from one address, as fast as a sender thread
// can write them, against the window of a console bound to loopback, while a
// second address sends a genuine report now and then. Prints what the
// console kept and lost, its memory before and after, and the longest gap of
// a 1 ms timer on the window's thread during the flood (how long the window
// could not answer). A plain program: make bench.
//
//   bench_flood [REPORTS]

#include "app/UMain.h"
#include "bench_memory.h"
#include "common/silent_messages.h"
#include "console/core_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <atomic>
#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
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
