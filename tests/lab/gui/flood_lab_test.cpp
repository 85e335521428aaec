// A flood of spoofed I/O reports from one address against the window, while
// another device sends one genuine report. Loopback is enough to stand for
// the plant LAN: the whole 127/8 is local, so the two senders have addresses
// of their own (127.0.0.2 floods, 127.0.0.3 is the genuine device).

#include "app/UMain.h"
#include "console/core_session.h"
#include "support/fake_messages.h"
#include "support/loopback_endpoint.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// An I/O alarm report (0x30 0x01) of the device at ip: one input reported.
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

bool Has(const AlarmList &alarms, const QString &type, const QString &device)
{
    for (const TAlarmMessage &row : alarms.rows())
        if (row.MsgType == type && row.Device == device)
            return true;
    return false;
}

} // namespace

TEST(FloodLab, ASpoofedFloodCostsItsSenderItsRowsAndSaysSoWhileAGenuineReportGetsThrough)
{
    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session({home.home(), QStringLiteral("127.0.0.1")}, messages, clock);
    ASSERT_NO_FATAL_FAILURE(rwtest::openOnLoopback(session.endpoint));
    TFrmMain window(session);
    window.show();

    QUdpSocket flood;
    QUdpSocket device;
    ASSERT_TRUE(flood.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    ASSERT_TRUE(device.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0));
    const QHostAddress console(QStringLiteral("127.0.0.1"));
    const quint16 port = session.endpoint.localPort();

    QElapsedTimer elapsed;
    elapsed.start();
    constexpr int kFlood = 100000;
    for (int i = 0; i < kFlood; ++i) {
        // Every report differs (the address it names), so the repeat rule
        // merges none of them: each one is a row the budget must refuse.
        const QByteArray report = IoReport(0x0A000000u + quint32(i), i % 10, i % 2 == 0);
        while (flood.writeDatagram(report, console, port) != report.size())
            QCoreApplication::processEvents(); // send buffer full: let the console read
        if (i == kFlood / 2) {
            // The genuine report goes in while the flood runs; what the kernel
            // holds for the console by then is read first, so a full socket
            // buffer cannot swallow it.
            ASSERT_TRUE(rwtest::waitUntil([&] {
                return quint64(session.alarms.count()) + session.intake.lostRows() >= quint64(i) * 9 / 10;
            }));
            ASSERT_EQ(device.writeDatagram(IoReport(0xC0A80909u, 5, true), console, port), 101);
        }
        // About 100 000 a second: as fast as the console's reader takes them
        // from a loopback socket whose buffer the kernel keeps small, so that
        // what is lost is lost by the console's rules, not in the kernel.
        if (i % 100 == 99) {
            QCoreApplication::processEvents();
            QThread::usleep(1000);
        }
    }
    // Everything read and handled, then the second in which losses are said.
    ASSERT_TRUE(rwtest::waitUntil([&] { return session.intake.lostRows() > 0; }, 10000));
    QApplication::processEvents();
    rwtest::waitUntil([] { return false; }, 1500);

    const AlarmList &alarms = session.alarms;
    EXPECT_TRUE(Has(alarms, QStringLiteral("IO告警"), QStringLiteral("192.168.9.9")))
        << "the genuine device's row is missing";
    EXPECT_TRUE(Has(alarms, QStringLiteral("告警被丢弃"), QStringLiteral("127.0.0.2")))
        << "no row says what the flood lost";
    // The list grew by the sender's budget, not by the flood.
    const double seconds = elapsed.elapsed() / 1000.0;
    EXPECT_LE(alarms.count(), 1000 + int(200 * (seconds + 1)) + 20) << alarms.count() << " rows in " << seconds;
    EXPECT_GT(session.intake.lostRows(), quint64(kFlood / 2));
    EXPECT_TRUE(messages.shown.empty());
}
