/*
 * Exercises the main console window on a session built from a temporary home, fake message boxes
 * and a fake clock. The tests check the layout, the tool bar, the menus, key shortcuts and console
 * messages sent to the window as events. They also cover the password-guarded test menu, the rule
 * that a visible control either has a registered command or is disabled with a hint, and the
 * warning when the UDP port is taken. The fixture builds the window lazily in window(), so a test
 * can change the options or the system language before it exists.
 */
#include "app/UMain.h"
#include "app/window_lock.h"
#include "common/console_message.h"
#include "console/core_session.h"
#include "fake_messages.h"
#include "temp_home.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include "support/tree_text.h"
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUdpSocket>
#include <QFile>
#include "gui/window_parts.h"

#include <gtest/gtest.h>

using namespace rw;

namespace {

class MainWindowTest : public ::testing::Test
{
protected:
    // The callbacks capture the fixture, so the window reads the password and the system language
    // only when it asks for them; a test that sets systemLanguage before its first window() call
    // changes what construction sees.
    void SetUp() override
    {
        // The password prompt is checked against whatever this returns; the tests that enter test
        // mode answer with the same text.
        options.testPassword = [] { return QStringLiteral("secret20261213"); };
        options.systemLanguageName = [this] { return systemLanguage; };
    }

    // Builds the window on the first call only, so later calls return the same instance. The
    // "ToolButton7" handler is registered after construction and counts runs in searches. The
    // window is shown and made active so that key clicks and visibility checks behave as they
    // would on screen.
    TFrmMain &window()
    {
        if (!main) {
            main = std::make_unique<TFrmMain>(session, options);
            main->commands().add(QStringLiteral("ToolButton7"), [this] { ++searches; });
            main->show();
            QApplication::setActiveWindow(main.get());
        }
        return *main;
    }

    QStringList menuTexts(QMenu *m)
    {
        // Separators appear as "-", so an expected list also pins where each separator sits.
        QStringList out;
        for (QAction *a : m->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    void post(int w, long long l)
    {
        // sendEvent delivers synchronously, so the effect can be checked as soon as post returns;
        // calling window() here also creates the window if a test posts first.
        ConsoleMessageEvent e(w, l);
        QCoreApplication::sendEvent(&window(), &e);
    }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    // Members are built in declaration order, so home, messages and clock already exist when the
    // session takes them.
    CoreSession session{{home.home(), QString()}, messages, clock};
    // These references point into session and stay valid for the fixture's whole life.
    Console &console = session.console;
    AlarmList &alarms = session.alarms;
    DeviceTreeModel &tree = session.tree;
    // A Chinese system language is the default here, so the language menu is visible unless a test
    // changes it.
    QString systemLanguage = QStringLiteral("简体中文");
    MainWindowOptions options;
    // Declared after session, so the window is destroyed before the session it refers to, since
    // members are destroyed in reverse order.
    std::unique_ptr<TFrmMain> main;
    int searches = 0;
};

class BatchWindowStub : public QObject
{
public:
    // Each ConsoleMessageEvent received, as its wParam and lParam pair, in arrival order.
    std::vector<std::pair<int, long long>> got;
    bool event(QEvent *e) override
    {
        // Console messages are recorded and accepted. Any other event goes to the base class so
        // normal QObject handling is kept.
        if (e->type() == ConsoleMessageEvent::eventType()) {
            auto *m = static_cast<ConsoleMessageEvent *>(e);
            got.emplace_back(m->wParam(), m->lParam());
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

TEST_F(MainWindowTest, LayoutHasEveryNamedComponent)
{
    TFrmMain &w = window();
    // The endpoint "UDP" is attached by start-up; the timers are the
    // window's own. The time-outs of commands belong to the console's
    // operation.
    for (const char *name : {"TimerInval", "TimerSave"})
        EXPECT_NE(w.findChild<QTimer *>(name), nullptr) << name;
    // The interval is in milliseconds: 10000 is ten seconds.
    EXPECT_EQ(w.findChild<QTimer *>("TimerInval")->interval(), 10000);
    for (const char *name : {"TimerInval", "TimerSave"})
        EXPECT_FALSE(w.findChild<QTimer *>(name)->isActive()) << name;

    EXPECT_NE(w.findChild<QTreeView *>("TreeView1"), nullptr);
    EXPECT_NE(w.findChild<QAbstractItemView *>("ListView1"), nullptr);
    for (const char *name :
         {"PTree", "PCad", "ScrollBox1", "TabSheet1", "TabSheet2", "spDevTree", "spWarning"})
        EXPECT_NE(w.findChild<QWidget *>(name), nullptr) << name;

    // Before any search the tree holds only its root, whose text carries a device count of 0.
    ASSERT_EQ(tree.rowCount(), 1);
    EXPECT_EQ(tree.rootText(), QStringLiteral("设备数量：0"));

    EXPECT_EQ(rwtest::part<QTabWidget>(w, "PageControl2")->tabText(0), QStringLiteral("设备拓扑图"));
    EXPECT_EQ(rwtest::part<QTabWidget>(w, "PageControl1")->tabText(0), QStringLiteral("当前告警"));
    EXPECT_FALSE(rwtest::part<QComboBox>(w, "CBIP")->isVisible());
    EXPECT_FALSE(rwtest::part<QPlainTextEdit>(w, "Memo2")->isVisible());
    // Memo2 is hidden but already filled; test mode shows it later.
    EXPECT_EQ(rwtest::part<QPlainTextEdit>(w, "Memo2")->toPlainText(), QStringLiteral("0\n测试用"));

    QStringList heads;
    for (int i = 0; i < 4; ++i)
        heads << alarms.headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(heads, (QStringList{"消息类型", "关联设备", "消息描述", "发生时间"}));

    // Six panels in all. Even indices hold captions; the hover test reads values from the odd ones
    // (1 and 3).
    EXPECT_EQ(w.findChildren<QLabel *>(QRegularExpression("^StatusBar1_Panel")).size(), 6);
    EXPECT_EQ(w.statusPanelText(0), QStringLiteral("IP地址"));
    EXPECT_EQ(w.statusPanelText(2), QStringLiteral("MAC地址"));
    EXPECT_EQ(w.statusPanelText(4), QStringLiteral("备注"));

    EXPECT_EQ(rwtest::part<QCheckBox>(w, "ChRef")->text(), QStringLiteral("自动刷新拓扑图"));
    EXPECT_FALSE(rwtest::part<QCheckBox>(w, "ChRef")->isChecked());
    EXPECT_EQ(rwtest::part<QLabel>(w, "Label1")->text(), QStringLiteral("刷新时间间隔："));
    QStringList intervals;
    for (int i = 0; i < rwtest::part<QComboBox>(w, "CbInterval")->count(); ++i)
        intervals << rwtest::part<QComboBox>(w, "CbInterval")->itemText(i);
    EXPECT_EQ(intervals, (QStringList{"10 S", "30 S", "1  M", "10 M", "30 M", "60 M"}));
    // The second entry is the default, not the first.
    EXPECT_EQ(rwtest::part<QComboBox>(w, "CbInterval")->currentText(), QStringLiteral("30 S"));
}

TEST_F(MainWindowTest, ToolBarButtonsInOrderWithHints)
{
    TFrmMain &w = window();
    auto *bar = w.findChild<QToolBar *>("ToolBar2");
    ASSERT_NE(bar, nullptr);
    QStringList names, captions;
    for (QAction *a : bar->actions())
        if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(a))) {
            names << b->objectName();
            captions << b->text();
            // The hint is the caption, or says that the feature is not there yet.
            EXPECT_EQ(b->toolTip(), b->isEnabled() ? b->text() : w.unavailableText()) << b->objectName().toStdString();
        }
    // Only actions backed by a QToolButton are listed, so other widgets on the bar do not shift
    // this order.
    EXPECT_EQ(names, (QStringList{"ToolButton9", "ToolButton8", "ToolButton12", "ToolButton6", "ToolButton10",
                                  "ToolButton7", "ToolButton1", "ToolButton2", "ToolButton14", "ToolButton15",
                                  "btnShowHide", "btnHideWarn"}));
    EXPECT_EQ(captions, (QStringList{"用户设置", "导入网络拓扑文件", "导出网络拓扑文件", "放大图形",
                                     "缩小图形", "搜索设备", "保存设备成形", "取消设备成形", "批量设置设备IP",
                                     "批量设置监控IP", "隐藏左列表", "隐藏告警列表"}));
}

TEST_F(MainWindowTest, MenusWithHiddenEntriesHidden)
{
    TFrmMain &w = window();
    QStringList tops;
    for (QAction *a : w.menuBar()->actions())
        tops << a->text();
    EXPECT_EQ(tops, (QStringList{"系统", "工具", "帮助", "Test(&T)"}));
    EXPECT_FALSE(rwtest::part<QMenu>(w, "N_Help")->menuAction()->isVisible()); // help stays hidden
    EXPECT_FALSE(rwtest::part<QMenu>(w, "N_Test")->menuAction()->isVisible());

    auto *sys = w.findChild<QMenu *>("N1");
    // menuTexts lists hidden actions too, so this list includes entries whose visibility is
    // checked separately below.
    EXPECT_EQ(menuTexts(sys), (QStringList{"Change Skin", "语言设置", "-", "指定网卡", "-", "退出"}));
    EXPECT_FALSE(w.findChild<QAction *>("N5")->isVisible());
    EXPECT_TRUE(rwtest::part<QAction>(w, "N_Lang")->isVisible());

    auto *tools = w.findChild<QMenu *>("N2");
    EXPECT_EQ(menuTexts(tools), (QStringList{"搜索设备", "设定搜索类型", "告警信息定时保存设定",
                                             "手动添加设备", "批量设置设备IP(&B)", "批量重启设备"}));
    EXPECT_FALSE(rwtest::part<QAction>(w, "N16")->isVisible());
    EXPECT_EQ(menuTexts(rwtest::part<QMenu>(w, "N_Help")), QStringList{"关于"});
    EXPECT_EQ(menuTexts(rwtest::part<QMenu>(w, "N_Test")),
              (QStringList{"GetItem(&G)", "showMem2(&S)", "ShowDevice(&D)", "ClearMemo2(&C)",
                           "TestIPAndSubNet", "添加告警信息", "从文件加载设备", "导出设备到文件"}));

    EXPECT_EQ(menuTexts(rwtest::part<QMenu>(w, "PopupMenu1")), (QStringList{"Web设置", "设备名称", "IP地址", "恢复出厂设置", "-",
                                                    "启动WEB服务", "停止WEB服务", "告警类型设置"}));
    // The start and stop actions differ only in their Tag property: 1 for start, 0 for stop.
    EXPECT_EQ(w.findChild<QAction *>("actStartWebService1")->property("Tag").toInt(), 1);
    EXPECT_EQ(w.findChild<QAction *>("actStopWebService1")->property("Tag").toInt(), 0);
    EXPECT_EQ(menuTexts(rwtest::part<QMenu>(w, "PMAlarmInfo")), (QStringList{"清除告警消息", "保存告警日志", "告警日志查询"}));
}

TEST_F(MainWindowTest, LanguageMenuOnlyForChineseSystems)
{
    // This must be set before the first window() call, because the language menu's visibility is
    // decided for the window being built.
    systemLanguage = QStringLiteral("English");
    EXPECT_FALSE(rwtest::part<QAction>(window(), "N_Lang")->isVisible());
    EXPECT_FALSE(window().findChild<QAction *>("N_Lang_line")->isVisible());
}

TEST_F(MainWindowTest, ConsoleMessageSearchNeedsLParamOneAndEnabledButton)
{
    TFrmMain &w = window();
    // Only wParam 1 with lParam 1 starts a search; lParam 0 does nothing.
    post(1, 0);
    EXPECT_EQ(searches, 0);
    post(1, 1);
    EXPECT_EQ(searches, 1);
    // Disabling the button also blocks the message path, so the message respects the same enabled
    // state as the button.
    rwtest::part<QToolButton>(w, "ToolButton7")->setEnabled(false);
    post(1, 1);
    EXPECT_EQ(searches, 1);
    post(77, 1); // unknown values are ignored
    EXPECT_EQ(searches, 1);
}

TEST_F(MainWindowTest, F3SearchesOnlyWhileWindowIsEnabled)
{
    TFrmMain &w = window();
    QTest::keyClick(rwtest::part<QTreeView>(w, "TreeView1"), Qt::Key_F3);
    EXPECT_EQ(searches, 1);
    {
        // Any QObject can be a holder. While the window lock holds it, the window is disabled and
        // F3 is ignored.
        QObject dialog; // a configuration dialog is open
        w.windowLock().hold(&dialog);
        EXPECT_FALSE(w.isEnabled());
        QTest::keyClick(&w, Qt::Key_F3);
        EXPECT_EQ(searches, 1);
        post(9999, 0); // the dialog closed: it lets go of the window itself
    }
    EXPECT_TRUE(w.isEnabled());
    QTest::keyClick(rwtest::part<QTreeView>(w, "TreeView1"), Qt::Key_F3);
    EXPECT_EQ(searches, 2);
}

TEST_F(MainWindowTest, TestMenuNeedsThePassword)
{
    TFrmMain &w = window();
    // Answers are consumed in order: the first Ctrl+Alt+T gets the wrong password, the second the
    // right one. The confirmation box uses the fake's default answer both times.
    messages.inputAnswers = {QStringLiteral("wrong"), QStringLiteral("secret20261213")};
    QTest::keyClick(rwtest::part<QTreeView>(w, "TreeView1"), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    // shown[0] is the confirmation box and shown[1] the password prompt, both from the first key
    // press.
    ASSERT_GE(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("warning"));
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("This Operation will pop-up test menu,do you wish to continue?"));
    EXPECT_EQ(messages.shown[1].title, QStringLiteral("Password check"));
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("Pls enter the password... "));
    EXPECT_FALSE(w.testMode());
    EXPECT_FALSE(rwtest::part<QMenu>(w, "N_Test")->menuAction()->isVisible());

    QTest::keyClick(rwtest::part<QTreeView>(w, "TreeView1"), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(w.testMode());
    EXPECT_TRUE(rwtest::part<QMenu>(w, "N_Test")->menuAction()->isVisible());
    EXPECT_TRUE(rwtest::part<QPlainTextEdit>(w, "Memo2")->isVisible());

    // Ctrl+Alt+H leaves test mode and hides Memo2 again. It needs no password.
    QTest::keyClick(rwtest::part<QTreeView>(w, "TreeView1"), Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(w.testMode());
    EXPECT_FALSE(rwtest::part<QPlainTextEdit>(w, "Memo2")->isVisible());
}

TEST_F(MainWindowTest, TestMenuCancelledOrWrongModifiersAsksNothingFurther)
{
    TFrmMain &w = window();
    // With Shift added the shortcut does not match, so not even the confirmation box appears.
    QTest::keyClick(rwtest::part<QTreeView>(w, "TreeView1"), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(messages.shown.empty());
    // Refusing the confirmation ends the sequence before the password prompt.
    messages.confirmAnswers = {false};
    QTest::keyClick(rwtest::part<QTreeView>(w, "TreeView1"), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(messages.shown.size(), 1u); // Cancel: no password box
    EXPECT_FALSE(w.testMode());
}

TEST_F(MainWindowTest, AClosedDialogForgetsTheBatchWindow)
{
    window();
    BatchWindowStub batch;
    // batchWindow is a plain pointer to a stack object; the message with wParam 9999 must clear it
    // before batch goes out of scope.
    console.batchWindow = &batch;
    post(9999, 0); // a dialog closed: the batch window is forgotten
    EXPECT_EQ(console.batchWindow, nullptr);
}

TEST_F(MainWindowTest, ExitClosesTheWindow)
{
    TFrmMain &w = window();
    // N25 is the exit entry of the system menu; triggering it closes the window.
    w.findChild<QAction *>("N25")->trigger();
    EXPECT_FALSE(w.isVisible());
}

namespace {

// Every action of a menu and of its submenus, separators and submenu
// entries left out.
void collectActions(QMenu *menu, QList<QAction *> &out)
{
    // Submenus are walked recursively, so nested entries are checked like top-level ones.
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (a->menu())
            collectActions(a->menu(), out);
        else
            out << a;
    }
}

} // namespace

TEST_F(MainWindowTest, EveryVisibleControlRunsAHandlerOrSaysItIsNotAvailable)
{
    TFrmMain &w = window();
    // Entering test mode first makes the hidden test menu visible, so its entries are checked as
    // well.
    messages.inputAnswers = {QStringLiteral("secret20261213")};
    QTest::keyClick(rwtest::part<QTreeView>(w, "TreeView1"), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(w.testMode()); // the test menu counts too

    QList<QAction *> actions;
    // Hidden top menus such as help are skipped, as are hidden entries below.
    for (QAction *top : w.menuBar()->actions())
        if (top->menu() && top->isVisible())
            collectActions(top->menu(), actions);
    // Popup menus are not on the menu bar, so they are collected by name.
    for (const char *popup : {"PopupMenu1", "PMAlarmInfo"})
        collectActions(rwtest::part<QMenu>(w, popup), actions);
    QStringList unavailable;
    for (QAction *a : actions) {
        if (!a->isVisible())
            continue;
        SCOPED_TRACE(a->objectName().toStdString());
        if (w.commands().has(a->objectName())) {
            EXPECT_TRUE(a->isEnabled());
        } else {
            EXPECT_FALSE(a->isEnabled());
            EXPECT_EQ(a->toolTip(), QStringLiteral("此功能尚未提供"));
            unavailable << a->objectName();
        }
    }
    auto *bar = w.findChild<QToolBar *>("ToolBar2");
    // findChildren is recursive. Unnamed buttons and those Qt names itself with the "qt_" prefix
    // are not controls of the window and are skipped.
    for (QToolButton *b : bar->findChildren<QToolButton *>()) {
        if (b->objectName().isEmpty() || b->objectName().startsWith(QLatin1String("qt_")))
            continue;
        SCOPED_TRACE(b->objectName().toStdString());
        if (w.commands().has(b->objectName())) {
            EXPECT_TRUE(b->isEnabled());
        } else {
            EXPECT_FALSE(b->isEnabled());
            EXPECT_EQ(b->toolTip(), QStringLiteral("此功能尚未提供"));
            unavailable << b->objectName();
        }
    }
    // What the later features bring; each becomes available with its handler.
    EXPECT_EQ(unavailable, (QStringList{"TestIPAndSubNet1"}));

    // A handler runs when its control is triggered.
    int runs = 0;
    // A handler added after the window exists still runs on trigger, so the command is looked up
    // when the action fires.
    w.commands().add(QStringLiteral("N36"), [&] { ++runs; });
    w.findChild<QAction *>("N36")->trigger();
    EXPECT_EQ(runs, 1);
}

TEST(MainWindowEndpoint, APortInUseIsSaidInABoxAndLogged)
{
    // Takes a free port exclusively, so the console's endpoint cannot bind it.
    QUdpSocket holder; // another user's console
    // Port 0 lets the system choose the port; localPort() reports the one chosen.
    ASSERT_TRUE(holder.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0, QUdpSocket::DontShareAddress));
    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session({home.home(), QStringLiteral("127.0.0.1")}, messages, clock);
    session.endpoint.setListenPort(holder.localPort());
    MainWindowOptions options;
    // Only with openEndpoint set does construction open the endpoint; the fixture tests leave it
    // unset.
    options.openEndpoint = true;
    TFrmMain window(session, options);
    EXPECT_FALSE(session.endpoint.isOpen());
    // Exactly one box: the failed bind is reported once, as a warning box whose text carries the
    // port number.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, QStringLiteral("warningBox"));
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("警告"));
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("UDP端口 %1 已被占用（可能本机已有另一个控制台在运行），本控制台收不到任何设备的消息。")
                  .arg(holder.localPort()));
    // Besides the box, the reason is appended to the error log in the temporary home.
    QFile log(home.home().errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Open UDP endpoint error, reason: "));
}
