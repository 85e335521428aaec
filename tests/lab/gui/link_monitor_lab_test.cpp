// The link monitor against the simulated demo plant in the namespace lab:
// an unplugged ring link makes both switches report, their rows reach the
// alarm list and the line leaves the diagram; a failed power input rings;
// ringwatch-cli monitor prints the same rows. RW_SHOT_DIR=folder saves a
// picture of the window after the unplug.

#include "app/UMain.h"
#include "console/core_session.h"
#include "support/device_plant_lab.h"
#include "support/fake_messages.h"
#include "support/netlab.h"
#include "support/temp_home.h"
#include "topology/diagram/diagram_shapes.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTest>
#include <QToolButton>
#include "gui/window_parts.h"

#include <gtest/gtest.h>

using namespace rw;

namespace {

// Checks that link and power faults raised in the simulated demo plant reach both the window and
// the command-line monitor. SetUp starts the simulator with the demo plant in the plant namespace
// and waits until it reports ready. The window test then enters the PC namespace before building
// its session; the CLI test instead runs ringwatch-cli through ip netns exec. Faults are injected
// as SimControl lines, and the checks poll the alarm list, the diagram's link lines, the recorded
// beeps or the CLI's JSON output.
const QString kDemoPlant = QStringLiteral(RW_TEST_SOURCE_DIR "/resources/plants/demo.json");
const QString kCli = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli");
const QString kSw1 = QStringLiteral("MAC025257000001");
const QString kSw6 = QStringLiteral("MAC025257000006");

struct BeepRecorder : BeepService
{
    QList<int> beeps;
    // This records only the frequency and ignores the second argument, so a test can check which
    // tones sounded without any sound.
    void beep(int frequency, int) override { beeps << frequency; }
};

// This is a linear scan over every row, and both the device and the description must match
// exactly.
bool hasRow(const AlarmList &alarms, const QString &device, const QString &description)
{
    for (const TAlarmMessage &r : alarms.rows())
        if (r.Device == device && r.MsgDescription == description)
            return true;
    return false;
}

// This counts link-line shapes whose MACA and MACB user data name the two keys in either order, so
// 1 means one drawn line whichever end is A.
int linesBetween(const DiagramDocument &diagram, const QString &a, const QString &b)
{
    int n = 0;
    for (int i = 0; i < diagram.shapeCount(); ++i) {
        const TMyShape *s = diagram.shapeAt(i);
        if (!s->isLinkLine())
            continue;
        const QString ma = s->userData().get("MACA"), mb = s->userData().get("MACB");
        if ((ma == a && mb == b) || (ma == b && mb == a))
            ++n;
    }
    return n;
}

class LinkMonitorLab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RW_NETLAB_UP(lab);
        sim = lab.startInPlant(rwtest::NetLab::simProgram(), {QStringLiteral("--plant"), kDemoPlant});
        QString log;
        ASSERT_TRUE(rwtest::NetLab::waitForSimReady(sim, 10000, &log)) << log.toStdString();
    }

    rwtest::NetLab lab;
    // This stays nullptr until SetUp starts the simulator.
    QProcess *sim = nullptr;
    rwtest::TempHome home;
};

TEST_F(LinkMonitorLab, AnUnpluggedRingLinkAndAFailedPowerInputReachTheWindow)
{
    // The namespace is entered before the session exists, so the endpoint the window opens binds
    // the PC address there.
    auto inPc = lab.enterPc();
    ASSERT_TRUE(inPc->ok() && lab.inPcNamespace()) << inPc->error().toStdString();
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    BeepRecorder beeps;
    CoreSession session({home.home(), lab.pcAddress()}, messages, clock);
    MainWindowOptions options;
    options.openEndpoint = true;
    // The window sounds its alarms through the recorder.
    options.beep = &beeps;
    TFrmMain main(session, options);
    main.resize(1400, 900);
    main.show();
    QTest::mouseClick(rwtest::part<QToolButton>(main, "ToolButton7"), Qt::LeftButton);
    // The demo plant has 23 devices; before the unplug there is exactly one line between switches
    // 1 and 6.
    ASSERT_EQ(session.registry.DeviceCount(), 23) << messages.texts().join('\n').toStdString();
    ASSERT_EQ(linesBetween(session.diagram, kSw1, kSw6), 1);
    // This is used only in the failure message, to count the rows added since.
    const int rowsBefore = session.alarms.count();

    ASSERT_TRUE(rwtest::SimControl(sim, QStringLiteral("unplug SW-R1-01 1")).startsWith("ok"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return hasRow(session.alarms, "192.168.1.1", "环路端口1掉线") &&
                   hasRow(session.alarms, "192.168.1.6", "环路端口2掉线");
        },
        5000))
        << session.alarms.count() - rowsBefore << " rows";
    EXPECT_EQ(linesBetween(session.diagram, kSw1, kSw6), 0);
    EXPECT_TRUE(beeps.beeps.contains(500));
    if (const QString dir = qEnvironmentVariable("RW_SHOT_DIR"); !dir.isEmpty()) {
        QTest::qWait(300);
        main.grab().save(QDir(dir).filePath(QStringLiteral("link_monitor_unplugged.png")));
    }

    // This clears the beeps so the power failure's tone is checked on its own.
    beeps.beeps.clear();
    ASSERT_TRUE(rwtest::SimControl(sim, QStringLiteral("power SW-R1-02 1 fail")).startsWith("ok"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasRow(session.alarms, "192.168.1.2", "第一路电源不正常"); }, 5000));
    EXPECT_TRUE(beeps.beeps.contains(500));
    // The monitor is either idle already or must become idle within 5 s.
    EXPECT_TRUE(session.monitor.idle() || QTest::qWaitFor([&] { return session.monitor.idle(); }, 5000));
}

TEST_F(LinkMonitorLab, TheCliMonitorPrintsTheSameRows)
{
    QProcess cli;
    // The CLI runs inside the PC namespace so it can bind the PC address. It watches for 4 s,
    // prints one JSON object per line and saves its rows into the same home.
    cli.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), lab.pcNamespace(), kCli,
                                     QStringLiteral("--home"), home.path(), QStringLiteral("--bind"), lab.pcAddress(),
                                     QStringLiteral("monitor"), QStringLiteral("--duration"), QStringLiteral("4"),
                                     QStringLiteral("--json"), QStringLiteral("--save")});
    ASSERT_TRUE(cli.waitForStarted());
    // Watching starts after the search and the lines.
    QByteArray err;
    // This tries up to 150 reads of 100 ms each, about 15 s, and accumulates standard error; the
    // unplug waits until watching has begun so the change is seen.
    for (int i = 0; i < 150 && !err.contains("watching"); ++i) {
        cli.waitForReadyRead(100);
        err += cli.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("watching 23 devices")) << err.toStdString();
    ASSERT_TRUE(rwtest::SimControl(sim, QStringLiteral("unplug SW-R1-01 1")).startsWith("ok"));
    // The CLI exits by itself once its duration ends.
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 0);

    QStringList alarms, removed;
    // Every non-empty line must parse as an object. Alarms become "Device Description", and
    // removed lines become "maca:porta-macb:portb".
    for (const QByteArray &line : cli.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        ASSERT_FALSE(o.isEmpty()) << line.toStdString();
        if (o.value("kind") == QLatin1String("alarm"))
            alarms << o.value("Device").toString() + ' ' + o.value("MsgDescription").toString();
        else if (o.value("kind") == QLatin1String("lineRemoved"))
            removed << o.value("maca").toString() + ':' + o.value("porta").toString() + '-' +
                           o.value("macb").toString() + ':' + o.value("portb").toString();
    }
    EXPECT_TRUE(alarms.contains("192.168.1.1 环路端口1掉线")) << alarms.join('\n').toStdString();
    EXPECT_TRUE(alarms.contains("192.168.1.6 环路端口2掉线")) << alarms.join('\n').toStdString();
    ASSERT_EQ(removed.size(), 1) << removed.join('\n').toStdString();
    // The removed line is kSw1 port 1 to kSw6 port 2, in either orientation.
    EXPECT_TRUE(removed[0] == kSw1 + ":1-" + kSw6 + ":2" || removed[0] == kSw6 + ":2-" + kSw1 + ":1")
        << removed[0].toStdString();

    // --save stored the rows it printed in the home's alarm log.
    QProcess query;
    // The query runs outside the namespace and reads the alarm log of the same home.
    query.start(kCli, {QStringLiteral("--home"), home.path(), QStringLiteral("alarms"), QStringLiteral("query"),
                       QStringLiteral("--json")});
    ASSERT_TRUE(query.waitForFinished(30000));
    ASSERT_EQ(query.exitCode(), 0) << query.readAllStandardError().toStdString();
    QStringList stored;
    for (const QJsonValue &v : QJsonDocument::fromJson(query.readAllStandardOutput()).array())
        stored << v.toObject().value("Device").toString() + ' ' + v.toObject().value("MsgDescription").toString();
    // Only printed alarms are required in the log; it may hold more rows.
    for (const QString &row : alarms)
        EXPECT_TRUE(stored.contains(row)) << row.toStdString() << " not in\n" << stored.join('\n').toStdString();
}

} // namespace
