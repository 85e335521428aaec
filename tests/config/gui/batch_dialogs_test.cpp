// The batch dialogs in the window, with a recorder where the endpoint would
// send and a scripted ARP probe: what the checks refuse, how a run shows its
// rows, its time-outs, acknowledgements, cancel and close, and the monitoring
// commands on the wire.

#include "app/UMain.h"
#include "common/console_message.h"
#include "common/errors.h"
#include "config/gui/UAllIp.h"
#include "config/gui/UAllManageIP.h"
#include "config/gui/UAllRestart.h"
#include "config/gui/batch_controller.h"
#include "config/gui/ip_edit.h"
#include "console/core_session.h"
#include "protocol/udp_endpoint.h"
#include "support/fake_messages.h"
#include "protocol/codec.h"
#include "support/operation_helpers.h"
#include "support/plant_builder.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QClipboard>
#include <QHeaderView>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include "gui/window_parts.h"

#include <gtest/gtest.h>

using namespace rw;

namespace {

// Stands in for the endpoint's sender, so no datagram leaves the process. With fail set, each call
// throws NetworkError before anything is recorded, so a failed send leaves no entry in sent.
class Recorder : public DatagramSender
{
public:
    // One recorded datagram: its destination and its bytes. The port is not kept.
    struct Sent
    {
        QString host;
        QByteArray bytes;
    };
    // Kept in send order, so tests can compare each index with the frame they expect at that
    // position.
    QList<Sent> sent;
    bool fail = false; // the network is unreachable: every send fails
    void SendDatagram(const QString &host, quint16, const QByteArray &bytes) override
    {
        // Checked before the append, so a run against an unreachable network leaves sent empty.
        if (fail)
            throw NetworkError(QStringLiteral("Network is unreachable"));
        sent.append({host, bytes});
    }
    // Class and command bytes with the frame length, "1005/208".
    QStringList frames() const
    {
        QStringList out;
        // Byte 0 is skipped. Bytes 1 and 2 are hex-encoded and followed by the whole length, so a
        // 208-byte frame holding 0x10 0x05 at offsets 1 and 2 reads "1005/208".
        for (const Sent &s : sent)
            out << QString::fromLatin1(s.bytes.mid(1, 2).toHex()) + '/' + QString::number(s.bytes.size());
        return out;
    }
};

// The address argument is ignored: every probe gets the same answer, "No".
class ScriptedArp : public ArpProbe
{
public:
    QString ArpOwner(const QString &) override { return QStringLiteral("No"); }
};

// Keeps the main window's console messages, and keeps a search (1/1) from
// starting.
class MainMessages : public QObject
{
public:
    // Holds each console message's wParam and lParam in arrival order. Tests only ask contains(),
    // so order and repeats do not matter.
    QList<QPair<int, long long>> got;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Events of any other type pass on to the window untouched.
        if (e->type() != ConsoleMessageEvent::eventType())
            return false;
        auto *m = static_cast<ConsoleMessageEvent *>(e);
        got.append({m->wParam(), m->lParam()});
        // Every console message is recorded, but only the one with wParam 1 is swallowed. All the
        // others still reach the main window.
        return m->wParam() == 1;
    }
};

class BatchDialogsTest : public ::testing::Test
{
protected:
    // The devices go into the registry before the window is built, so the window sees them from
    // the start. The filter, probe, sender and pause are all in place before show(), so nothing
    // reaches a real network.
    void start(int devices)
    {
        rwtest::PlantBuilder p;
        // With devices at 0 the registry stays empty, which is the case
        // EveryEntryAsksForASearchFirst needs.
        for (int i = 0; i < devices; ++i)
            p.device();
        p.addTo(session.registry);
        main = std::make_unique<TFrmMain>(session);
        main->installEventFilter(&mainMessages);
        main->batches().setArp(&arp);
        main->batches().setSender(&wire);
        // Any wait the batch controller asks for returns at once, so runs move on without
        // sleeping.
        main->batches().setPause([](int) {});
        main->show();
    }

    // Uses EXPECT rather than ASSERT because the helper must return a reference. A failed check
    // still hands back the controller's dialog.
    TFrmAllIp &openAddresses()
    {
        EXPECT_TRUE(main->runCommand("ToolButton14"));
        TFrmAllIp &d = main->batches().addressDialog();
        EXPECT_TRUE(d.isVisible());
        return d;
    }
    // Expects an item in the cell: a cell with no item would dereference null.
    QString cell(QTableWidget *grid, int row, int column) { return grid->item(row, column)->text(); }
    // Reads column c from top to bottom, one entry per row.
    QStringList column(QTableWidget *grid, int c)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << cell(grid, r, c);
        return out;
    }
    // The event is delivered synchronously to the run registered on the console. If no run is
    // registered, the ASSERT only leaves this helper, and the event is dropped.
    void sendToRun(ConsoleMessageEvent &&e)
    {
        ASSERT_TRUE(session.console.batchWindow);
        QCoreApplication::sendEvent(session.console.batchWindow, &e);
    }
    // Column 5 holds a row's status. The helper polls the event loop for up to 5000 ms and returns
    // false if the text never appears.
    bool waitForStatus(QTableWidget *grid, int row, const QString &status)
    {
        return QTest::qWaitFor([&] { return cell(grid, row, 5) == status; }, 5000);
    }
    // One row with a new address, the others left alone; the time-out long
    // enough that only the test's messages time a row out.
    void runOneRow(TFrmAllIp &d, int retries)
    {
        d.StringGrid1->item(0, 6)->setText(QStringLiteral("10.1.0.50"));
        d.spEdtOverTime->setValue(15);
        d.spEdtReTimes->setValue(retries);
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        // The run starts from the event loop, so the helper waits until row 0 shows "Editing"
        // before the test drives any messages.
        ASSERT_TRUE(waitForStatus(d.StringGrid1, 0, QStringLiteral("Editing")));
    }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    // The session is built from the home directory and an empty string, the fake message boxes and
    // the fake clock. It is declared after them, so they exist before it.
    CoreSession session{{home.home(), QString()}, messages, clock};
    Recorder wire;
    ScriptedArp arp;
    MainMessages mainMessages;
    // Declared last, so the window is destroyed first, while the session, recorder, probe and
    // filter it points to still exist.
    std::unique_ptr<TFrmMain> main;
};

// With no devices, each of the four entries must show a single information box and leave the
// window enabled.
TEST_F(BatchDialogsTest, EveryEntryAsksForASearchFirst)
{
    start(0);
    for (const char *name : {"N_BatchIP", "ToolButton14", "N16", "ToolButton15"}) {
        SCOPED_TRACE(name);
        // Cleared for each entry, so the size check counts only that entry's box.
        messages.shown.clear();
        ASSERT_TRUE(main->runCommand(QString::fromLatin1(name)));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].kind, QStringLiteral("information"));
        EXPECT_EQ(messages.shown[0].text, QStringLiteral("请先搜索设备！"));
        EXPECT_TRUE(main->isEnabled());
    }
}

TEST_F(BatchDialogsTest, StartAddressHandsOutConsecutiveAddressesUpTo254)
{
    start(10);
    TFrmAllIp &d = openAddresses();
    // An open address dialog keeps the main window disabled.
    EXPECT_FALSE(main->isEnabled());
    EXPECT_EQ(d.StringGrid1->columnCount(), 9);
    EXPECT_EQ(d.StringGrid1->horizontalHeaderItem(7)->text(), QStringLiteral("新子网掩码"));
    EXPECT_EQ(cell(d.StringGrid1, 3, 1), QStringLiteral("02-00-00-00-00-03"));
    EXPECT_EQ(d.ipEdtBegin->text(), QStringLiteral("10.1.0.2")); // the first row's address

    // Ten rows starting at .250 would end at .259, which is past 254. The range is refused, and no
    // row gets a new address.
    d.ipEdtBegin->setText(QStringLiteral("192.168.1.250"));
    QTest::mouseClick(d.btnSetRange, Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, QStringLiteral("plain"));
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("ip地址范围将超过254，请减小开始地址."));
    EXPECT_EQ(column(d.StringGrid1, 6), QStringList(10, QString()));

    // Ten rows from .245 end exactly at .254, so the last row takes the highest allowed address.
    d.ipEdtBegin->setText(QStringLiteral("192.168.1.245"));
    QTest::mouseClick(d.btnSetRange, Qt::LeftButton);
    QStringList expected;
    for (int i = 245; i <= 254; ++i)
        expected << QStringLiteral("192.168.1.%1").arg(i);
    EXPECT_EQ(column(d.StringGrid1, 6), expected);
    EXPECT_EQ(column(d.StringGrid1, 7), QStringList(10, QString())); // 0.0.0.0: keep the mask

    d.close();
    // The window is enabled again only after close is handled, so this is polled rather than
    // checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->isEnabled(); }, 1000));
}

TEST_F(BatchDialogsTest, DuplicateNewAddressesStopTheCheckAndSendNothing)
{
    start(3);
    TFrmAllIp &d = openAddresses();
    d.StringGrid1->item(0, 6)->setText(QStringLiteral("10.1.0.60"));
    d.StringGrid1->item(1, 6)->setText(QStringLiteral("10.1.0.60"));
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    // Rows are counted from 1: the second row's address repeats the first row's.
    EXPECT_EQ(messages.texts(), QStringList{"新IP地址第:2行，与第1行重复."});
    EXPECT_EQ(d.statusPanelText(), QStringLiteral("IP地址判断完毕."));
    EXPECT_TRUE(d.Button1->isEnabled());
    // Gives any delayed send time to happen before checking that the wire stayed empty.
    QTest::qWait(400);
    EXPECT_TRUE(wire.sent.isEmpty());
    // No run was registered on the console, so the check stopped the run before it started.
    EXPECT_FALSE(session.console.batchWindow);
}

TEST_F(BatchDialogsTest, NewAddressCellsTakeDigitsAndDotsAndAtMostFifteenCharacters)
{
    start(2);
    TFrmAllIp &d = openAddresses();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.StringGrid1->setCurrentCell(0, 6);
    d.StringGrid1->setFocus();
    // The keys "1" then "0a.1 x.2" leave only digits and dots: 'a', the space and 'x' are dropped,
    // giving "10.1.2".
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0a.1 x.2"));
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(d.StringGrid1->isAncestorOf(editor));
    QTest::keyClick(editor, Qt::Key_Return);
    // The grid takes the editor's text once the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.run().rows()[0].newIp == QLatin1String("10.1.2"); }, 1000));
    EXPECT_EQ(cell(d.StringGrid1, 0, 6), QStringLiteral("10.1.2"));
    EXPECT_TRUE(messages.shown.empty());

    // Ctrl+X takes the text out, Ctrl+V puts it into another row.
    d.StringGrid1->setFocus();
    // Cuts from the current cell, row 0 column 6, and leaves that cell empty.
    QTest::keyClick(d.StringGrid1, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(cell(d.StringGrid1, 0, 6), QString());
    d.StringGrid1->setCurrentCell(1, 6);
    QTest::keyClick(d.StringGrid1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cell(d.StringGrid1, 1, 6), QStringLiteral("10.1.2"));

    const struct
    {
        const char *typed, *kept;
    } cases[] = {{".10.1.0.9", ""}, {"10.1.0.1000000000", "10.1.0.10000000"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        messages.shown.clear();
        d.StringGrid1->item(0, 6)->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(cell(d.StringGrid1, 0, 6), QString::fromLatin1(c.kept));
        EXPECT_EQ(d.run().rows()[0].newIp, QString::fromLatin1(c.kept));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].kind, QStringLiteral("information"));
        EXPECT_EQ(messages.shown[0].text, QStringLiteral("IP地址无效,请重新输入!"));
    }
}

TEST_F(BatchDialogsTest, ASilentDeviceIsRetriedThenFailed)
{
    start(2);
    TFrmAllIp &d = openAddresses();
    // Two retries: the third time-out fails the row.
    ASSERT_NO_FATAL_FAILURE(runOneRow(d, 2));
    EXPECT_TRUE(d.Gauge1->isVisible());
    // Each expired time-out moves the row on by one try. The retry count shows first, and ",
    // Failed" is added after the last retry.
    for (const char *status : {"Retry: 1", "Retry: 2", "Retry: 2, Failed"}) {
        ASSERT_TRUE(rwtest::ExpireTimeout(session.console));
        EXPECT_EQ(cell(d.StringGrid1, 0, 5), QString::fromLatin1(status));
    }
    // The first send and two resends, each short then long, by broadcast.
    EXPECT_EQ(wire.frames(), QStringList({"1005/208", "1005/244"}) + QStringList({"1005/208", "1005/244"}) +
                                 QStringList({"1005/208", "1005/244"}));
    EXPECT_EQ(wire.sent[0].host, QStringLiteral("255.255.255.255"));
    // The summary box follows the run's end on the event loop, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }, 5000));
    EXPECT_EQ(messages.texts(), QStringList{"成功: 0, 失败1"});
    EXPECT_EQ(d.statusPanelText(), QStringLiteral("IP地址设置完毕."));
    EXPECT_TRUE(d.Button1->isEnabled());
    EXPECT_FALSE(d.Gauge1->isVisible());
}

TEST_F(BatchDialogsTest, AnAcknowledgementSetsTheRowAndClosingAsksForANewSearch)
{
    start(2);
    TFrmAllIp &d = openAddresses();
    ASSERT_NO_FATAL_FAILURE(runOneRow(d, 3));
    // The same event kind, but carrying the second device's MAC. It is ignored because only row 0
    // is awaited.
    sendToRun(BatchAckEvent(4, QStringLiteral("020000000001"))); // another device: not the awaited row
    EXPECT_EQ(cell(d.StringGrid1, 0, 5), QStringLiteral("Editing"));
    sendToRun(BatchAckEvent(4, QStringLiteral("020000000000")));
    EXPECT_EQ(cell(d.StringGrid1, 0, 5), QStringLiteral("OK"));
    // On "OK" the current-address column takes the new address.
    EXPECT_EQ(cell(d.StringGrid1, 0, 2), QStringLiteral("10.1.0.50"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }, 5000));
    EXPECT_EQ(messages.texts(), QStringList{"成功: 1, 失败0"});

    d.close();
    EXPECT_FALSE(d.isVisible());
    // Gives the main window's messages time to arrive before they are looked for.
    QTest::qWait(50);
    EXPECT_TRUE(mainMessages.got.contains(qMakePair(9999, 0LL)));
    EXPECT_TRUE(mainMessages.got.contains(qMakePair(1, 1LL)));
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(BatchDialogsTest, ClosingIsRefusedWhileRunningAndCancelCountsTheRestAsFailed)
{
    start(3);
    TFrmAllIp &d = openAddresses();
    // From .70, the three rows get .70, .71 and .72.
    d.ipEdtBegin->setText(QStringLiteral("10.1.0.70"));
    QTest::mouseClick(d.btnSetRange, Qt::LeftButton);
    d.spEdtOverTime->setValue(15);
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(d.StringGrid1, 0, QStringLiteral("Editing")));

    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.statusPanelText(), QStringLiteral("设置IP过程中不可退出，请先取消!"));

    // The answers are used in order: the first Cancel click gets false, the second gets true.
    messages.confirmAnswers = {false, true};
    QTest::mouseClick(d.btnCancel, Qt::LeftButton); // Cancel: the run goes on
    EXPECT_TRUE(d.run().running());
    QTest::mouseClick(d.btnCancel, Qt::LeftButton); // OK: finished
    EXPECT_FALSE(d.run().active());
    // Two confirmations and the summary: the first box is the confirmation, and the third is the
    // summary.
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Warning"));
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("真的要中止修改吗？"));
    // Rows the run never finished count as failed: none succeeded, three failed.
    EXPECT_EQ(messages.shown[2].text, QStringLiteral("成功: 0, 失败3"));
    d.close();
    EXPECT_FALSE(d.isVisible());
    QTest::qWait(50);
    // Unlike a completed run, a cancelled one posts no (1, 1) to the window when its dialog
    // closes.
    EXPECT_FALSE(mainMessages.got.contains(qMakePair(1, 1LL)));
}

// Tried as a new user would, with the devices on another subnet: one box
// for the run, not one per try of every row; every row failed.
TEST_F(BatchDialogsTest, AnUnreachableNetworkShowsOneBoxARunAndFailsEveryRow)
{
    start(3);
    TFrmAllIp &d = openAddresses();
    d.ipEdtBegin->setText(QStringLiteral("10.1.0.70"));
    QTest::mouseClick(d.btnSetRange, Qt::LeftButton);
    d.spEdtReTimes->setValue(3);
    // From here on, every send throws.
    wire.fail = true;
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.texts().contains("成功: 0, 失败3"); }, 10000));
    // Three rows with three retries each still show only one network box, followed by the summary.
    EXPECT_EQ(messages.texts(), (QStringList{"网络连接故障，请检查您的网口！", "成功: 0, 失败3"}));
    EXPECT_EQ(column(d.StringGrid1, 5), (QStringList{"Failed", "Failed", "Failed"}));
    // Nothing is left awaited, so the console is idle after the failed run.
    EXPECT_EQ(session.console.pending(), PendingOp::Idle);
}

// While a run goes on, the rows it works on stay as they are: no sort, cut,
// paste or delete. Minimising the dialog is not closing it: the run goes on,
// the window stays held, and restoring it clears nothing.
TEST_F(BatchDialogsTest, ARunningRowsGridIsFrozenAndMinimisingIsNotClosing)
{
    start(3);
    TFrmAllIp &d = openAddresses();
    ASSERT_NO_FATAL_FAILURE(runOneRow(d, 2));
    QTableWidget *grid = d.StringGrid1;
    const QStringList macs = column(grid, 1);

    // Emitting the header signal directly reaches the sort handler without a mouse.
    Q_EMIT grid->horizontalHeader()->sectionDoubleClicked(1); // sort by MAC, descending order would move rows
    Q_EMIT grid->horizontalHeader()->sectionDoubleClicked(5);
    EXPECT_EQ(column(grid, 1), macs);
    grid->setFocus();
    grid->setCurrentCell(0, 6);
    // The clipboard is filled first, so a paste that was allowed would have text to put in.
    QApplication::clipboard()->setText(QStringLiteral("10.1.0.99"));
    QTest::keyClick(grid, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(cell(grid, 0, 6), QStringLiteral("10.1.0.50"));
    EXPECT_EQ(d.run().rows()[0].newIp, QStringLiteral("10.1.0.50"));
    // The awaited MAC is still row 0's, so no row moved under the run.
    EXPECT_EQ(d.run().currentMac(), macs[0]);

    // As the window system delivers them (sendEvent would mark them as
    // the program's own).
    QObject &dialog = d;
    // QWidget::event is protected, so the call goes through a QObject reference. It still
    // dispatches to the dialog's override, and it keeps the spontaneous flag that sendEvent would
    // clear.
    QHideEvent minimised;
    QSpontaneKeyEvent::setSpontaneous(&minimised);
    dialog.event(&minimised);
    QTest::qWait(20);
    EXPECT_TRUE(d.run().active());
    EXPECT_EQ(session.console.batchWindow, &d.run());
    EXPECT_FALSE(main->isEnabled());
    // No (9999, 0) was posted, so the close handling did not run on minimising.
    EXPECT_FALSE(mainMessages.got.contains(qMakePair(9999, 0LL)));
    QShowEvent restored;
    QSpontaneKeyEvent::setSpontaneous(&restored);
    dialog.event(&restored);
    EXPECT_EQ(cell(grid, 0, 5), QStringLiteral("Editing"));
    // OK stays disabled for as long as the run lasts.
    EXPECT_FALSE(d.Button1->isEnabled());

    // The answer comes: the run ends as it would have, the grid thaws.
    sendToRun(BatchAckEvent(4, MacDigits(macs[0])));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.run().active(); }, 5000));
    EXPECT_EQ(cell(grid, 0, 5), QStringLiteral("OK"));
    Q_EMIT grid->horizontalHeader()->sectionDoubleClicked(5);
    // Sorting works again: the two empty statuses come before "OK", so the finished row moves to
    // the bottom.
    EXPECT_EQ(cell(grid, 2, 5), QStringLiteral("OK")); // sorted again: "" < "OK"
}

TEST_F(BatchDialogsTest, RestartRowsAcknowledgeOrFail)
{
    start(2);
    ASSERT_TRUE(main->runCommand("N16"));
    TFrmAllRestart &d = main->batches().restartDialog();
    ASSERT_TRUE(d.isVisible());
    EXPECT_EQ(d.StringGrid1->columnCount(), 6);
    EXPECT_FALSE(d.btnHelp->isVisible()) << "no help for restarts: no button that does nothing";
    d.spEdtOverTime->setValue(15);
    // No retries: one time-out fails a row.
    d.spEdtReTimes->setValue(0);
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(d.StringGrid1, 0, QStringLiteral("修改中")));
    sendToRun(BatchAckEvent(10, QStringLiteral("020000000000")));
    EXPECT_EQ(cell(d.StringGrid1, 0, 5), QStringLiteral("成功"));
    // Once row 0 succeeds, the run moves on to row 1.
    ASSERT_TRUE(waitForStatus(d.StringGrid1, 1, QStringLiteral("修改中")));
    d.close();
    EXPECT_EQ(d.statusPanelText(), QStringLiteral("重启设备过程中不可退出，请先取消!"));
    // Closing was refused above, so the run is still there for this time-out to fail row 1.
    ASSERT_TRUE(rwtest::ExpireTimeout(session.console));
    EXPECT_EQ(cell(d.StringGrid1, 1, 5), QStringLiteral("失败"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }, 5000));
    EXPECT_EQ(messages.texts(), QStringList{"成功: 1, 失败1"});
    EXPECT_EQ(d.statusPanelText(), QStringLiteral("设备重启完毕."));
    // Two rows, each sent once as a short and long pair, because no retries were allowed.
    EXPECT_EQ(wire.frames(), (QStringList{"101c/208", "101c/244", "101c/208", "101c/244"}));
}

TEST_F(BatchDialogsTest, MonitoringAddressesAreCheckedAndSentBackToBack)
{
    start(3);
    ASSERT_TRUE(main->runCommand("ToolButton15"));
    TfrmAllManageIP &d = main->batches().monitoringDialog();
    ASSERT_TRUE(d.isVisible());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("批量设置监控信息IP"));
    QTableWidget *grid = d.StringGrid1;

    // Sixteen characters are cut to fifteen.
    grid->item(0, 3)->setText(QStringLiteral("10.1.0.1000000000"));
    // The text is cut to its first fifteen characters, and the cell keeps the shortened text.
    EXPECT_EQ(cell(grid, 0, 3), QStringLiteral("10.1.0.10000000"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("提示"));
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("IP地址不合法，请重新输入"));

    // The loopback address is refused and nothing is sent.
    messages.shown.clear();
    grid->item(0, 3)->setText(QStringLiteral("10.1.0.100"));
    grid->item(1, 3)->setText(QStringLiteral("127.0.0.1"));
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, QStringLiteral("information"));
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("以127开头的ip地址无效,它保留用作环回地址,请指定一个1~223的值"));
    EXPECT_TRUE(wire.sent.isEmpty());
    EXPECT_TRUE(d.Button1->isEnabled());

    // Three rows: three commands at once, the last row awaited.
    messages.shown.clear();
    grid->item(1, 3)->setText(QStringLiteral("10.1.0.101"));
    grid->item(2, 3)->setText(QStringLiteral("192.168.9.1"));
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    EXPECT_TRUE(messages.shown.empty());
    const QByteArray head("SWSRTMSIP");
    const QList<QByteArray> expected = {
        head + QByteArray::fromHex("020000000000") + QByteArray::fromHex("0a010064"),
        head + QByteArray::fromHex("020000000001") + QByteArray::fromHex("0a010065"),
        head + QByteArray::fromHex("020000000002") + QByteArray::fromHex("c0a80901"),
    };
    // All three rows go out together; the dialog does not wait for any reply between them.
    ASSERT_EQ(wire.sent.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wire.sent[i].bytes, expected[i]) << i;
    // Only the last row sent is awaited, by index and by MAC.
    EXPECT_EQ(d.awaitedRow(), 2);
    EXPECT_EQ(d.awaitedRowMac(), QStringLiteral("02-00-00-00-00-02"));
    EXPECT_FALSE(d.Button1->isEnabled());
    EXPECT_EQ(session.console.pending(), PendingOp::BatchMonitoringIp);
    EXPECT_TRUE(session.console.operation->timeoutRunning());
    // The dispatcher holds the dialog, so the reply can be routed to it.
    EXPECT_EQ(session.dispatcher.links().batchMonitoringIp, &d);

    // Closed before the answer: nothing is awaited any more, the console is
    // idle, and a late answer sends nothing and says nothing.
    d.close();
    // Closing clears the awaited row to -1, stops the time-out and leaves the console idle.
    EXPECT_EQ(d.awaitedRow(), -1);
    EXPECT_EQ(session.console.pending(), PendingOp::Idle);
    EXPECT_FALSE(session.console.operation->timeoutRunning());
    messages.shown.clear();
    // A reply for the last row, fed straight into the dispatcher after close, must cause no send
    // and no box.
    session.dispatcher.UDPUDPRead(QByteArray("RSWSRTMSIPOK") + QByteArray::fromHex("020000000002"));
    EXPECT_EQ(wire.sent.size(), 3);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
