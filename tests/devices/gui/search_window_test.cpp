/*
 * Runs the main window's device search end to end against a loopback device. A toolbar click or a
 * controller call sends a sweep of search frames, a wait dialog resends them and closes on its
 * own, and the replies fill the registry. The fixture builds one CoreSession whose console,
 * registry, settings and catalog are shared by the window and by the assertions. It records every
 * datagram the loopback device receives, so each test can check the frame order by destination and
 * type byte. Further tests cover the refresh timer, the guard that keeps a refresh or a second
 * search from taking over a pending operation, the search-type dialog's read and write of
 * Sys/SearchType, and the manual IP list dialog.
 */
#include "app/UMain.h"
#include "console/core_session.h"
#include "config/gui/UAddDevice.h"
#include "devices/gui/UFilterDevice.h"
#include "devices/gui/UWait.h"
#include "devices/gui/search_controller.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "console/reply_dispatcher.h"
#include "storage/profile_file.h"
#include "storage/settings.h"
#include "support/fake_messages.h"
#include "support/loopback_device.h"
#include "support/loopback_endpoint.h"
#include "support/operation_helpers.h"
#include "support/temp_home.h"
#include "protocol/test_bytes.h"
#include "topology/diagram/diagram_document.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QProgressBar>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include "gui/window_parts.h"

#include <gtest/gtest.h>

using namespace rw;

namespace {

// Members are built in declaration order, so device, home, messages and clock exist before session
// is built from them. The reference members are aliases into session. main is created only in
// SetUp, after the endpoint and the device are open.
class SearchWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The session's endpoint has to be bound on loopback before the window uses it.
        // ASSERT_NO_FATAL_FAILURE ends SetUp if the helper failed.
        ASSERT_NO_FATAL_FAILURE(rwtest::openOnLoopback(session.endpoint));
        ASSERT_TRUE(device.open());
        // Search commands go to the loopback device's port, so its answers come back through the
        // session's endpoint.
        console.commandPort = device.port();
        main = std::make_unique<TFrmMain>(session);
        // This pointer does not own the controller. It stays valid only as long as main lives.
        search = &main->search();
        main->show();
    }

    // Writes the raw value into the settings file itself rather than going through Settings. The
    // search then takes the type from the file, and the first test shows that an unrecognised
    // value is left there untouched.
    void writeSearchType(const char *type)
    {
        ProfileFile(home.home().settingsFile()).writeString("Sys", "SearchType", QString::fromLatin1(type));
    }
    // Reads the file rather than the Settings object, so the tests see what actually reached the
    // disk.
    QString fileSearchType() const
    {
        return ProfileFile(home.home().settingsFile()).readString("Sys", "SearchType");
    }
    int deviceCount() const { return registry.DeviceCount(); }
    QStringList sentTypes() const
    {
        QStringList out;
        for (const auto &r : device.got)
            out << r.destination + QLatin1Char(' ') + QString::number(quint8(r.bytes.at(5)), 16);
        return out;
    }

    rwtest::LoopbackDevice device;
    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session{{home.home(), QString()}, messages, clock};
    Console &console = session.console;
    DeviceRegistry &registry = session.registry;
    Settings &settings = session.settings;
    MessageCatalog &catalog = session.catalog;
    std::unique_ptr<TFrmMain> main;
    SearchController *search = nullptr;
};

TEST_F(SearchWindowTest, ButtonSearchesWaitsAndFillsTheTree)
{
    main->setManualList({QStringLiteral("127.0.0.2"), QStringLiteral(" 127.0.0.3 ")});
    writeSearchType("13"); // not a type: all devices, and the file keeps it
    QTest::mouseClick(rwtest::part<QToolButton>(*main, "ToolButton7"), Qt::LeftButton);

    // Only the first 8 frames are compared. The wait dialog resends afterwards, so the total can
    // be larger. The ASSERT makes sure mid(0, 8) has all 8 entries.
    ASSERT_GE(device.got.size(), 8u);
    // An untyped search sends each step twice, as a short and a long frame. The order is broadcast
    // type 11, then each manual address with type 11, then broadcast type 12, giving 2 + 2 + 2 + 2
    // = 8 frames.
    EXPECT_EQ(sentTypes().mid(0, 8),
              (QStringList{"255.255.255.255 11", "255.255.255.255 11", "127.0.0.2 11", "127.0.0.2 11",
                           "127.0.0.3 11", "127.0.0.3 11", "255.255.255.255 12", "255.255.255.255 12"}));
    EXPECT_EQ(fileSearchType(), QStringLiteral("13"));
    // The device received several type 11 frames, yet it ends up as a single registry entry.
    EXPECT_EQ(deviceCount(), 1);
    // After the wait closes, the window is enabled again, the console is back to Idle and no
    // message box was shown.
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(console.pending(), PendingOp::Idle);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SearchWindowTest, TypedSearchAsksForOneTypeOnly)
{
    // With "12" every frame, resends included, carries type 12. Because the loopback device only
    // answers type 11, nothing is registered.
    writeSearchType("12");
    search->ToolButton7Click();
    for (const QString &s : sentTypes())
        EXPECT_TRUE(s.endsWith(QLatin1String(" 12"))) << qPrintable(s);
    EXPECT_EQ(deviceCount(), 0); // the device only answers type 11
}

TEST_F(SearchWindowTest, AutomaticRefreshTimerFollowsTheFoundDevicesAndKeepsItsInterval)
{
    // Nothing ever found: the timer stops after the search.
    device.answer = false;
    rwtest::part<QCheckBox>(*main, "ChRef")->setChecked(true);
    // Clicking asks for confirmation first; the text is checked below. The fake's default answer
    // accepts, so auto refresh turns on and a search runs. With no device found, the timer is left
    // stopped.
    search->ChRefClick();
    EXPECT_TRUE(search->autoRefresh());
    EXPECT_FALSE(rwtest::part<QTimer>(*main, "TimerInval")->isActive());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("确实要选择自动刷新功能吗？")});

    // Found: the timer runs at the interval chosen when the box was checked.
    device.answer = true;
    // Index 0 maps to 10000 ms, as in the RefreshIntervalMs table (10 s). The interval is taken
    // from the combo box when the box is checked.
    rwtest::part<QComboBox>(*main, "CbInterval")->setCurrentIndex(0);
    search->ChRefClick();
    ASSERT_TRUE(rwtest::part<QTimer>(*main, "TimerInval")->isActive());
    EXPECT_EQ(rwtest::part<QTimer>(*main, "TimerInval")->interval(), 10000);
    // Index 3 would be 600000 ms. The search that follows keeps the timer at 10000, because
    // changing the combo box alone does not reset the interval.
    rwtest::part<QComboBox>(*main, "CbInterval")->setCurrentIndex(3);
    search->ToolButton7Click();
    EXPECT_EQ(rwtest::part<QTimer>(*main, "TimerInval")->interval(), 10000);

    // No: the box is unchecked, refresh is off and the timer stops.
    messages.confirmAnswers = {false};
    search->ChRefClick();
    EXPECT_FALSE(rwtest::part<QCheckBox>(*main, "ChRef")->isChecked());
    EXPECT_FALSE(search->autoRefresh());
    EXPECT_FALSE(rwtest::part<QTimer>(*main, "TimerInval")->isActive());
}

TEST_F(SearchWindowTest, RefreshRunsThreePassesWithoutTheWaitDialogAndThenTakesReportsAgain)
{
    // The tick starts pass 1 and returns while the registry is still empty. Until the refreshed
    // signal arrives, the buttons and the N_TestLoadDevices action stay disabled.
    search->TimerInvalTimer();
    // While a pass has emptied the registry, what touches the devices is off.
    EXPECT_EQ(search->refreshPass(), 1);
    for (const char *name : {"ToolButton1", "ToolButton8", "ToolButton14", "ToolButton7"})
        EXPECT_FALSE(rwtest::part<QToolButton>(*main, name)->isEnabled()) << name;
    EXPECT_FALSE(rwtest::part<QAction>(*main, "N_TestLoadDevices")->isEnabled());
    // Waits for the refreshed signal for up to 10000 ms; the ASSERT ends the test if it does not
    // come.
    ASSERT_TRUE(rwtest::WaitForSignal(search, &SearchController::refreshed, 10000));
    for (const char *name : {"ToolButton1", "ToolButton8", "ToolButton14", "ToolButton7"})
        EXPECT_TRUE(rwtest::part<QToolButton>(*main, name)->isEnabled()) << name;
    // There are three passes of one short and one long type 12 broadcast each, so 3 × 2 = 6. No
    // wait dialog runs here, so there are no extra resends.
    EXPECT_EQ(sentTypes().count(QStringLiteral("255.255.255.255 12")), 6);
    EXPECT_EQ(deviceCount(), 1);
    // Between two refreshes nothing is pending: port and I/O reports become rows.
    EXPECT_EQ(console.pending(), PendingOp::Idle);
    // Feeds the dispatcher a synthetic report built by rwtest::Placed from byte runs at the given
    // offsets. Because the console is Idle, the report becomes exactly one alarm, whose
    // description is checked below.
    session.dispatcher.UDPUDPRead(rwtest::Placed(101, {{0, "7F 30 01"}, {77, "C0 A8 01 0A"}, {81, "01"}, {91, "01"}}));
    ASSERT_EQ(session.alarms.count(), 1);
    EXPECT_EQ(session.alarms.at(0).MsgDescription, QStringLiteral("IO0告警:1上电"));
}

// A refresh tick while a command awaits its answer (or a batch runs) is
// skipped: the operation, its registry and its acknowledgement stay.
TEST_F(SearchWindowTest, ARefreshTickNeverTakesOverAnotherOperation)
{
    // A real search first gives the registry one device and a known count of frames sent.
    search->ToolButton7Click();
    ASSERT_EQ(deviceCount(), 1);
    const qsizetype sent = sentTypes().size();
    for (const PendingOp op : {PendingOp::SetNetwork, PendingOp::BatchSetNetwork}) {
        // SetOperation marks the console as busy with op without running it. The tick that follows
        // must leave the pass counter at 0, send nothing, keep the device and the pending op, and
        // leave the search button enabled.
        rwtest::SetOperation(console, op);
        search->TimerInvalTimer();
        EXPECT_EQ(search->refreshPass(), 0);
        EXPECT_EQ(sentTypes().size(), sent);
        EXPECT_EQ(deviceCount(), 1);
        EXPECT_EQ(console.pending(), op);
        EXPECT_TRUE(rwtest::part<QToolButton>(*main, "ToolButton7")->isEnabled());
    }
    // Puts the console back to Idle before the fixture tears the window down.
    rwtest::SetOperation(console, PendingOp::Idle);
}

// The wait ends when its time is up, not on Escape or its close button.
TEST_F(SearchWindowTest, EscapeDoesNotEndTheSearchWait)
{
    // Counts how many times the poke found the wait dialog on screen.
    int rejected = 0;
    // Each pause now processes events. This lets the poke timer fire while the search is inside
    // its wait.
    search->pause = [&](int ms) { PumpEventsFor(ms); };
    // Once the wait shows: Escape, then its close button.
    QTimer poke;
    poke.setInterval(50);
    // Every 50 ms the timer looks for a visible TFrmWait. On the first one it stops itself,
    // presses Escape and then calls close(). The dialog must still be visible and the console
    // still in Search, so neither action ends the wait. The loop below checks that this happened
    // exactly once and that the search then finished normally.
    QObject::connect(&poke, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *wait = qobject_cast<TFrmWait *>(w);
            if (!wait || !wait->isVisible())
                continue;
            poke.stop();
            QTest::keyClick(wait, Qt::Key_Escape);
            wait->close();
            ++rejected;
            EXPECT_TRUE(wait->isVisible());
            EXPECT_EQ(console.pending(), PendingOp::Search);
        }
    });
    poke.start();
    search->ToolButton7Click();
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(console.pending(), PendingOp::Idle);
    EXPECT_EQ(deviceCount(), 1);
}

TEST_F(SearchWindowTest, ASecondSearchRequestDuringASweepChangesNothing)
{
    // Only the first pause injects requests, so the requests made inside it do not recurse.
    int nested = 0;
    bool buttonEnabled = true;
    search->pause = [&](int ms) {
        if (nested++ == 0) {
            // The pauses let events in: F3, the button, the console message.
            buttonEnabled = rwtest::part<QToolButton>(*main, "ToolButton7")->isEnabled();
            // Three re-entrant requests: the controller's click, the window's own click handler
            // and a refresh tick. Each must be ignored while a search is pending.
            search->ToolButton7Click();
            main->ToolButton7Click();
            search->TimerInvalTimer();
        }
        PumpEventsFor(ms);
    };
    search->ToolButton7Click();
    EXPECT_FALSE(buttonEnabled);
    // One sweep (and the wait's resends of it), not two.
    EXPECT_EQ(sentTypes().mid(0, 4), (QStringList{"255.255.255.255 11", "255.255.255.255 11",
                                                  "255.255.255.255 12", "255.255.255.255 12"}));
    // An even count of type 12 broadcasts shows they only come as short/long pairs. The bound of 6
    // limits them to the first pair plus the wait's resends.
    EXPECT_EQ(sentTypes().count(QStringLiteral("255.255.255.255 12")) % 2, 0);
    EXPECT_LE(sentTypes().count(QStringLiteral("255.255.255.255 12")), 6);
    EXPECT_TRUE(rwtest::part<QToolButton>(*main, "ToolButton7")->isEnabled());
    EXPECT_EQ(console.pending(), PendingOp::Idle);
}

TEST_F(SearchWindowTest, ABadManualAddressIsSkippedAndLoggedAndTheSweepGoesOn)
{
    main->setManualList({QString(), QStringLiteral("10.0.0.x"), QStringLiteral("127.0.0.2")});
    search->ToolButton7Click();
    EXPECT_EQ(sentTypes().mid(0, 6), (QStringList{"255.255.255.255 11", "255.255.255.255 11", "127.0.0.2 11",
                                                  "127.0.0.2 11", "255.255.255.255 12", "255.255.255.255 12"}));
    // A bad address produces no message box. It is only written to the error log, with the address
    // quoted.
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(deviceCount(), 1);
    QFile log(home.home().errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Search skipped the manual address ''")));
    EXPECT_TRUE(text.contains(QStringLiteral("Search skipped the manual address '10.0.0.x'")));
}

TEST_F(SearchWindowTest, TheWaitDialogsProgressNeverFalls)
{
    TFrmWait wait(nullptr, nullptr, QStringLiteral("wait"), {});
    // kProgressMax is 120 here, as shown by raiseTo(100) giving 120. raiseTo takes a percentage of
    // that maximum.
    wait.ProgressBar1->setMaximum(SearchWait::kProgressMax);
    // The bar starts above the 70% mark, so raising it to 70% must leave it at 110.
    wait.ProgressBar1->setValue(110);
    wait.raiseTo(70); // 84 of 120
    EXPECT_EQ(wait.ProgressBar1->value(), 110);
    wait.raiseTo(100);
    EXPECT_EQ(wait.ProgressBar1->value(), 120);
}

TEST_F(SearchWindowTest, SendingErrorShowsTheReasonInAWarning)
{
    // With the endpoint closed, the first send throws. The search shows a single warning box whose
    // text starts with the error reason prefix.
    session.endpoint.CloseEndpoint();
    search->ToolButton7Click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, QStringLiteral("warningBox"));
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Infomation"));
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("操作出错，原因："))) << qPrintable(messages.shown[0].text);
    // After the failure the window is usable again and the console is Idle.
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(console.pending(), PendingOp::Idle); // nothing waits: reports flow again
}

TEST_F(SearchWindowTest, SearchTypeDialogSaysSuccessOnlyAfterTheWrite)
{
    // A settings file that cannot be written: a folder stands in its place.
    const QString file = home.home().settingsFile();
    QFile::remove(file);
    // mkpath creates a directory at the settings file's path, so the dialog's write fails.
    ASSERT_TRUE(QDir().mkpath(file));
    TFrmFilterDevice dialog(settings, messages, catalog);
    dialog.RBSerial->setChecked(true);
    dialog.BtnOK->click();
    // After the failed write the dialog is not accepted. It shows exactly one plain message
    // carrying the error text, not the success text.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, QStringLiteral("plain"));
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("操作出错，原因：Unable to write to ")))
        << messages.shown[0].text.toStdString();
}

TEST_F(SearchWindowTest, SearchTypeDialogReadsAndWritesTheSetting)
{
    // The stored "13" is shown as the "all" choice.
    writeSearchType("13");
    {
        TFrmFilterDevice dialog(settings, messages, catalog);
        EXPECT_TRUE(dialog.RBAll->isChecked());
        // Leaving through Button2 writes nothing, so the file still holds "13".
        dialog.Button2->click();
    }
    EXPECT_EQ(fileSearchType(), QStringLiteral("13"));
    {
        TFrmFilterDevice dialog(settings, messages, catalog);
        // Choosing serial and pressing OK writes "12" and shows the success text once. A new
        // dialog reads "12" back as serial.
        dialog.RBSerial->setChecked(true);
        dialog.BtnOK->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("操作成功！")});
    EXPECT_EQ(fileSearchType(), QStringLiteral("12"));
    TFrmFilterDevice again(settings, messages, catalog);
    EXPECT_TRUE(again.RBSerial->isChecked());
}

class AddIpTest : public ::testing::Test
{
protected:
    // Builds the dialog with callbacks bound to fixture fields. found supplies the found
    // addresses, setManualList writes into cbip, and saveName and openName let a test pick the
    // export and import files.
    std::unique_ptr<TFrmAddIP> dialog(const QStringList &list = {})
    {
        TFrmAddIP::Context c;
        c.messages = &messages;
        c.catalog = &catalog;
        c.foundAddresses = [this] { return found; };
        c.ipListFile = home.sysFile(QStringLiteral("IpList.dt"));
        c.setManualList = [this](const QStringList &l) { cbip = l; };
        c.saveFileName = [this] { return saveName; };
        c.openFileName = [this] { return openName; };
        return std::make_unique<TFrmAddIP>(c, list);
    }
    // Clears the field, types the text and presses Return, which submits one address to the list.
    void type(TFrmAddIP &d, const QString &text)
    {
        d.EdtIP->clear();
        QTest::keyClicks(d.EdtIP, text);
        QTest::keyClick(d.EdtIP, Qt::Key_Return);
    }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    MessageCatalog catalog;
    QStringList found;
    // cbip starts with "old", so the tests can see the dialog replace it.
    QStringList cbip{QStringLiteral("old")};
    QString saveName, openName;
};

TEST_F(AddIpTest, TypedAddressesFollowTheRules)
{
    auto d = dialog();
    type(*d, QStringLiteral("10.0.0.5"));
    type(*d, QStringLiteral("10.0.0.5"));
    type(*d, QStringLiteral("0.1.2.3"));
    type(*d, QStringLiteral("127.0.0.1"));
    type(*d, QStringLiteral("1.2.3"));
    type(*d, QStringLiteral("192.168.1.255"));
    EXPECT_EQ(d->listItems(), (QStringList{"10.0.0.5", "192.168.1.255"}));
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("设备IP地址重复，请重新输入!"),
                           QStringLiteral("不是一个有效的项目,请指定一个1~223的值"),
                           QStringLiteral("以127开头的ip地址无效,它保留用作环回地址,请指定一个1~223的值"),
                           QStringLiteral("IP地址无效,请重新输入!")}));

    // The key filter drops letters and other signs.
    d->EdtIP->clear();
    // The key filter keeps digits and dots only, so "1a0.b0-.x1" becomes "10.0.1".
    QTest::keyClicks(d->EdtIP, QStringLiteral("1a0.b0-.x1"));
    EXPECT_EQ(d->EdtIP->text(), QStringLiteral("10.0.1"));
}

TEST_F(AddIpTest, CheckedFoundDevicesAreAddedAndOkRewritesTheList)
{
    found = {QStringLiteral("10.1.1.1"), QStringLiteral("10.1.1.2")};
    QFile f(home.sysFile(QStringLiteral("IpList.dt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The IpList.dt file has a gap (IP1 and IP3). The list passed to the dialog, not the file,
    // decides the starting entries.
    f.write("[IpList]\r\nIP1=10.9.9.9\r\nIP3=10.9.9.8\r\n");
    f.close();

    auto d = dialog({QStringLiteral("10.9.9.9"), QStringLiteral("192.168.5.1")});
    d->show();
    // The check list shows the two found addresses. The two calls that follow append both of them
    // after the existing entries.
    ASSERT_EQ(d->CheckListBox1->count(), 2);
    EXPECT_EQ(d->CheckListBox1->item(1)->text(), QStringLiteral("10.1.1.2"));
    d->BitBtn5Click();
    d->SpeedButton1Click();
    EXPECT_EQ(d->listItems(), (QStringList{"10.9.9.9", "192.168.5.1", "10.1.1.1", "10.1.1.2"}));

    // Saving pushes the four entries into cbip, reports the count and rewrites the file as
    // IP1..IP4, so IP4 holds the last address.
    d->BitBtn4Click();
    EXPECT_EQ(cbip, (QStringList{"10.9.9.9", "192.168.5.1", "10.1.1.1", "10.1.1.2"}));
    EXPECT_EQ(messages.texts().last(), QStringLiteral("设置成功,共 4 台设备."));
    const ProfileFile file(home.sysFile(QStringLiteral("IpList.dt")));
    EXPECT_EQ(file.readString("IpList", "IP4"), QStringLiteral("10.1.1.2"));

    // An empty list empties the combo box and reports 0.
    d->ListView1->clear();
    // Saving an empty list clears cbip, reports 0 and removes IP1, so reading it falls back to
    // "none".
    d->BitBtn4Click();
    EXPECT_TRUE(cbip.isEmpty());
    EXPECT_EQ(messages.texts().last(), QStringLiteral("设置成功,共 0 台设备."));
    EXPECT_EQ(file.readString("IpList", "IP1", "none"), QStringLiteral("none"));
}

TEST_F(AddIpTest, ExportAndImportIpFiles)
{
    auto d = dialog();
    // Exporting an empty list only shows a message and writes nothing.
    d->N2Click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("列表为空不能导出!")});

    type(*d, QStringLiteral("10.0.0.5"));
    saveName = home.path() + QStringLiteral("/list.ip");
    d->N2Click();
    // ".IP" is added because "list.ip" does not end in ".IP" with that exact case. Each address is
    // padded to 20 characters: 8 characters plus 12 blanks, then CRLF.
    QFile f(home.path() + QStringLiteral("/list.ip.IP"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("10.0.0.5            \r\n"));
    f.close();

    QFile in(home.path() + QStringLiteral("/in.IP"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write("  1.2.3\r\n\r\n10.0.0.5\r\n");
    in.close();
    openName = in.fileName();
    // Importing replaces the list. Lines are trimmed, empty lines are kept, and nothing is
    // validated: "1.2.3" is taken even though typing it was rejected.
    d->N3Click();
    EXPECT_EQ(d->listItems(), (QStringList{"1.2.3", "", "10.0.0.5"}));
}

} // namespace
