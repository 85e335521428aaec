// The link monitor with a scripted clock (the reports' times), a beep
// recorder and a scripted address check: rows, beeps and removed lines per
// report, the repeat rule, the layouts, and the bounds under a storm.

#include "common/console.h"
#include "support/topology_rig.h"
#include "topology/diagram/diagram_shapes.h"
#include "topology/link_model.h"
#include "topology/link_monitor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// Records the frequency of every beep and fails the test if any beep lasts other than 300 ms.
struct BeepRecorder : BeepService
{
    QList<int> beeps; // frequencies
    void beep(int frequency, int milliseconds) override
    {
        EXPECT_EQ(milliseconds, 300);
        beeps << frequency;
    }
};

class LinkMonitorTest : public ::testing::Test
{
protected:
    // Builds the plant, draws its lines and loads the text catalog before the monitor is created,
    // so reports have lines to remove and row texts to use.
    void SetUp() override
    {
        // Device 0 sits in two rings: ports 1, 2 (ring 10) and 3, 4 (ring 20).
        rwtest::PlantBuilder p;
        p.ring(3, 10);
        p.devices(2);
        p.ringOf({0, 3, 4}, 20);
        rig.add(p);
        LinkBuilder(rig.diagram, rig.registry).BuildLinkLines();
        rig.catalog.LoadLangTxt();
        // The console reads the rig's scripted clock, so no expectation depends on wall time.
        console.clock = &rig.clock;
        // Each row is flattened to type, device, description and ISO time, with its sender kept in
        // a parallel list.
        services.addRow = [this](const LinkMonitor::Row &r) {
            rows << QStringList{r.type, r.device, r.description, r.at.toString(Qt::ISODate)};
            senders << r.sender;
        };
        // The address check is prepared with an address and run later. The lock guards asked and
        // arpOwner in case it runs off the test thread; each run records the address and answers
        // with arpOwner.
        services.prepareArp = [this](const QString &address) -> std::function<QString()> {
            return [this, address] {
                QMutexLocker lock(&arpLock);
                asked << address;
                return arpOwner;
            };
        };
        services.beep = &beeps;
        monitor = std::make_unique<LinkMonitor>(rig.diagram, rig.registry, rig.catalog, console, services);
    }

    SwitchStatusRecord report(int device, const QString &status, qint64 atMs = 0) const
    {
        SwitchStatusRecord r;
        r.key = rwtest::PlantBuilder::key(device);
        r.address = QStringLiteral("10.1.0.%1").arg(device + 2);
        r.firstRingPort = QStringLiteral("1");
        r.secondRingPort = QStringLiteral("2");
        r.firstNeighbour = rwtest::PlantBuilder::key(1);
        r.secondNeighbour = rwtest::PlantBuilder::key(2);
        r.firstSidePort = QStringLiteral("2");
        r.secondSidePort = QStringLiteral("1");
        r.secondAddress = QStringLiteral("0.0.0.0");
        r.portStatus = status;
        r.receivedAt = t0.addMSecs(atMs);
        r.model = QStringLiteral("RW-S1010");
        return r;
    }

    // Pumps events until the monitor is idle or ms runs out. The result says whether it went idle,
    // so tests assert it before reading rows.
    bool drain(int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!monitor->idle() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        return monitor->idle();
    }

    // Counts lines with either end at this device and port, comparing the texts stored in the
    // line's user data.
    int linesAt(int device, int port) const
    {
        const QString key = rwtest::PlantBuilder::key(device), n = QString::number(port);
        int count = 0;
        for (const TMyLinkLine *l : rig.lines()) {
            const TUserData &d = l->userData();
            if ((d.get("MACA") == key && d.get("PORTA") == n) || (d.get("MACB") == key && d.get("PORTB") == n))
                ++count;
        }
        return count;
    }

    rwtest::TopologyRig rig;
    Console console;
    BeepRecorder beeps;
    QMutex arpLock;
    // Tests change this to script which key answers the address check.
    QString arpOwner = QStringLiteral("No");
    QStringList asked;
    LinkMonitor::Services services;
    std::unique_ptr<LinkMonitor> monitor;
    QList<QStringList> rows;
    QList<quint32> senders; // of the rows
    const QDateTime t0 = QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0));
};

TEST_F(LinkMonitorTest, PortThreeDownOnATenPortSwitch)
{
    // Device 0 port 3 carries the ring-20 line, whose removal the test checks below.
    ASSERT_EQ(linesAt(0, 3), 1);
    const int linesBefore = int(rig.lines().size());
    //                                 x  1  2  3  4  5  6  7  8  9 10 p1 p2
    EXPECT_FALSE(monitor->EnqueueStatus(report(0, "0" "1" "1" "0" "1" "1" "1" "1" "1" "1" "1" "1" "0")));
    ASSERT_TRUE(drain());
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(rows[0], (QStringList{"环路端口消息", "10.1.0.2", "环路端口1 Link", "2026-12-13T08:00:00"}));
    EXPECT_EQ(rows[1], (QStringList{"环路端口消息", "10.1.0.2", "环路端口2 Link", "2026-12-13T08:00:00"}));
    EXPECT_EQ(rows[2], (QStringList{"普通端口消息", "10.1.0.2", "端口3掉线", "2026-12-13T08:00:00"}));
    EXPECT_EQ(rows[9][2], QStringLiteral("端口10 Link"));
    EXPECT_EQ(rows[10], (QStringList{"电源消息", "10.1.0.2", "第一路电源恢复正常", "2026-12-13T08:00:00"}));
    EXPECT_EQ(rows[11], (QStringList{"电源消息", "10.1.0.2", "第二路电源不正常", "2026-12-13T08:00:00"}));
    EXPECT_EQ(beeps.beeps, (QList<int>{500, 500})); // port 3, power 2
    // Port 3 going down removes the line at device 0 port 3, and only that line.
    EXPECT_EQ(linesAt(0, 3), 0);
    EXPECT_EQ(int(rig.lines().size()), linesBefore - 1); // exactly the line of port 3
    // The address check runs once, for the address the report names.
    EXPECT_EQ(asked, QStringList{"10.1.0.2"});
}

// The row's device is the address the report names; the budget it spends
// is the host's that sent the datagram.
TEST_F(LinkMonitorTest, RowsCarryTheSourceOfTheReportNotTheAddressItNames)
{
    SwitchStatusRecord r = report(0, QStringLiteral("01"));
    // The sender is set apart from the named address to show which value each field of the row
    // takes.
    r.sender = 0x0A000063;
    monitor->EnqueueStatus(r);
    ASSERT_TRUE(drain());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1], QStringLiteral("10.1.0.2"));
    EXPECT_EQ(senders, QList<quint32>{0x0A000063u});
}

TEST_F(LinkMonitorTest, TheSameStateWithinTwoSecondsIsOneSetOfRows)
{
    // Worked: the reports at 1500 and 2000 ms are repeats of the one at 0 ms. The one at 2001 ms
    // is past two seconds from the first report, so it gives twelve new rows.
    const QString status = QStringLiteral("0111111111111");
    EXPECT_FALSE(monitor->EnqueueStatus(report(1, status, 0)));
    EXPECT_TRUE(monitor->EnqueueStatus(report(1, status, 1500)));
    EXPECT_TRUE(monitor->EnqueueStatus(report(1, status, 2000)));
    ASSERT_TRUE(drain());
    EXPECT_EQ(rows.size(), 12);
    // The repeats renewed nothing: 2 s after the first, not the last.
    EXPECT_FALSE(monitor->EnqueueStatus(report(1, status, 2001)));
    ASSERT_TRUE(drain());
    EXPECT_EQ(rows.size(), 24);
    // The two reports refused as repeats, at 1500 and 2000 ms, are the ones counted here.
    EXPECT_EQ(monitor->repeats(), 2u);
    // Another state is no repeat.
    EXPECT_FALSE(monitor->EnqueueStatus(report(1, QStringLiteral("0011111111111"), 2100)));
}

TEST_F(LinkMonitorTest, UnknownSwitchShortTextsAndOtherCharacters)
{
    // A key with no device on the diagram gives a single row advising a new search and a 2000 Hz
    // beep, instead of port rows.
    SwitchStatusRecord stranger = report(0, QStringLiteral("0000000000000"));
    stranger.key = QStringLiteral("MAC0A0000000099");
    monitor->EnqueueStatus(stranger);
    ASSERT_TRUE(drain());
    EXPECT_EQ(rows, (QList<QStringList>{{"检测到新设备", "10.1.0.2", "建议重新搜索设备", "2026-12-13T08:00:00"}}));
    EXPECT_EQ(beeps.beeps, QList<int>{2000});

    rows.clear();
    monitor->EnqueueStatus(report(1, QStringLiteral("01"), 10000)); // port 1 only
    // Characters other than 0 and 1 give no rows, so device 2's report adds nothing.
    monitor->EnqueueStatus(report(2, QStringLiteral("2222222222222"), 10000));
    ASSERT_TRUE(drain());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][2], QStringLiteral("环路端口1 Link"));
}

TEST_F(LinkMonitorTest, AnotherOwnerOfTheAddressComesFirst)
{
    // When the address check names another key, a conflict row with a 500 Hz beep comes before the
    // port rows.
    arpOwner = QStringLiteral("MAC0A0B0C0D0E0F");
    monitor->EnqueueStatus(report(0, QStringLiteral("01")));
    ASSERT_TRUE(drain());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QStringList{"IP地址冲突", "10.1.0.2", "IP地址与局域网计算机或设备冲突,请重新输入",
                                    "2026-12-13T08:00:00"}));
    EXPECT_EQ(beeps.beeps, QList<int>{500});
    // The switch itself answering (any case) is no conflict.
    rows.clear();
    // The owner comparison ignores case, so the switch's own key in lower case is not a conflict
    // and only the port row appears.
    arpOwner = rwtest::PlantBuilder::key(1).toLower();
    monitor->EnqueueStatus(report(1, QStringLiteral("01")));
    ASSERT_TRUE(drain());
    EXPECT_EQ(rows.size(), 1);
}

TEST_F(LinkMonitorTest, EightAndTwentyEightPortLayouts)
{
    // 8-port: port n at character n, a ring port when n - 1 is a ring field;
    // power at 12 and 13.
    SwitchStatusRecord eight = report(1, QStringLiteral("10111111xxx01"));
    eight.model = QStringLiteral("RW-8GE");
    eight.firstRingPort = QStringLiteral("0");
    eight.secondRingPort = QStringLiteral("1");
    monitor->EnqueueStatus(eight);
    ASSERT_TRUE(drain());
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[0][2], QStringLiteral("环路端口1 Link"));
    EXPECT_EQ(rows[1][2], QStringLiteral("环路端口2掉线"));
    EXPECT_EQ(rows[2], (QStringList{"普通端口消息", "10.1.0.3", "端口3 Link", "2026-12-13T08:00:00"}));
    EXPECT_EQ(rows[8][2], QStringLiteral("第一路电源不正常"));
    EXPECT_EQ(rows[9][2], QStringLiteral("第二路电源恢复正常"));

    rows.clear();
    // 28 port characters are followed by two power characters. Ring fields 26 and 27 make ports 27
    // and 28 the ring ports, following the n - 1 rule.
    SwitchStatusRecord big = report(2, QString(28, QLatin1Char('1')) + QStringLiteral("10"));
    big.model = QStringLiteral("RW-28GX");
    big.firstRingPort = QStringLiteral("26");
    big.secondRingPort = QStringLiteral("27");
    monitor->EnqueueStatus(big);
    ASSERT_TRUE(drain());
    ASSERT_EQ(rows.size(), 30);
    EXPECT_EQ(rows[25][2], QStringLiteral("端口26 Link"));
    EXPECT_EQ(rows[26][2], QStringLiteral("环路端口27 Link"));
    EXPECT_EQ(rows[27][2], QStringLiteral("环路端口28 Link"));
    EXPECT_EQ(rows[28][2], QStringLiteral("第一路电源恢复正常"));
    EXPECT_EQ(rows[29][2], QStringLiteral("第二路电源不正常"));
}

TEST_F(LinkMonitorTest, AMalformedReportEndsAloneAndTheNextIsHandled)
{
    // An unreadable ring port ends that report alone with no rows, yet it still counts as handled,
    // and the next report is processed.
    SwitchStatusRecord bad = report(0, QStringLiteral("0111111111111"));
    bad.firstRingPort = QStringLiteral("x");
    monitor->EnqueueStatus(bad);
    monitor->EnqueueStatus(report(1, QStringLiteral("01")));
    ASSERT_TRUE(drain());
    EXPECT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1], QStringLiteral("10.1.0.3"));
    EXPECT_EQ(monitor->handled(), 2u);
}

TEST_F(LinkMonitorTest, AStormKeepsTheNewestReportPerSwitchAndSaysWhatItSkipped)
{
    // 100 switches flapping: every report a new state, far faster than 80 ms.
    for (int i = 0; i < 5000; ++i) {
        // 100 keys with 5000 distinct reports keep the queue at or below kCoalesceFrom. The newest
        // report per switch stays queued, and more than 4000 are counted as skipped.
        SwitchStatusRecord r = report(i % 100, i % 2 ? QStringLiteral("01") : QStringLiteral("00"), i);
        r.key = QStringLiteral("MAC0B00000000%1").arg(i % 100, 2, 10, QLatin1Char('0'));
        r.firstSidePort = QString::number(i); // each report a state of its own
        monitor->EnqueueStatus(r);
        EXPECT_LE(monitor->queued(), LinkMonitor::kCoalesceFrom);
    }
    EXPECT_GT(monitor->skipped(), 4000u);
    // Spoofed switches without end: never more than the hard bound.
    for (int i = 0; i < 3000; ++i) {
        // Every report now has a new key, so none can replace a queued one; the queue stops at
        // kMaxQueued.
        SwitchStatusRecord r = report(0, QStringLiteral("01"), 10000 + i);
        r.key = QStringLiteral("MAC0C%1").arg(i, 10, 10, QLatin1Char('0'));
        monitor->EnqueueStatus(r);
    }
    EXPECT_EQ(monitor->queued(), LinkMonitor::kMaxQueued);
    const quint64 skipped = monitor->skipped();
    rows.clear();
    // reportSkipped writes one row that carries the skipped count. A second call with nothing
    // newly skipped writes no row.
    monitor->reportSkipped();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], QStringLiteral("状态报告被跳过"));
    EXPECT_TRUE(rows[0][2].contains(QString::number(skipped))) << rows[0][2].toStdString();
    monitor->reportSkipped(); // nothing new: no row
    EXPECT_EQ(rows.size(), 1);
}

} // namespace
