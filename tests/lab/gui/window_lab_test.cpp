// The console's window in the namespace lab: the search button finds every
// device of the demo plant, and the diagram build lays them out without
// overlaps; with a login set, nothing frees the window before the login.
// RW_SHOT_DIR=folder saves a picture of the window there.

#include "alarms/alarm_log.h"
#include "alarms/gui/alarm_menu_controller.h"
#include "app/UInput.h"
#include "app/UMain.h"
#include "app/user_controller.h"
#include "storage/users.h"
#include "support/device_plant_lab.h"
#include "console/core_session.h"
#include "sim/plant.h"
#include "support/fake_messages.h"
#include "support/netlab.h"
#include "support/plant_expectations.h"
#include "support/temp_home.h"
#include "support/tree_text.h"
#include "topology/diagram/diagram_document.h"
#include "topology/diagram/diagram_shapes.h"
#include "topology/diagram/gui/diagram_view.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include "gui/window_parts.h"


#include <gtest/gtest.h>

using namespace rw;
using namespace rw::sim;

namespace {

const QString kDemoPlant = QStringLiteral(RW_TEST_SOURCE_DIR "/resources/plants/demo.json");

// Everything start-up builds, created inside the PC namespace so that the
// endpoint's socket and reader thread live there; the window binds the lab's
// PC address as start-up does.
struct Console
{
    Console(const rwtest::TempHome &home, const QString &bindAddress)
        : session({home.home(), bindAddress}, messages, clock)
    {
        MainWindowOptions options;
        options.openEndpoint = true;
        main = std::make_unique<TFrmMain>(session, options);
        main->resize(1400, 900);
        main->show();
    }

    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session;
    rw::Console &console = session.console;
    DeviceRegistry &registry = session.registry;
    UdpEndpoint &endpoint = session.endpoint;
    std::unique_ptr<TFrmMain> main;
};

TEST(WindowLab, SearchButtonFindsAndDrawsTheDemoPlant)
{
    rwtest::NetLab lab;
    RW_NETLAB_UP(lab);
    QProcess *sim = lab.startInPlant(rwtest::NetLab::simProgram(), {QStringLiteral("--plant"), kDemoPlant});
    QString log;
    ASSERT_TRUE(rwtest::NetLab::waitForSimReady(sim, 10000, &log)) << log.toStdString();
    auto inPc = lab.enterPc();
    ASSERT_TRUE(inPc->ok()) << inPc->error().toStdString();
    ASSERT_TRUE(lab.inPcNamespace());

    rwtest::TempHome home;
    Console c(home, lab.pcAddress());
    ASSERT_TRUE(c.endpoint.isOpen());
    QTest::mouseClick(rwtest::part<QToolButton>(*c.main, "ToolButton7"), Qt::LeftButton);

    const Plant plant = LoadPlantFile(kDemoPlant);
    ASSERT_EQ(c.registry.DeviceCount(), int(plant.devices.size()))
        << c.messages.texts().join('\n').toStdString() << " bound " << c.endpoint.localAddress().toStdString();
    ASSERT_EQ(rwtest::treeRows(c.session.tree, {0}), int(plant.devices.size()));
    for (const SimDevice &d : plant.devices) {
        SCOPED_TRACE(d.key().toStdString());
        const Device *device = c.registry.FindDevice(d.key());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->name, d.name);
        const QMap<QString, QString> expected = rwtest::ExpectedAttributes(d);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(DeviceAttribute(*device, it.key()), it.value()) << it.key().toStdString();
        ASSERT_NE(c.session.diagram.findShape(d.key()), nullptr); // drawn
    }
    EXPECT_EQ(c.console.pending(), PendingOp::Idle);
    EXPECT_TRUE(c.main->isEnabled());
    EXPECT_TRUE(c.messages.shown.empty()) << c.messages.texts().join('\n').toStdString();

    // Laid out: no two devices share space.
    std::vector<QRectF> boxes;
    for (const SimDevice &d : plant.devices)
        boxes.push_back(c.session.diagram.findShape(d.key())->bounds());
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " " << j;

    if (const QString dir = qEnvironmentVariable("RW_SHOT_DIR"); !dir.isEmpty())
        c.main->grab().save(QDir(dir).filePath(QStringLiteral("window_demo_plant.png")));
}

// With a login set, the timed save due and a report arriving, the window
// stays disabled until the login succeeds; then the save runs.
TEST(WindowLab, WithALoginSetNothingFreesTheWindowBeforeIt)
{
    rwtest::NetLab lab;
    RW_NETLAB_UP(lab);
    QProcess *sim = lab.startInPlant(rwtest::NetLab::simProgram(), {QStringLiteral("--plant"), kDemoPlant});
    QString log;
    ASSERT_TRUE(rwtest::NetLab::waitForSimReady(sim, 10000, &log)) << log.toStdString();
    auto inPc = lab.enterPc();
    ASSERT_TRUE(inPc->ok()) << inPc->error().toStdString();

    rwtest::TempHome home;
    {
        Settings settings(home.home());
        UserStore(settings).SetUser(QStringLiteral("op"), QStringLiteral("pw"));
        // The daily save is due at the clock's time, into text files.
        settings.WriteSaveType(0);
        settings.WriteSavePath(home.path());
        settings.WriteAutoSaveActive(1);
        settings.WriteSaveHH(8);
        settings.WriteSaveMM(30);
        settings.WriteSaveSS(0);
    }
    Console c(home, lab.pcAddress());
    ASSERT_TRUE(c.endpoint.isOpen());
    c.main->users().StartLogin();
    TFrmInput &login = c.main->users().loginDialog();
    ASSERT_TRUE(login.isVisible());
    EXPECT_FALSE(c.main->isEnabled());

    // Anybody on the LAN can add a row: a switch's I/O input changes.
    ASSERT_TRUE(rwtest::SimControl(sim, QStringLiteral("io SW-R1-01 2 1")).startsWith("ok"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.session.alarms.count() > 0; }, 5000));
    EXPECT_FALSE(c.main->alarmMenu().timedSave().running());
    EXPECT_FALSE(c.main->isEnabled());

    login.Edit1->setText(QStringLiteral("op"));
    login.Edit2->setText(QStringLiteral("pw"));
    QTest::mouseClick(login.Button1, Qt::LeftButton);
    EXPECT_TRUE(c.main->isEnabled());
    // Now the save runs: the row goes to the day's text file.
    const QString file = TextLogFileName(home.path() + QLatin1Char('/'), c.clock.now().date());
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.session.alarms.count() == 0 && QFile::exists(file); }, 5000))
        << c.session.alarms.count();
    login.hide();
}

} // namespace
