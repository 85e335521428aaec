// The device menu's dialogs and handlers in the window, on loopback: what
// each check refuses (and shows), what reaches the wire, and what a sending
// error leaves behind. The device's side is in the lab tests.

#include "app/UMain.h"
#include "config/gui/UAlarmType.h"
#include "config/gui/UDeviceName.h"
#include "config/gui/UIP.h"
#include "config/gui/device_menu_controller.h"
#include "config/gui/ip_edit.h"
#include "console/core_session.h"
#include "support/fake_messages.h"
#include "support/operation_helpers.h"
#include "support/loopback_device.h"
#include "support/loopback_endpoint.h"
#include "support/plant_builder.h"
#include "support/temp_home.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include "gui/window_parts.h"

#include <gtest/gtest.h>

using namespace rw;

namespace {

class ScriptedArp : public ArpProbe
{
public:
    QString owner = QStringLiteral("No");
    QStringList asked;
    QString ArpOwner(const QString &address) override
    {
        asked << address;
        return owner;
    }
};

class DeviceMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rwtest::PlantBuilder p;
        p.device(QStringLiteral("SW-1"));
        p.addTo(session.registry);
        key = rwtest::PlantBuilder::key(0);
        session.console.selectedDevice = key;
        main = std::make_unique<TFrmMain>(session);
        main->deviceMenu().setArp(&arp);
        main->show();
    }

    // The endpoint on loopback and a recorder where the devices would listen.
    void openWire()
    {
        ASSERT_TRUE(device.open());
        device.answer = false;
        session.console.commandPort = device.port();
        session.endpoint.setListenPort(0);
        session.endpoint.OpenEndpoint(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(session.endpoint.isOpen());
    }
    // Class and command byte of what the recorder got.
    QStringList sent()
    {
        QTest::qWait(50);
        QStringList out;
        for (const auto &r : device.got)
            out << QString::fromLatin1(r.bytes.left(3).toHex()) + '/' + QString::number(r.bytes.size());
        return out;
    }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session{{home.home(), QString()}, messages, clock};
    rwtest::LoopbackDevice device;
    ScriptedArp arp;
    QString key;
    std::unique_ptr<TFrmMain> main;
};

TEST_F(DeviceMenuTest, TheMenuShowsFourEntriesAndKeepsTheOthersAsCommands)
{
    auto *menu = rwtest::part<QMenu>(*main, "PopupMenu1");
    for (const char *n : {"actStartWebService1", "N17"})
        main->findChild<QAction *>(n)->setVisible(true);
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QStringList visible;
    for (QAction *a : menu->actions())
        if (a->isVisible() && !a->isSeparator())
            visible << a->text();
    EXPECT_EQ(visible, (QStringList{"Web设置", "设备名称", "IP地址", "恢复出厂设置"}));
    for (const char *n : {"MAC1", "DName", "IP1", "N11", "actStartWebService1", "actStopWebService1", "N17"})
        EXPECT_TRUE(main->commands().has(QString::fromLatin1(n))) << n;
}

TEST_F(DeviceMenuTest, AddressChecksShowTheirBoxAndSendNothing)
{
    ASSERT_NO_FATAL_FAILURE(openWire());
    const struct
    {
        const char *ip, *mask, *gateway;
        const char *kind, *text;
        bool restored;
    } cases[] = {
        {"127.0.0.5", "255.255.0.0", "10.1.0.254", "information",
         "以127开头的ip地址无效,它保留用作环回地址,请指定一个1~223的值", true},
        {"0.1.2.3", "255.255.0.0", "10.1.0.254", "information", "IP地址无效,请重新输入!", true},
        {"230.1.1.1", "255.255.0.0", "10.1.0.254", "information", "不是一个有效的项目,请指定一个1~223的值", true},
        {"192.168.1.20", "255.255.255.0", "192.168.2.1", "warningBox", "IP地址和默认网关不在同一个网络.", false},
        {"192.168.1.20", "255.255.255.0", "192.168.1.255", "plain", "无效的默认网关。", false},
        {"192.168.1.20", "255.0.255.0", "192.0.1.1", "plain", "无效子网掩码。", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ip);
        messages.shown.clear();
        ASSERT_TRUE(main->runCommand("IP1"));
        TFrmIp &d = main->deviceMenu().addressDialog();
        d.IPEdit1->setText(QString::fromLatin1(c.ip));
        d.IPEdit2->setText(QString::fromLatin1(c.mask));
        d.IPEdit3->setText(QString::fromLatin1(c.gateway));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].kind, QString::fromLatin1(c.kind));
        EXPECT_EQ(messages.shown[0].text, QString::fromUtf8(c.text));
        if (QString::fromLatin1(c.kind) == QLatin1String("warningBox")) {
            EXPECT_EQ(messages.shown[0].title, QStringLiteral("提示"));
        }
        EXPECT_EQ(d.IPEdit1->text(), c.restored ? QStringLiteral("10.1.0.2") : QString::fromLatin1(c.ip));
        EXPECT_TRUE(d.isVisible());
    }
    EXPECT_TRUE(arp.asked.isEmpty());
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(session.console.pending(), PendingOp::Idle);
}

TEST_F(DeviceMenuTest, AddressSentInBothLengthsAfterTheProbe)
{
    ASSERT_NO_FATAL_FAILURE(openWire());
    ASSERT_TRUE(main->runCommand("IP1"));
    TFrmIp &d = main->deviceMenu().addressDialog();
    EXPECT_FALSE(main->isEnabled());
    EXPECT_EQ(d.StatusBar1->findChild<QLabel *>("StatusBar1_Panel1")->text(), QStringLiteral("02-00-00-00-00-00"));

    // Another machine answers for the address: Cancel sends nothing.
    arp.owner = QStringLiteral("MAC0A0B0C0D0E0F");
    messages.confirmAnswers = {false, true};
    d.IPEdit1->setText(QStringLiteral("10.1.0.30"));
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    ASSERT_EQ(messages.texts(), QStringList{"IP地址: 10.1.0.30 与局域网计算机或设备冲突,是否继续？"});
    EXPECT_TRUE(sent().isEmpty());
    // OK sends, short then long, and the access timer waits 5 s.
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    EXPECT_EQ(sent(), (QStringList{"7f1005/208", "7f1005/244"}));
    EXPECT_EQ(session.console.pending(), PendingOp::SetNetwork);
    EXPECT_TRUE(session.console.operation->timeoutRunning());
    EXPECT_EQ(session.console.operation->timeout(), 5000);
    EXPECT_TRUE(d.Button1->isEnabled());
    EXPECT_EQ(arp.asked, (QStringList{"10.1.0.30", "10.1.0.30"}));

    // This system cannot ask: the operator is asked that, not told of a conflict.
    arp.owner = QStringLiteral("Unchecked");
    messages.shown.clear();
    messages.confirmAnswers = {false};
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    EXPECT_EQ(messages.texts(),
              QStringList{"IP地址: 10.1.0.30 无法检查是否与局域网计算机或设备冲突,是否继续？"});
    EXPECT_EQ(sent(), (QStringList{"7f1005/208", "7f1005/244"})) << "Cancel sent nothing more";

    // The device's own MAC answering is no conflict; while the first
    // command still awaits its answer, a second one is refused and nothing
    // goes out.
    arp.owner = key;
    messages.shown.clear();
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"另一项操作正在进行，请等它结束后再试。"});
    EXPECT_EQ(sent(), (QStringList{"7f1005/208", "7f1005/244"}));
    EXPECT_EQ(session.console.pending(), PendingOp::SetNetwork);
    // Its time-out ends it: the box says so, and the next OK sends.
    messages.shown.clear();
    ASSERT_TRUE(rwtest::ExpireTimeout(session.console));
    EXPECT_EQ(messages.texts(), QStringList{"访问设备超时!"});
    EXPECT_EQ(session.console.pending(), PendingOp::Idle);
    messages.shown.clear();
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(sent().size(), 4);
    d.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->isEnabled(); }, 1000));
}

TEST_F(DeviceMenuTest, NameKeysAndClipboardAreFilteredAndASendingErrorKeepsOkDisabled)
{
    // No endpoint: every send fails.
    ASSERT_TRUE(main->runCommand("DName"));
    TFrmDName &d = main->deviceMenu().nameDialog();
    EXPECT_EQ(d.EdtName->text(), QStringLiteral("SW-1"));
    EXPECT_EQ(d.EdtLocation->text(), QStringLiteral("1"));
    d.EdtName->setFocus();
    d.EdtName->end(false);
    QTest::keyClicks(d.EdtName, QStringLiteral("_a-9"));
    QTest::keyClick(d.EdtName, Qt::Key_Space);
    QTest::keyClick(d.EdtLocation, Qt::Key_Exclam, Qt::ShiftModifier);
    EXPECT_EQ(d.EdtName->text(), QStringLiteral("SW-1_a-9"));
    EXPECT_EQ(d.EdtLocation->text(), QStringLiteral("1"));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("提示"));
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("只能输入汉字，字母，数字和字符'_'，'-',不允许有空格"));

    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(d.EdtName, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(d.EdtName->text(), QStringLiteral("SW-1_a-9"));
    EXPECT_EQ(d.EdtName->contextMenuPolicy(), Qt::NoContextMenu);
    // No middle-click paste of the selection either.
    QTest::mouseClick(d.EdtName, Qt::MiddleButton);
    EXPECT_EQ(d.EdtName->text(), QStringLiteral("SW-1_a-9"));

    // Text that comes in some other way (an input method's commit, a paste
    // of the selection, a drop) is held to the key rule as a whole: the edit
    // goes back and the same tip shows; text that passes stays.
    messages.shown.clear();
    const struct
    {
        QLineEdit *edit;
        const char *inserted;
        const char *result;
    } insertions[] = {
        {d.EdtName, "a b", "SW-1_a-9"},      {d.EdtName, "x;rm", "SW-1_a-9"}, {d.EdtName, "\t", "SW-1_a-9"},
        {d.EdtName, "环网", "SW-1_a-9环网"}, {d.EdtLocation, "机房", "1"},    {d.EdtLocation, "2-b", "12-b"},
    };
    for (const auto &c : insertions) {
        SCOPED_TRACE(c.inserted);
        c.edit->end(false);
        c.edit->insert(QString::fromUtf8(c.inserted));
        EXPECT_EQ(c.edit->text(), QString::fromUtf8(c.result));
    }
    EXPECT_EQ(messages.texts(),
              QStringList(4, QStringLiteral("只能输入汉字，字母，数字和字符'_'，'-',不允许有空格")));
    // Deleting keeps working on a name that holds what may not be typed.
    d.EdtName->setText(QStringLiteral("a b"));
    d.EdtName->end(false);
    QTest::keyClick(d.EdtName, Qt::Key_Backspace);
    EXPECT_EQ(d.EdtName->text(), QStringLiteral("a "));
    d.EdtName->setText(QStringLiteral("SW-1_a-9"));
    messages.shown.clear();

    // 21 GBK bytes at most: the 22nd does not go in.
    d.EdtName->setText(QStringLiteral("一二三四五六七八九十a"));
    QTest::keyClick(d.EdtName, Qt::Key_B);
    EXPECT_EQ(d.EdtName->text(), QStringLiteral("一二三四五六七八九十a"));

    messages.shown.clear();
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"网络连接故障，请检查您的网口！"});
    EXPECT_FALSE(d.Button1->isEnabled());
    // Nothing went out: nothing is awaited, reports flow.
    EXPECT_EQ(session.console.pending(), PendingOp::Idle);
    d.close();
    ASSERT_TRUE(main->runCommand("DName")); // showing again enables it
    EXPECT_TRUE(d.Button1->isEnabled());
    d.close();
}

TEST_F(DeviceMenuTest, FactoryResetWebServiceAndAlarmInputs)
{
    // Asked first; No sends nothing.
    messages.confirmAnswers = {false};
    ASSERT_TRUE(main->runCommand("N11"));
    EXPECT_EQ(messages.shown.at(0).kind, QStringLiteral("stdConfirm"));
    EXPECT_EQ(messages.shown.at(0).text, QStringLiteral("确实要恢复出厂设置吗？"));
    EXPECT_EQ(session.console.pending(), PendingOp::Idle);
    // Yes without a network: an error box and nothing pending.
    messages.shown.clear();
    ASSERT_TRUE(main->runCommand("N11"));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].kind, QStringLiteral("stdError"));
    EXPECT_EQ(session.console.pending(), PendingOp::Idle);

    // The web service's sending error goes on to the application's handler;
    // the action is enabled again all the same.
    QAction *off = main->findChild<QAction *>("actStopWebService1");
    off->setVisible(true); // a hidden action also reads disabled
    EXPECT_THROW(main->deviceMenu().actStartWebServiceExecute(off), Error);
    EXPECT_TRUE(off->isEnabled());

    ASSERT_NO_FATAL_FAILURE(openWire());
    main->deviceMenu().actStartWebServiceExecute(off);
    EXPECT_EQ(session.console.pending(), PendingOp::WebServiceOff);
    EXPECT_EQ(sent(), QStringList{"7f0100/208"});
    EXPECT_EQ(device.got.at(0).destination, QStringLiteral("10.1.0.2")) << "to the device, not broadcast";
    rwtest::SetOperation(session.console, PendingOp::Idle); // as its answer would

    device.got.clear();
    ASSERT_TRUE(main->runCommand("N17"));
    TFrmAlarmType &a = main->deviceMenu().alarmInputDialog();
    EXPECT_TRUE(main->isEnabled()); // the alarm input dialog leaves the window enabled
    a.RadioButton[1]->setChecked(true); // input 1: high level
    QTest::mouseClick(a.Button1, Qt::LeftButton);
    EXPECT_FALSE(a.Button1->isEnabled());
    EXPECT_EQ(sent(), QStringList{"7f101a/208"});
    EXPECT_EQ(device.got.at(0).bytes.mid(77, 3), QByteArray::fromHex("020103"));
    EXPECT_EQ(session.console.pending(), PendingOp::SetAlarmInputs);
    a.close();
}

TEST_F(DeviceMenuTest, WebSettingsOpensOneTabPerAddressAndADoubleClickClosesIt)
{
    int browsers = 0;
    main->deviceMenu().makeBrowser = [&](const QUrl &url, QWidget *parent) {
        ++browsers;
        auto *w = new QLabel(url.toString(), parent);
        w->setObjectName(QStringLiteral("FakeBrowser"));
        return w;
    };
    auto *pages = rwtest::part<QTabWidget>(*main, "PageControl2");
    ASSERT_TRUE(main->runCommand("MAC1"));
    pages->setCurrentIndex(0);
    ASSERT_TRUE(main->runCommand("MAC1"));
    EXPECT_EQ(pages->count(), 2);
    EXPECT_EQ(browsers, 1);
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(pages->tabText(1), QStringLiteral("http://10.1.0.2"));
    EXPECT_EQ(pages->widget(1)->findChild<QLabel *>("FakeBrowser")->text(), QStringLiteral("http://10.1.0.2"));

    QTabBar *bar = pages->tabBar();
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(pages->count(), 1);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(pages->count(), 1); // the diagram stays
}

// The device's page may go where the device is, nowhere else: its name came
// from the network.
TEST(DevicePage, NavigationStaysOnTheDevicesOwnAddress)
{
    const struct
    {
        const char *device;
        const char *target;
        bool allowed;
    } cases[] = {
        {"http://10.77.0.13", "http://10.77.0.13", true},
        {"http://10.77.0.13", "http://10.77.0.13/cgi/status?x=1", true},
        {"http://10.77.0.13", "https://10.77.0.13:8443/login", true},
        {"http://10.77.0.13", "HTTP://10.77.0.13/", true},
        {"http://10.77.0.13", "http://10.77.0.14/", false},
        {"http://10.77.0.13", "http://10.77.0.13.evil.example/", false},
        {"http://10.77.0.13", "http://10.77.0.13@evil.example/", false},
        {"http://10.77.0.13", "https://www.example.com/", false},
        {"http://10.77.0.13", "file:///etc/passwd", false},
        {"http://10.77.0.13", "file://10.77.0.13/etc/passwd", false},
        {"http://10.77.0.13", "ftp://10.77.0.13/", false},
        {"http://10.77.0.13", "data:text/html,<b>hi</b>", false},
        {"http://10.77.0.13", "javascript:alert(1)", false},
        {"http://", "http:///", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DevicePageAllows(QUrl(QString::fromLatin1(c.device)), QUrl(QString::fromLatin1(c.target))),
                  c.allowed)
            << c.device << " -> " << c.target;
}

} // namespace
