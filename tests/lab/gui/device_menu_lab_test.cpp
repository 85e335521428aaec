// The device menu's dialogs against the simulated plant in the namespace
// lab: what the operator types reaches the device, and the tree, the
// diagram's label and the attributes follow the device's acknowledgement.
// RW_SHOT_DIR=folder saves pictures of the dialogs and the web page tab.

#include "app/UMain.h"
#include "config/gui/UDeviceName.h"
#include "config/gui/UIP.h"
#include "config/gui/device_menu_controller.h"
#include "config/gui/ip_edit.h"
#include "console/core_session.h"
#include "support/device_plant_lab.h"
#include "support/fake_messages.h"
#include "support/temp_home.h"
#include "topology/diagram/diagram_shapes.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItem>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include "gui/window_parts.h"

#include <gtest/gtest.h>
#ifdef RW_HAVE_WEBENGINE
#include <QLabel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#endif

using namespace rw;

namespace {

// Drives the device menu's address, name and web-page commands against a simulated plant reached
// from inside the PC namespace, then checks the device itself, the registry, the tree and the
// diagram. SetUp starts the plant, enters the PC namespace, builds a Console there and clicks the
// search button, so the registry holds the plant's three devices before any dialog opens. Tests
// pick a device through session.console.selectedDevice, run a menu command by name and work the
// dialog through its public edits and buttons. FakeMessages records every box instead of showing
// it, so the waits poll its texts.
const QString kSwA = QStringLiteral("MAC025257000101");
const QString kSwB = QStringLiteral("MAC025257000102");
const QString kNsC = QStringLiteral("MAC025257000103");

// Members are declared so that messages and clock exist before session, which is built with
// references to them. main is declared last, so it is destroyed first, before the session it uses.
struct Console
{
    Console(const rwtest::TempHome &home, const QString &bindAddress)
        : session({home.home(), bindAddress}, messages, clock)
    {
        MainWindowOptions options;
        // The window opens the session's endpoint itself; because the Console is built after
        // entering the PC namespace, that socket belongs to the namespace.
        options.openEndpoint = true;
        main = std::make_unique<TFrmMain>(session, options);
        main->resize(1200, 800);
        main->show();
    }

    // Waits (running the event loop) until a box with this text was shown.
    bool waitForBox(const QString &text, int ms)
    {
        // texts() holds every box since the last clear, so callers clear shown before each step to
        // keep an earlier success from satisfying this wait; it returns false once ms pass without
        // the text.
        return QTest::qWaitFor([&] { return messages.texts().contains(text); }, ms);
    }

    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session;
    // This is bound after session is constructed, since members initialize in declaration order.
    DeviceRegistry &registry = session.registry;
    std::unique_ptr<TFrmMain> main;
};

void shot(QWidget *w, const char *name)
{
    // This writes only when RW_SHOT_DIR is set and non-empty, and the result of save is ignored,
    // so a run without the variable writes no files.
    if (const QString dir = qEnvironmentVariable("RW_SHOT_DIR"); !dir.isEmpty())
        w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

class DeviceMenuLab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RW_NETLAB_UP(plant.lab);
        // An empty result means the plant started; otherwise it is the reason, which the assertion
        // prints.
        const QString why = plant.start(home.path());
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        // The scope is held for the whole test; TearDown releases it only after the console built
        // inside the namespace is gone.
        inPc = plant.lab.enterPc();
        ASSERT_TRUE(inPc->ok() && plant.lab.inPcNamespace()) << inPc->error().toStdString();
        c = std::make_unique<Console>(home, plant.lab.pcAddress());
        QTest::mouseClick(rwtest::part<QToolButton>(*c->main, "ToolButton7"), Qt::LeftButton);
        // Three devices are expected; on failure every box the search showed is printed.
        ASSERT_EQ(c->registry.DeviceCount(), 3) << c->messages.texts().join('\n').toStdString();
        // This clears the search's boxes so they cannot count toward a test's first wait or box
        // count.
        c->messages.shown.clear();
    }

    void TearDown() override
    {
        c.reset();
        inPc.reset();
    }

    rwtest::TempHome home;
    rwtest::DevicePlantLab plant;
    std::unique_ptr<rwtest::NetLab::Scope> inPc;
    std::unique_ptr<Console> c;
};

TEST_F(DeviceMenuLab, AddressAndNameDialogsChangeTheDeviceAndEverythingFollows)
{
    c->session.console.selectedDevice = kSwA;
    // IP1 must open the address dialog modally, disabling the main window, with the selected
    // device's current address already filled in.
    ASSERT_TRUE(c->main->runCommand("IP1"));
    TFrmIp &ip = c->main->deviceMenu().addressDialog();
    ASSERT_TRUE(ip.isVisible());
    EXPECT_FALSE(c->main->isEnabled());
    EXPECT_EQ(ip.IPEdit1->text(), QStringLiteral("10.77.0.11"));
    ip.IPEdit1->setText(QStringLiteral("10.77.0.21"));
    shot(&ip, "address_dialog.png");
    QTest::mouseClick(ip.Button1, Qt::LeftButton);
    // The wait covers the device's acknowledgement. After it, the plant, the registry attribute
    // and the tree's first child row under the device must all carry the new address.
    ASSERT_TRUE(c->waitForBox(QStringLiteral("操作成功！"), 6000)) << c->messages.texts().join('\n').toStdString();
    EXPECT_EQ(plant.show("SW-A").value("ip").toString(), QStringLiteral("10.77.0.21"));
    EXPECT_EQ(c->registry.attribute(kSwA, QStringLiteral("IP")), QStringLiteral("10.77.0.21"));
    EXPECT_EQ(c->session.tree.indexOfKey(kSwA).model()->index(0, 0, c->session.tree.indexOfKey(kSwA)).data().toString(),
              QStringLiteral("IP:10.77.0.21"));
    EXPECT_FALSE(ip.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->main->isEnabled(); }, 1000)); // 9999 on close
    // Idle means no request is still waiting for a device's answer.
    EXPECT_EQ(c->session.console.pending(), PendingOp::Idle);

    c->messages.shown.clear();
    ASSERT_TRUE(c->main->runCommand("DName"));
    TFrmDName &name = c->main->deviceMenu().nameDialog();
    EXPECT_EQ(name.EdtName->text(), QStringLiteral("SW-A"));
    name.EdtName->setText(QStringLiteral("泵房A"));
    name.EdtLocation->setText(QStringLiteral("A-9"));
    QTest::mouseClick(name.Button1, Qt::LeftButton);
    // The button is disabled as soon as the request goes out, before any answer, so a second click
    // cannot send again.
    EXPECT_FALSE(name.Button1->isEnabled());
    ASSERT_TRUE(c->waitForBox(QStringLiteral("操作成功！"), 4000)) << c->messages.texts().join('\n').toStdString();
    // This looks the device up by the key's digits rather than by the name that was just changed.
    const QJsonObject a = plant.show("025257000101");
    EXPECT_EQ(a.value("name").toString(), QStringLiteral("泵房A"));
    EXPECT_EQ(a.value("location").toString(), QStringLiteral("A-9"));
    EXPECT_EQ(c->session.diagram.findShape(kSwA)->infoText(), QStringLiteral("泵房A")); // the diagram's label
    EXPECT_EQ(c->registry.attribute(kSwA, QStringLiteral("Location")), QStringLiteral("A-9"));
    // The device's top-level tree row shows its name.
    EXPECT_EQ(c->session.tree.indexOfKey(kSwA).data().toString(), QStringLiteral("泵房A"));
    EXPECT_FALSE(name.isVisible());
}

TEST_F(DeviceMenuLab, AnotherOwnerOfTheAddressIsAskedAboutAndASilentDeviceTimesOut)
{
    ASSERT_TRUE(plant.lab.addOtherHost(QStringLiteral("10.77.0.30"), QStringLiteral("02:99:00:00:00:30")))
        << plant.lab.error().toStdString();
    c->session.console.selectedDevice = kSwB;
    ASSERT_TRUE(c->main->runCommand("IP1"));
    TFrmIp &ip = c->main->deviceMenu().addressDialog();

    // The device keeping its own address answers the probe itself: no question.
    ip.IPEdit3->setText(QStringLiteral("10.77.0.1"));
    QTest::mouseClick(ip.Button1, Qt::LeftButton);
    ASSERT_TRUE(c->waitForBox(QStringLiteral("操作成功！"), 6000)) << c->messages.texts().join('\n').toStdString();
    // Only the success box was shown, with no confirmation before it.
    EXPECT_EQ(c->messages.shown.size(), 1u);
    EXPECT_EQ(plant.show("SW-B").value("gateway").toString(), QStringLiteral("10.77.0.1"));

    c->messages.shown.clear();
    // The fake answers the next confirmation with No.
    c->messages.confirmAnswers = {false};
    ASSERT_TRUE(c->main->runCommand("IP1"));
    ip.IPEdit1->setText(QStringLiteral("10.77.0.30"));
    QTest::mouseClick(ip.Button1, Qt::LeftButton);
    // The question comes up during the click itself, so it is checked without waiting.
    ASSERT_EQ(c->messages.shown.size(), 1u);
    EXPECT_EQ(c->messages.shown[0].kind, QStringLiteral("confirm"));
    EXPECT_EQ(c->messages.shown[0].text, QStringLiteral("IP地址: 10.77.0.30 与局域网计算机或设备冲突,是否继续？"));
    // This gives any request that was sent anyway time to reach the plant before the plant's
    // address is read.
    QTest::qWait(300);
    EXPECT_EQ(plant.show("SW-B").value("ip").toString(), QStringLiteral("10.77.0.12")); // Cancel sent nothing
    EXPECT_TRUE(ip.isVisible());
    // The next IP1 reuses this same dialog object, so ip still refers to it.
    ip.close();

    // Silent now: the name's wait ends in the time-out after 3 s, the
    // address's after 5 s.
    plant.control("silent SW-B on");
    c->messages.shown.clear();
    ASSERT_TRUE(c->main->runCommand("IP1"));
    ip.IPEdit1->setText(QStringLiteral("10.77.0.22"));
    QTest::mouseClick(ip.Button1, Qt::LeftButton);
    // 8000 ms leaves room for the address's 5 s time-out.
    ASSERT_TRUE(c->waitForBox(QStringLiteral("访问设备超时!"), 8000)) << c->messages.texts().join('\n').toStdString();
    EXPECT_EQ(c->messages.shown.back().kind, QStringLiteral("stdInfo"));
    EXPECT_EQ(c->session.console.pending(), PendingOp::Idle);
    // After a time-out the registry keeps the old address.
    EXPECT_EQ(c->registry.attribute(kSwB, QStringLiteral("IP")), QStringLiteral("10.77.0.12"));
    EXPECT_TRUE(ip.isVisible()); // the dialog stays for another try
    ip.close();
}

TEST_F(DeviceMenuLab, WebSettingsOpensTheDevicePageOnceInATab)
{
    // The lab runs as root, where the browser's sandbox cannot run; the page
    // comes from our own simulator.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    c->session.console.selectedDevice = kNsC;
    QTabWidget *pages = rwtest::part<QTabWidget>(*c->main, "PageControl2");
    const int before = pages->count();
    // Running MAC1 twice must add only one tab, titled with the device's http address.
    ASSERT_TRUE(c->main->runCommand("MAC1"));
    ASSERT_TRUE(c->main->runCommand("MAC1"));
    ASSERT_EQ(pages->count(), before + 1);
    EXPECT_EQ(pages->tabText(pages->currentIndex()), QStringLiteral("http://10.77.0.13"));
#ifdef RW_HAVE_WEBENGINE
    // The embedded browser is checked at run time as well as at build time; without it only the
    // tab itself is tested.
    if (EmbeddedBrowserAvailable()) {
        auto *view = pages->currentWidget()->findChild<QWebEngineView *>(QStringLiteral("DevicePageBrowser"));
        ASSERT_NE(view, nullptr);
        // The simulator's page of that device has loaded when its name shows in the title.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->title().contains(QStringLiteral("NS-C")); }, 20000))
            << view->title().toStdString();
        // A profile of the console's own, in memory only.
        EXPECT_TRUE(view->page()->profile()->isOffTheRecord());
        EXPECT_NE(view->page()->profile(), QWebEngineProfile::defaultProfile());
        // Going elsewhere, by a script or a typed address, opens nowhere and says so.
        auto *said = pages->currentWidget()->findChild<QLabel *>(QStringLiteral("DevicePageRefused"));
        ASSERT_NE(said, nullptr);
        EXPECT_FALSE(said->isVisible());
        // A script sends the page to another host; the console must refuse it and show the refused
        // address in the label.
        view->page()->runJavaScript(QStringLiteral("location.href = 'http://10.77.0.99/other';"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return said->isVisible(); }, 10000));
        EXPECT_EQ(said->text(), QStringLiteral("只打开设备自己的页面，未打开：http://10.77.0.99/other"));
        // A typed file address is refused in the same way.
        view->setUrl(QUrl(QStringLiteral("file:///etc/hostname")));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return said->text() == QStringLiteral("只打开设备自己的页面，未打开：file:///etc/hostname");
            },
            10000))
            << said->text().toStdString();
        EXPECT_TRUE(view->title().contains(QStringLiteral("NS-C"))) << "the device's page stays";
        QTest::qWait(500);
    }
#endif
    // The picture is taken even when no embedded browser ran.
    shot(c->main.get(), "device_web_page.png");
}

} // namespace
