// The alarm log from the main window: "保存告警日志" with its question, busy
// panel and failure, the once-a-day save into a text file, the timed-save
// dialog's checks, and the query dialog (range check, filters, sorting,
// delete, export read back by an independent reader).

#include "alarms/alarm_journal.h"
#include "alarms/alarm_log.h"
#include "alarms/alarm_store.h"
#include "alarms/gui/UAlarmQuery.h"
#include "alarms/gui/USaveInTime.h"
#include "alarms/gui/alarm_menu_controller.h"
#include "app/folder_chooser.h"
#include "app/unt_Processing.h"
#include "support/gui/language_console.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// Answers the controller's save-file and folder questions from the test. An empty answer means the
// dialog was cancelled. For a save file, filter is returned with the name as the chosen filter's
// index; the export test uses 1 to get an .xlsx workbook.
struct ScriptedFiles : SaveFileChooser, FolderChooser
{
    std::optional<QString> answer;
    int filter = 0; // the filter chosen with a file name
    std::optional<SaveFileChoice> ChooseSaveFile(QWidget *, const QString &, const QStringList &) override
    {
        if (!answer)
            return std::nullopt;
        return SaveFileChoice{*answer, filter};
    }
    std::optional<QString> ChooseFolder(QWidget *, const QString &, const QString &) override { return answer; }
};

class AlarmLogWindowTest : public ::testing::Test
{
protected:
    // Both choosers of the menu controller point at files, so every file or folder choice is
    // answered from the test.
    void SetUp() override
    {
        main = &c.window();
        menu().files = &files;
        menu().folders = &files;
    }

    AlarmMenuController &menu() { return main->alarmMenu(); }

    // Counts msgInfo rows directly on the console's database connection. Returns -1 if the count
    // query returns no row.
    int tableRows()
    {
        QSqlQuery q(c.dm->database());
        q.exec(QStringLiteral("select count(*) from msgInfo"));
        return q.next() ? q.value(0).toInt() : -1;
    }

    void addRows(int n)
    {
        for (int i = 0; i < n; ++i)
            c.alarms.AddAlarm(AlarmType::Port, QStringLiteral("普通端口消息"),
                              QStringLiteral("10.1.0.%1").arg(i % 200 + 1), QStringLiteral("端口%1掉线").arg(i % 10 + 1),
                              QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
    }

    // Runs the next modal dialog of the controller with script instead of exec().
    template <typename Dialog> void onDialog(std::function<int(Dialog &)> script)
    {
        // The lambda holds its own copy of script and stays set on the controller until the next
        // onDialog. processEvents lets the shown dialog finish its pending events before the
        // script clicks. A dialog of another type records a failure and counts as Rejected.
        menu().runDialog = [script](QDialog &d) {
            d.show();
            QApplication::processEvents();
            auto *typed = qobject_cast<Dialog *>(&d);
            EXPECT_NE(typed, nullptr);
            const int result = typed ? script(*typed) : QDialog::Rejected;
            d.close();
            return result;
        };
    }

    rwtest::LanguageConsole c;
    TFrmMain *main = nullptr;
    ScriptedFiles files;
};

// The save runs off the GUI thread: the busy panel shows over the disabled
// window and the event loop goes on (no nested one) until it ends.
TEST_F(AlarmLogWindowTest, SaveAsksStoresEveryRowAndEmptiesTheList)
{
    // An empty list: nothing asked, nothing stored.
    main->runCommand(QStringLiteral("N_SaveAlarms"));
    // With an empty list the save command shows no box at all, not even the question.
    EXPECT_TRUE(c.messages.shown.empty());

    addRows(5);
    // Answering No to the question leaves all 5 rows in the list and none in the table.
    c.messages.confirmAnswers = {false};
    main->runCommand(QStringLiteral("N_SaveAlarms"));
    EXPECT_EQ(c.alarms.count(), 5);
    EXPECT_EQ(tableRows(), 0);
    EXPECT_FALSE(menu().saving());

    addRows(2000);
    int ticks = 0;
    // A zero-interval timer counts turns of the event loop. Zero ticks right after runCommand
    // shows the command returned without running a nested loop. Ticks above zero after the wait
    // show that the loop kept running during the save.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(0);
    c.messages.shown.clear();
    main->runCommand(QStringLiteral("N_SaveAlarms"));
    EXPECT_EQ(ticks, 0) << "the command returns before any event runs";
    TProcPanel *panel = main->findChild<TProcPanel *>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->Cap(), QStringLiteral("正在保存,请稍后．．．"));
    EXPECT_FALSE(main->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu().saving(); }, 20000));
    probe.stop();
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(c.messages.texts(), (QStringList{QStringLiteral("保存后将清空告警列表，是否继续？"),
                                               QStringLiteral("保存成功!")}));
    EXPECT_EQ(c.alarms.count(), 0);
    // The 5 declined rows plus the 2000 added give 2005 stored rows.
    EXPECT_EQ(tableRows(), 2005);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(main->findChild<TProcPanel *>(), nullptr);
}

TEST_F(AlarmLogWindowTest, AFailingDatabaseSaysWhyAndKeepsEveryRow)
{
    addRows(100);
    QSqlQuery q(c.dm->database());
    // Aborts the insert of the 60th row that addRows made. The table staying empty afterwards
    // shows the 59 rows before it were not kept either.
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger refuse after insert on msgInfo when new.Device = '10.1.0.60' "
                                      "begin select raise(abort, 'database or disk is full'); end")));
    main->runCommand(QStringLiteral("N_SaveAlarms"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu().saving(); }, 20000));
    // The question and then the error box, which carries the database's own message.
    ASSERT_EQ(c.messages.shown.size(), 2u);
    EXPECT_TRUE(c.messages.shown[1].text.startsWith(QStringLiteral("操作出错，原因：")));
    EXPECT_TRUE(c.messages.shown[1].text.contains(QStringLiteral("database or disk is full")));
    EXPECT_EQ(c.alarms.count(), 100);
    EXPECT_EQ(tableRows(), 0);
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(AlarmLogWindowTest, TheTimedTextSaveWritesTheDayFileAndSaysWhere)
{
    const QString folder = c.home.path() + QStringLiteral("/logs/");
    QDir().mkpath(folder);
    // Save type 0 writes text files into SavePath. The clock starts one second before the 12:00:00
    // target.
    c.settings->WriteSaveType(0);
    c.settings->WriteSavePath(folder);
    c.settings->WriteAutoSaveActive(1);
    c.settings->WriteSaveHH(12);
    c.clock.t = QDateTime(QDate(2026, 12, 13), QTime(11, 59, 59));
    menu().SetupTimedSave();
    EXPECT_TRUE(main->findChild<QTimer *>(QStringLiteral("TimerSave"))->isActive());

    addRows(3);
    c.clock.t = QDateTime(QDate(2026, 12, 13), QTime(12, 0, 0));
    menu().timedSave().tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu().saving(); }, 20000));
    EXPECT_EQ(c.alarms.count(), 0);
    // The day file is named yyyyMMdd.txt after the clock's date, so 2026-12-13 gives 20261213.txt.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("20261213.txt")));
    EXPECT_TRUE(main->statusPanelText(5).endsWith(QStringLiteral("告警日志已保存。保存路径：") + folder));
    // The timer stays active after the save, ready for the next day.
    EXPECT_TRUE(main->findChild<QTimer *>(QStringLiteral("TimerSave"))->isActive());
    EXPECT_TRUE(main->isEnabled()) << "a timed save leaves the window as it is";
}

// Nobody may be at the console: a timed save into a log that refuses (a
// server away, a full disk) shows no box, is logged once, says "offline" in
// the status bar and is tried again on later ticks until it goes through.
TEST_F(AlarmLogWindowTest, AFailingTimedDatabaseSaveIsLoggedOnceAndRetriedUntilItGoesThrough)
{
    // Save type 1 stores into the database, which the trigger below refuses on every insert.
    c.settings->WriteSaveType(1);
    c.settings->WriteAutoSaveActive(1);
    c.settings->WriteSaveHH(12);
    const QDate day(2026, 12, 13);
    c.clock.t = QDateTime(day, QTime(11, 59, 59));
    menu().SetupTimedSave();
    addRows(3);
    QSqlQuery q(c.dm->database());
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger refuse after insert on msgInfo "
                                      "begin select raise(abort, 'database or disk is full'); end")));
    const auto logText = [&] {
        QFile f(c.home.home().errorLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    // The target, then retries after 1 and 2 more seconds; nothing at 12:00:02.
    for (const QTime at : {QTime(12, 0, 0), QTime(12, 0, 1), QTime(12, 0, 2), QTime(12, 0, 3)}) {
        c.clock.t = QDateTime(day, at);
        menu().timedSave().tick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu().saving(); }, 20000));
    }
    EXPECT_TRUE(c.messages.shown.empty());
    EXPECT_EQ(c.alarms.count(), 3);
    EXPECT_EQ(tableRows(), 0);
    // Three failed attempts write the offline entry only once.
    EXPECT_EQ(logText().count(QStringLiteral("Alarm log offline")), 1) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("database or disk is full")));
    // The status bar gives the number of rows kept in the list, here 3.
    EXPECT_TRUE(main->statusPanelText(5).contains(QStringLiteral("告警日志离线，报警保留在列表中：3")))
        << main->statusPanelText(5).toStdString();
    EXPECT_TRUE(menu().timedSave().retryPending());

    // The database accepts rows again, but the next try still waits for its due time.
    ASSERT_TRUE(q.exec(QStringLiteral("drop trigger refuse")));
    c.clock.t = QDateTime(day, QTime(12, 0, 6));
    menu().timedSave().tick();
    EXPECT_FALSE(menu().saving()) << "the next retry is due at 12:00:07";
    EXPECT_EQ(c.alarms.count(), 3);
    c.clock.t = QDateTime(day, QTime(12, 0, 7));
    menu().timedSave().tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu().saving(); }, 20000));
    EXPECT_EQ(c.alarms.count(), 0);
    EXPECT_EQ(tableRows(), 3);
    EXPECT_TRUE(main->statusPanelText(5).endsWith(QStringLiteral("告警日志已保存。")));
    // Recovery is logged once and clears the pending retry.
    EXPECT_EQ(logText().count(QStringLiteral("Alarm log back online")), 1);
    EXPECT_FALSE(menu().timedSave().retryPending());
    EXPECT_TRUE(c.messages.shown.empty());
}

// The window's database save used to run the event loop every 20 rows; the
// daily text save could fire in that gap, write and remove every row, and
// the database save then removed as many rows again by count: rows that had
// arrived since, never stored. Now the tick waits for the running save, and
// each save takes only what it stored.
TEST_F(AlarmLogWindowTest, ATimedTextSaveDuringADatabaseSaveWaitsAndLosesNoRow)
{
    const QString folder = c.home.path() + QStringLiteral("/logs/");
    QDir().mkpath(folder);
    c.settings->WriteSaveType(0);
    c.settings->WriteSavePath(folder);
    c.settings->WriteAutoSaveActive(1);
    c.settings->WriteSaveHH(12);
    c.clock.t = QDateTime(QDate(2026, 12, 13), QTime(11, 59, 59));
    menu().SetupTimedSave();
    addRows(40);
    // The database keeps the save waiting until released.
    QSqlQuery lock(c.dm->database());
    // An exclusive transaction on the test's connection holds the database, so the manual save
    // cannot store anything until the commit.
    ASSERT_TRUE(lock.exec(QStringLiteral("begin exclusive")));
    main->runCommand(QStringLiteral("N_SaveAlarms"));
    ASSERT_TRUE(menu().saving());
    // These 7 rows arrive after the manual save has started and took its 40.
    for (int i = 1; i <= 7; ++i)
        c.alarms.AddAlarm(AlarmType::IoAlarm, QStringLiteral("IO告警"), QStringLiteral("10.2.0.1"),
                          QStringLiteral("late %1").arg(i),
                          QDateTime(QDate(2026, 12, 13), QTime(11, 59, 59)));
    c.clock.t = QDateTime(QDate(2026, 12, 13), QTime(12, 0, 0));
    menu().timedSave().tick();
    // The tick came while the manual save was running. After one turn of the loop no day file
    // exists and all 47 rows are still listed.
    QTest::qWait(0); // one turn of the event loop: nothing may write meanwhile
    const QString textFile = folder + QStringLiteral("20261213.txt");
    EXPECT_FALSE(QFile::exists(textFile));
    EXPECT_EQ(c.alarms.count(), 47);
    ASSERT_TRUE(lock.exec(QStringLiteral("commit")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu().saving(); }, 20000));
    // After the commit the database save stores exactly its 40 rows. The waiting timed text save
    // then writes the 7 late rows.
    EXPECT_EQ(tableRows(), 40);
    QFile text(textFile);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = text.readAll().split('\n');
    // The late rows are expected at lines[2] to lines[8], with two lines before them and one
    // after.
    ASSERT_EQ(lines.size(), 2 + 7 + 1) << "the header, the seven late rows, the end";
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(lines[1 + i].contains(QStringLiteral("late %1").arg(i).toLatin1()))
            << lines[1 + i].toStdString();
    EXPECT_EQ(c.alarms.count(), 0);
    EXPECT_EQ(c.messages.texts(),
              (QStringList{QStringLiteral("保存后将清空告警列表，是否继续？"), QStringLiteral("保存成功!")}));
    // The status bar shows that the deferred tick did save the text file.
    EXPECT_TRUE(main->statusPanelText(5).endsWith(QStringLiteral("告警日志已保存。保存路径：") + folder));
}

// A tick that came while the operator's save ran used to be reported as
// "告警日志已保存" and its retry dropped, with the log still refusing.
TEST_F(AlarmLogWindowTest, ATickDuringAManualSaveIsNoSuccessAndKeepsItsRetry)
{
    c.settings->WriteSaveType(1);
    c.settings->WriteAutoSaveActive(1);
    c.settings->WriteSaveHH(12);
    const QDate day(2026, 12, 13);
    c.clock.t = QDateTime(day, QTime(11, 59, 59));
    menu().SetupTimedSave();
    addRows(3);
    QSqlQuery q(c.dm->database());
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger refuse after insert on msgInfo "
                                      "begin select raise(abort, 'database or disk is full'); end")));
    // The first timed attempt fails and leaves a retry pending before the manual save starts.
    c.clock.t = QDateTime(day, QTime(12, 0, 0));
    menu().timedSave().tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu().saving(); }, 20000));
    ASSERT_TRUE(menu().timedSave().retryPending());

    // The lock is taken on the same connection that created the trigger. The manual save started
    // next waits behind it.
    ASSERT_TRUE(q.exec(QStringLiteral("begin exclusive")));
    main->runCommand(QStringLiteral("N_SaveAlarms"));
    c.clock.t = QDateTime(day, QTime(12, 0, 1)); // the retry is due
    menu().timedSave().tick();
    // A tick that meets a running save does not report success, neither at once nor after the save
    // ends.
    EXPECT_FALSE(main->statusPanelText(5).contains(QStringLiteral("告警日志已保存")));
    ASSERT_TRUE(q.exec(QStringLiteral("commit")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu().saving(); }, 20000));

    EXPECT_FALSE(main->statusPanelText(5).contains(QStringLiteral("告警日志已保存")))
        << main->statusPanelText(5).toStdString();
    // The manual save hits the trigger too. The status bar still reports the log as offline with 3
    // rows, and the retry stays pending.
    EXPECT_TRUE(main->statusPanelText(5).endsWith(QStringLiteral("告警日志离线，报警保留在列表中：3")))
        << main->statusPanelText(5).toStdString();
    EXPECT_TRUE(menu().timedSave().retryPending());
    // The operator's save shows its question and then its error box.
    ASSERT_EQ(c.messages.shown.size(), 2u);
    EXPECT_TRUE(c.messages.shown[1].text.startsWith(QStringLiteral("操作出错，原因：")));
    EXPECT_EQ(c.alarms.count(), 3);
    EXPECT_EQ(tableRows(), 0);
}

// Closing the window with 20 I/O rows in the list left none in the log.
TEST_F(AlarmLogWindowTest, ClosingTheWindowSavesItsRowsFirstWithAPanelWhenItTakesLong)
{
    for (int i = 1; i <= 20; ++i)
        c.alarms.AddAlarm(AlarmType::IoAlarm, QStringLiteral("IO告警"), QStringLiteral("10.3.0.1"),
                          QStringLiteral("IO%1告警:1上电").arg(i % 10),
                          QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    QSqlQuery lock(c.dm->database());
    // The held lock keeps the closing save from finishing. close() returns false and the window
    // stays up until the rows are stored.
    ASSERT_TRUE(lock.exec(QStringLiteral("begin exclusive")));
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    // The busy panel appears while the close waits for the save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->findChild<TProcPanel *>() != nullptr; }, 5000));
    EXPECT_TRUE(main->findChild<TProcPanel *>()->isVisible());
    ASSERT_TRUE(lock.exec(QStringLiteral("commit")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 20000));
    EXPECT_EQ(tableRows(), 20);
    EXPECT_EQ(c.alarms.count(), 0);
    // After a clean close the journal file is empty, so nothing would be carried into the next
    // start.
    QFile journal(c.home.sysFile(QStringLiteral("AlarmJournal.dt")));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    EXPECT_EQ(journal.readAll(), QByteArray());
    EXPECT_TRUE(c.messages.shown.empty());
}

// Rows a killed console left in its journal go into the log at the next
// start, once the window starts its timed save (not when it is made), with
// one row in the console's language saying how many.
TEST(AlarmJournalWindow, RowsAKilledConsoleLeftAreSavedOnceTheTimedSaveStarts)
{
    // For each language id: the type and text of the note row added for carried rows, and the
    // expected end of the status bar text.
    const struct
    {
        quint16 langId;
        const char *type;
        const char *text;
        const char *status;
    } cases[] = {
        {0, "未保存告警", "2 条告警来自上次运行（退出前未及保存）", "告警日志已保存。"},
        {1, "Unsaved alarms", "2 alarm rows came from the previous run (not saved before it ended)",
         "Alarm log saved."},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.langId);
        // A new console for each language, so journals and databases do not mix between cases.
        rwtest::LanguageConsole c(k.langId);
        QByteArray left;
        for (int i = 1; i <= 2; ++i) {
            TAlarmMessage r;
            r.seq = quint64(i);
            r.at = QDateTime(QDate(2026, 12, 12), QTime(22, 0, i));
            r.type = AlarmType::IoAlarm;
            r.MsgType = QStringLiteral("IO告警");
            r.Device = QStringLiteral("10.3.0.1");
            r.MsgDescription = QStringLiteral("IO%1告警:1上电").arg(i);
            // Each alarm goes into the journal as one line in AlarmJournal's format.
            left += AlarmJournal::line(r);
        }
        QFile f(c.home.sysFile(QStringLiteral("AlarmJournal.dt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Ends with an incomplete third record. Only the two complete lines count as carried rows.
        f.write(left + "{\"seq\":3,\"at\"");
        f.close();

        TFrmMain main(*c.session, c.options);
        AlarmMenuController &menu = main.alarmMenu();
        // SetupTimedSave alone only counts the carried rows. The save starts only with
        // StartTimedSave.
        menu.SetupTimedSave();
        QTest::qWait(0);
        EXPECT_FALSE(menu.saving()) << "nothing saves before the timed save starts";
        EXPECT_EQ(menu.saves().carriedRows(), 2);
        menu.StartTimedSave();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu.saving(); }, 20000));

        const std::vector<StoredAlarm> rows = AlarmStore(*c.dm).query({});
        // Two carried rows plus one note row, in the console's language, giving the count.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[1].MsgDescription, QStringLiteral("IO2告警:1上电"));
        // A carried row keeps the time recorded in the journal.
        EXPECT_EQ(rows[1].Happen_T, QStringLiteral("2026-12-12 22:00:02"));
        EXPECT_EQ(rows[2].MsgType, QString::fromUtf8(k.type));
        EXPECT_EQ(rows[2].MsgDescription, QString::fromUtf8(k.text));
        EXPECT_TRUE(main.statusPanelText(5).endsWith(QString::fromUtf8(k.status)))
            << main.statusPanelText(5).toStdString();
        EXPECT_EQ(menu.saves().carriedRows(), 0);
    }
}

TEST_F(AlarmLogWindowTest, TimedSaveDialogChecksAndWritesTheSettings)
{
    // Text files without a folder, then on at 0:00:00: refused, the dialog stays.
    onDialog<TFrmSaveInTime>([&](TFrmSaveInTime &d) -> int {
        // A text save with no folder and the timer still off. The first click gives the folder
        // message.
        d.RBSaveToTxt->setChecked(true);
        EXPECT_TRUE(d.EdtPath->isEnabled());
        d.Button1->click();
        d.RBSaveToDB->setChecked(true);
        EXPECT_FALSE(d.EdtPath->isEnabled());
        // Switching the timer on with the time still at 0:00:00 gives the time message. The dialog
        // stays open after both refusals.
        d.RBYes->setChecked(true);
        d.Button1->click();
        EXPECT_TRUE(d.isVisible());
        // A chosen folder, a time: written, and the timer runs.
        d.RBSaveToTxt->setChecked(true);
        files.answer = c.home.path();
        // The folder chosen through ScriptedFiles comes back with a '/' added.
        d.BtnBrowse->click();
        EXPECT_EQ(d.EdtPath->text(), c.home.path() + QLatin1Char('/'));
        d.spEdtHH->setValue(23);
        d.spEdtSS->setValue(30);
        // Hour 23, an untouched minute field and 30 seconds give the target "230030".
        d.Button1->click();
        return d.result();
    });
    main->runCommand(QStringLiteral("N10"));
    EXPECT_EQ(c.messages.texts(),
              (QStringList{QStringLiteral("目录为空或不存在！"), QStringLiteral("请定定时保存时间！")}));
    EXPECT_EQ(c.settings->ReadSaveType(), 0);
    EXPECT_EQ(c.settings->ReadAutoSaveActive(), 1);
    EXPECT_EQ(c.settings->ReadSaveHH(), 23);
    EXPECT_EQ(c.settings->ReadSaveSS(), 30);
    EXPECT_EQ(c.settings->ReadSavePath(), c.home.path() + QLatin1Char('/'));
    EXPECT_TRUE(menu().timedSave().running());
    EXPECT_EQ(menu().timedSave().settings().target, QStringLiteral("230030"));

    // Turned off: the timer stops.
    onDialog<TFrmSaveInTime>([](TFrmSaveInTime &d) {
        // The dialog opens with the saved settings: timer on, text files.
        EXPECT_TRUE(d.RBYes->isChecked());
        EXPECT_TRUE(d.RBSaveToTxt->isChecked());
        d.RBNo->setChecked(true);
        d.Button1->click();
        return d.result();
    });
    main->runCommand(QStringLiteral("N10"));
    EXPECT_FALSE(menu().timedSave().running());
}

class AlarmQueryDialogTest : public AlarmLogWindowTest
{
protected:
    void SetUp() override
    {
        AlarmLogWindowTest::SetUp();
        // Every row without its own console is stored as "Desk 1"; one row belongs to "Plant B".
        // The rows span 12-12 to 12-14, and the clock is set to 12-13 afternoon.
        AlarmStore store(*c.dm, QStringLiteral("Desk 1"));
        store.import({{0, "环路端口消息", "192.168.1.1", "环路端口1 Link", "2026-12-13 08:00:00"},
                      {0, "普通端口消息", "192.168.1.10", "端口3掉线", "2026-12-13 09:00:00", "Plant B"},
                      {0, "电源消息", "192.168.1.2", "第一路电源不正常", "2026-12-13 10:00:00"},
                      {0, "普通端口消息", "192.168.1.199", "端口4掉线", "2026-12-14 10:00:00"},
                      {0, "电源消息", "192.168.1.1", "第二路电源恢复正常", "2026-12-12 10:00:00"}});
        c.clock.t = QDateTime(QDate(2026, 12, 13), QTime(15, 0, 0));
    }

    // Reads one column of the grid in its shown order, which follows any sort.
    static QStringList column(TFrmAlarmQuery &d, int col)
    {
        QStringList out;
        for (int r = 0; r < d.shownRows(); ++r)
            out << d.cellText(r, col);
        return out;
    }
};

TEST_F(AlarmQueryDialogTest, RangeFiltersSortAndCount)
{
    onDialog<TFrmAlarmQuery>([&](TFrmAlarmQuery &d) -> int {
        // The date range starts on the clock's day and ends on the next day.
        EXPECT_EQ(d.DateTimePicker1->date(), QDate(2026, 12, 13));
        EXPECT_EQ(d.DateTimePicker2->date(), QDate(2026, 12, 14));
        EXPECT_EQ(d.ComboBox1->count(), 24);
        EXPECT_EQ(d.ComboBox2->itemText(0), QStringLiteral("23:59:59"));
        EXPECT_EQ(d.CBAlarmType->itemText(0), QStringLiteral("全部"));
        // The type list holds the three distinct MsgType values of the table, after the entry at
        // index 0.
        EXPECT_EQ(d.CBAlarmType->count(), 4); // 全部 and the three types in the table
        EXPECT_EQ(d.sbInfoPanel0->text(), QStringLiteral("记录数: 0"));

        // Same day, start after end: refused.
        d.DateTimePicker2->setDate(QDate(2026, 12, 13));
        d.ComboBox1->setCurrentText(QStringLiteral("12:00:00"));
        d.ComboBox2->setCurrentText(QStringLiteral("11:59:59"));
        d.Button1->click();
        EXPECT_EQ(c.messages.texts(), QStringList{QStringLiteral("结束时间应大于开始时间")});

        // The whole day; then the port types; then a device prefix.
        d.ComboBox1->setCurrentIndex(0);
        d.ComboBox2->setCurrentIndex(0);
        d.Button1->click();
        EXPECT_EQ(column(d, 1), (QStringList{"192.168.1.1", "192.168.1.10", "192.168.1.2"}));
        EXPECT_EQ(d.sbInfoPanel0->text(), QStringLiteral("记录数:3"));
        // Type text matches any part of MsgType, so both port types are found.
        d.CBAlarmType->setCurrentText(QStringLiteral("端口"));
        d.Button1->click();
        EXPECT_EQ(column(d, 0), (QStringList{"环路端口消息", "普通端口消息"}));
        d.CBAlarmType->setCurrentIndex(0);
        d.DateTimePicker2->setDate(QDate(2026, 12, 14));
        EXPECT_EQ(d.sbInfoPanel1->text(), QString());
        // With the range now reaching 12-14, the typed prefix finds .1, .10 and .199 but not .2.
        d.CBDevice->setCurrentText(QStringLiteral("192.168.1.1"));
        d.Button1->click();
        EXPECT_EQ(column(d, 1), (QStringList{"192.168.1.1", "192.168.1.10", "192.168.1.199"}));
        // Typed text (no device of the list) is a prefix, and it says so.
        EXPECT_EQ(d.sbInfoPanel1->text(), QStringLiteral("设备按前缀匹配：192.168.1.1*"));

        // The consoles that saved rows; one of them.
        EXPECT_EQ(d.CBConsole->itemText(0), QStringLiteral("全部控制台"));
        // The "all consoles" entry plus the two consoles found in the table.
        EXPECT_EQ(d.CBConsole->count(), 3);
        EXPECT_EQ(column(d, 4), (QStringList{"Desk 1", "Plant B", "Desk 1"}));
        d.CBConsole->setCurrentText(QStringLiteral("Plant B"));
        d.Button1->click();
        EXPECT_EQ(column(d, 1), QStringList{"192.168.1.10"});
        d.CBConsole->setCurrentIndex(0);
        d.Button1->click();

        // A click on a column title sorts (by character codes: 环 before 端).
        d.dxMain->horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
        EXPECT_EQ(column(d, 2), (QStringList{"环路端口1 Link", "端口3掉线", "端口4掉线"}));
        d.dxMain->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
        EXPECT_EQ(column(d, 2), (QStringList{"端口4掉线", "端口3掉线", "环路端口1 Link"}));
        return int(QDialog::Accepted);
    });
    main->runCommand(QStringLiteral("N_QueryAlarms"));
}

TEST_F(AlarmQueryDialogTest, DeleteRemovesOnlyTheShownRecords)
{
    onDialog<TFrmAlarmQuery>([&](TFrmAlarmQuery &d) -> int {
        // With no query run, the grid is empty and delete asks nothing.
        d.Button2->click(); // no result: nothing asked
        EXPECT_TRUE(c.messages.shown.empty());
        // Within the default range (12-13 and 12-14) only one power row is shown. The 12-12 power
        // row lies outside the range.
        d.CBAlarmType->setCurrentText(QStringLiteral("电源"));
        d.Button1->click();
        EXPECT_EQ(d.shownRows(), 1);
        // The first delete is declined and keeps the row. The second is confirmed and removes it.
        c.messages.confirmAnswers = {false, true};
        d.Button2->click();
        EXPECT_EQ(d.shownRows(), 1);
        d.Button2->click();
        EXPECT_EQ(d.shownRows(), 0);
        EXPECT_EQ(c.messages.texts().last(), QStringLiteral("确实要删除这些记录吗？"));
        return int(QDialog::Accepted);
    });
    main->runCommand(QStringLiteral("N_QueryAlarms"));
    EXPECT_EQ(tableRows(), 4); // the other day's power row stays
}

// A device chosen from the list is that device alone: 192.168.1.1 shows and
// deletes neither .10 nor .199.
TEST_F(AlarmQueryDialogTest, ADeviceOfTheListMatchesExactlyTypedTextIsAStatedPrefix)
{
    // Builds the dialog directly from a context instead of through the menu. ctx.today set to
    // 12-12 makes the range, widened to 12-15 below, cover all five rows.
    AlarmQueryContext ctx;
    ctx.messages = &c.messages;
    ctx.catalog = c.catalog;
    ctx.dm = c.dm.get();
    ctx.consoleName = QStringLiteral("Desk 1");
    ctx.files = &files;
    ctx.deviceAddresses = {QStringLiteral("192.168.1.1"), QStringLiteral("192.168.1.10")};
    ctx.today = QDate(2026, 12, 12);
    TFrmAlarmQuery d(ctx);
    d.show();
    ASSERT_EQ(d.CBDevice->itemText(1), QStringLiteral("192.168.1.1"));
    d.DateTimePicker2->setDate(QDate(2026, 12, 15));
    const struct
    {
        std::function<void()> choose;
        QStringList devices;
        QString note;
    } cases[] = {
        {[&] { d.CBDevice->setCurrentIndex(1); }, {"192.168.1.1", "192.168.1.1"}, QString()},
        {[&] { d.CBDevice->setCurrentText(QStringLiteral("192.168.1.10")); }, {"192.168.1.10"}, QString()},
        {[&] { d.CBDevice->setCurrentText(QStringLiteral("192.168.1.1")); },
         {"192.168.1.1", "192.168.1.1"},
         QString()},
        {[&] { d.CBDevice->setCurrentText(QStringLiteral("192.168.1.")); },
         {"192.168.1.1", "192.168.1.1", "192.168.1.10", "192.168.1.2", "192.168.1.199"},
         QStringLiteral("设备按前缀匹配：192.168.1.*")},
        {[&] { d.CBDevice->setCurrentIndex(0); },
         {"192.168.1.1", "192.168.1.1", "192.168.1.10", "192.168.1.2", "192.168.1.199"},
         QString()},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(d.CBDevice->currentText().toStdString());
        k.choose();
        d.Button1->click();
        EXPECT_EQ(column(d, 1), k.devices);
        EXPECT_EQ(d.sbInfoPanel1->text(), k.note);
    }
    // Deleting what the list's device shows leaves .10 and .199.
    d.CBDevice->setCurrentIndex(1);
    d.Button1->click();
    c.messages.confirmAnswers = {true};
    d.Button2->click();
    EXPECT_EQ(d.shownRows(), 0);
    d.CBDevice->setCurrentIndex(0);
    d.Button1->click();
    EXPECT_EQ(column(d, 1), (QStringList{"192.168.1.10", "192.168.1.2", "192.168.1.199"}));
}

TEST_F(AlarmQueryDialogTest, ExportWritesWhatTheGridShowsAndAsksBeforeOverwriting)
{
    const QString base = c.home.path() + QStringLiteral("/export");
    onDialog<TFrmAlarmQuery>([&](TFrmAlarmQuery &d) -> int {
        d.Button1->click();
        // The default range shows four rows. Sorting by device, descending as text, puts .2, .199,
        // .10 and .1 in that order.
        d.dxMain->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
        files.answer = base;
        // A name with no extension and filter 0 gives base.XLS.
        d.Button3->click();
        EXPECT_TRUE(QFile::exists(base + QStringLiteral(".XLS")));

        // Exists: No keeps the file as it is.
        const QByteArray before = [&] {
            QFile f(base + QStringLiteral(".XLS"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Exporting again to the same name, with No to the overwrite question, leaves the file's
        // bytes as before, even though the grid now shows one row.
        files.answer = base + QStringLiteral(".XLS");
        c.messages.confirmAnswers = {false};
        d.CBAlarmType->setCurrentText(QStringLiteral("电源"));
        d.Button1->click();
        d.Button3->click();
        QFile f(base + QStringLiteral(".XLS"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        EXPECT_EQ(c.messages.texts().last(), QStringLiteral("文件已经存在,是否覆盖?"));

        // The xlsx filter chosen, no extension typed: an .xlsx workbook.
        files.answer = base + QStringLiteral("-new");
        // filter is set back to 0 right after, so only this export chooses .xlsx. The workbook
        // starts with the zip local-header signature.
        files.filter = 1;
        d.Button3->click();
        files.filter = 0;
        EXPECT_FALSE(QFile::exists(base + QStringLiteral("-new.XLS")));
        QFile xlsx(base + QStringLiteral("-new.xlsx"));
        EXPECT_TRUE(xlsx.open(QIODevice::ReadOnly));
        EXPECT_EQ(xlsx.read(4), QByteArray("PK\x03\x04"));
        return int(QDialog::Accepted);
    });
    main->runCommand(QStringLiteral("N_QueryAlarms"));

    // An independent reader sees the grid: titles, then rows in the grid's order.
    QProcess py;
    // xlrd reads the first .XLS file, written while the grid showed four rows, and prints every
    // sheet row as a JSON array.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import json,sys,xlrd; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
                             "print(json.dumps([s.row_values(r) for r in range(s.nrows)]))"),
              base + QStringLiteral(".XLS")});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString() << " (python3-xlrd installed?)";
    const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    // One title row and the four rows of 12-13 and 12-14.
    ASSERT_EQ(rows.size(), 5); // today and tomorrow
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("消息类型"));
    QStringList devices;
    for (int r = 1; r < rows.size(); ++r)
        devices << rows[r].toArray()[1].toString();
    EXPECT_EQ(devices, (QStringList{"192.168.1.2", "192.168.1.199", "192.168.1.10", "192.168.1.1"}));
    EXPECT_EQ(rows[4].toArray()[3].toString(), QStringLiteral("2026-12-13 08:00:00"));
    EXPECT_EQ(rows[4].toArray()[2].toString(), QStringLiteral("环路端口1 Link"));
}

} // namespace
