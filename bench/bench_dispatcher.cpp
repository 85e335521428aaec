// Announcements dispatched per second, in process: N distinct 244-byte
// announcements go through ReplyDispatcher::UDPUDPRead into an empty
// registry (decode + AddDevice), then the same N again (decode + FindDevice,
// dropped as repeats, what the second frame of each pair costs), then port
// reports into the alarm list. A plain program: make bench.

#include "common/silent_messages.h"
#include "console/core_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtEndian>
#include <array>
#include <cstdio>
#include <vector>

namespace {

using namespace rw;

// A switch announcement with one ring entry, as a device sends it.
QByteArray announcement(int i, int count)
{
    QByteArray a(244, '\0');
    const auto put = [&a](int at, const auto &bytes) {
        for (int b : bytes)
            a[at++] = char(b);
    };
    const auto mac = [](int n) {
        return std::array<int, 6>{0x00, 0x1E, 0xC0, (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF};
    };
    put(0, std::array{0x7F, 0x10, 0x04, 0x00, 0xF4, 0x11});
    put(71, std::array{0x13});
    put(72, mac(i));
    put(78, std::array{10, (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF, 255, 0, 0, 0, 10, 0, 0, 1});
    const QByteArray name = QByteArray("SW-") + QByteArray::number(i);
    a.replace(90, name.size(), name);
    put(132, std::array{1});
    put(133, std::array{1, 1, 1, 0});
    put(137, mac((i + count - 1) % count));
    put(143, std::array{2, 0});
    put(145, mac((i + 1) % count));
    return a;
}

struct World
{
    rw::SilentMessages messages;
    SystemClock clock;
    CoreSession session{{AppHome(QStringLiteral(RW_BENCH_APP_HOME)), QString()}, messages, clock};
    Console &console = session.console;
    DeviceRegistry &registry = session.registry;
    ReplyDispatcher &dispatcher = session.dispatcher;
};

double perSecond(int n, qint64 ns)
{
    return ns > 0 ? double(n) * 1e9 / double(ns) : 0.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const int n : {500, 2000, 5000}) {
        std::vector<QByteArray> datagrams;
        datagrams.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i)
            datagrams.push_back(announcement(i, n));

        World w;
        w.console.operation->start(PendingOp::Search);
        QElapsedTimer t;
        t.start();
        for (const QByteArray &d : datagrams)
            w.dispatcher.UDPUDPRead(d);
        const qint64 added = t.nsecsElapsed();
        t.restart();
        for (const QByteArray &d : datagrams)
            w.dispatcher.UDPUDPRead(d);
        const qint64 repeats = t.nsecsElapsed();

        w.console.operation->finish(OperationOutcome::Success);
        QByteArray report(102, '\0');
        report[0] = char(0x7F);
        report[1] = char(0xA0);
        report.replace(77, 4, QByteArray("\x0A\x00\x00\x01", 4));
        report.replace(81, 9, QByteArray("LINK DOWN"));
        t.restart();
        for (int i = 0; i < n; ++i)
            w.dispatcher.UDPUDPRead(report);
        const qint64 reports = t.nsecsElapsed();

        std::printf("%5d devices (%d in registry): new announcements %8.0f/s (%.1f ms), repeats %9.0f/s, "
                    "port reports %8.0f/s\n",
                    n, w.registry.DeviceCount(), perSecond(n, added), double(added) / 1e6,
                    perSecond(n, repeats), perSecond(n, reports));
    }
    return 0;
}
