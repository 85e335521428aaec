// The alarm log's save service: saves on the saver's thread, one at a time,
// rows removed by seq; a timed save that comes during another waits and is
// no success until it has run; the rows an earlier run left in the journal
// go into the log with one row saying how many, also once a server that was
// away is back; the journal's bound is said.

#include "alarms/alarm_save_service.h"
#include "alarms/alarm_store.h"
#include "i18n/message_catalog.h"
#include "storage/error_log.h"
#include "storage/untDM.h"
#include "support/fake_messages.h"
#include "support/pg_server.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>

using namespace rw;

// Readable texts in failures.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QDate kDay(2026, 12, 13);

// The fixed day that SetUp's clock and every row added by addRows fall on; the clock starts one
// second before the daily target of 120000 used in the second test.
bool WaitFor(const std::function<bool()> &done, int ms = 15000)
{
    // WaitFor keeps the calling thread's event loop running, waking at least every 50 ms, until
    // done holds or the time runs out; the last call to done decides, so a condition met right at
    // the deadline still counts.
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a journal that is gone and one that is
    // emptied look the same to the checks below.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class AlarmSaveServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is set before the data module and the service exist, so anything they stamp at
        // start already sees this time.
        clock.t = QDateTime(kDay, QTime(11, 59, 59));
        dm = std::make_unique<TfrmDM>(home.home(), messages);
        ASSERT_TRUE(dm->ConnectDatabase());
    }

    void TearDown() override
    {
        // The service goes first, then the data module, the reverse of the order they are made in.
        service.reset();
        dm.reset();
        if (server && !database.isEmpty())
            server->dropDatabase(database);
    }

    void makeService(int journalMaxRows = 1000)
    {
        AlarmSaveService::Options o;
        // The console name given here is what the tests expect in Console on every stored row, and
        // also as Device of the recovery notice row.
        o.source = {home.home(), source, QStringLiteral("控制室A")};
        o.journalFile = journalFile();
        o.journalMaxRows = journalMaxRows;
        service = std::make_unique<AlarmSaveService>(list, catalog, clock, log, o);
        // Results are kept in the order saveFinished reports them, which the tests index by kind
        // and position.
        QObject::connect(service.get(), &AlarmSaveService::saveFinished,
                         [this](const AlarmSaveResult &r) { results.push_back(r); });
    }

    QString journalFile() const { return home.sysFile(QStringLiteral("AlarmJournal.dt")); }
    QStringList journalRows() const
    {
        QStringList out;
        // Only each row's MsgDescription is kept, in file order.
        for (const TAlarmMessage &r : AlarmJournal::parse(ReadAll(journalFile())))
            out << r.MsgDescription;
        return out;
    }

    // Rows a second apart from 08:00:01 on (the log lists by time).
    void addRows(int n, const QString &prefix)
    {
        // The running counter carries across calls: the first test's 100 rows get seconds 1 to 100
        // after 08:00 and its five late rows get 101 to 105, so the stored order puts "late 1" at
        // index 100.
        for (int i = 1; i <= n; ++i)
            list.AddAlarm(AlarmType::Port, QStringLiteral("普通端口消息"), QStringLiteral("10.1.0.1"),
                          prefix + QString::number(i), QDateTime(kDay, QTime(8, 0)).addSecs(++m_rowsAdded));
    }
    int m_rowsAdded = 0;

    // The SQLite file refuses every connection's reads and writes until
    // released: the saver's connection waits on it (up to five seconds).
    void lockDatabase() { exec(QStringLiteral("begin exclusive")); }
    void releaseDatabase() { exec(QStringLiteral("commit")); }
    void exec(const QString &sql)
    {
        QSqlQuery q(dm->database());
        // A failed ASSERT here ends only this helper, not the calling test.
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
    }

    // An empty filter asks for every stored row; the tests index the result by position.
    std::vector<StoredAlarm> stored() { return AlarmStore(*dm).query({}); }
    QString errorLog() const { return QString::fromUtf8(ReadAll(home.home().errorLogFile())); }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    ErrorLog log{home.home(), &clock};
    MessageCatalog catalog;
    AlarmList list;
    // The fourth test replaces this with a server's settings before makeService, so the service
    // saves there instead.
    DatabaseSettings source; // the home's SQLite file
    rwtest::PgServer *server = nullptr;
    QString database;
    std::unique_ptr<TfrmDM> dm;
    std::unique_ptr<AlarmSaveService> service;
    std::vector<AlarmSaveResult> results;
};

} // namespace

TEST_F(AlarmSaveServiceTest, SavesRunOffTheCallersThreadOneAtATimeAndTakeOnlyTheRowsTheyStoredFromTheList)
{
    makeService();
    addRows(100, QStringLiteral("first "));
    // With the file locked, the manual save cannot finish, so the checks below see it while it is
    // still in progress.
    lockDatabase();
    ASSERT_TRUE(service->request(AlarmSaveKind::Manual, {}));
    // The caller goes on while the saver waits for the database.
    EXPECT_TRUE(service->busy());
    // The list still holds all 100 rows because rows leave it only once a save has stored them.
    EXPECT_EQ(list.count(), 100);
    // A second request while one runs is accepted and queued as waiting, not run beside the first.
    ASSERT_TRUE(service->request(AlarmSaveKind::Timed, {}));
    EXPECT_TRUE(service->waiting(AlarmSaveKind::Timed));
    // These five rows come after the manual save began, so they must be left for the timed save.
    addRows(5, QStringLiteral("late "));
    releaseDatabase();

    ASSERT_TRUE(WaitFor([&] { return results.size() == 2; })) << results.size();
    EXPECT_EQ(results[0].kind, AlarmSaveKind::Manual);
    EXPECT_EQ(results[0].rows, 100);
    EXPECT_EQ(results[1].kind, AlarmSaveKind::Timed);
    EXPECT_EQ(results[1].rows, 5);
    EXPECT_TRUE(results[0].ok() && results[1].ok()) << results[0].failure.toStdString();
    EXPECT_FALSE(service->busy());
    EXPECT_EQ(list.count(), 0);
    const std::vector<StoredAlarm> rows = stored();
    // That is 100 rows from the manual save and 5 from the timed one, with nothing stored twice.
    ASSERT_EQ(rows.size(), 105u);
    EXPECT_EQ(rows[99].MsgDescription, QStringLiteral("first 100"));
    EXPECT_EQ(rows[100].MsgDescription, QStringLiteral("late 1"));
    EXPECT_EQ(rows[0].Console, QStringLiteral("控制室A"));
    // Once both saves succeed, the journal holds no rows.
    EXPECT_EQ(journalRows(), QStringList());
}

// The daily save used to call the window's save, which returned at once
// while another save ran; the tick took that for a success, said "saved"
// and dropped its retry.
TEST_F(AlarmSaveServiceTest, ATickWhileASaveRunsWaitsForItAndIsNoSuccessUntilItHasRun)
{
    makeService();
    TimedSaveSettings daily;
    daily.active = true;
    daily.target = QStringLiteral("120000");
    // The service is configured and started before the tick, so the tick below finds a daily save
    // that is due.
    service->configure(daily);
    service->start();
    // From here on, every insert into msgInfo aborts with this message, so both saves fail once
    // the lock is lifted.
    exec(QStringLiteral("create trigger refuse after insert on msgInfo "
                        "begin select raise(abort, 'database or disk is full'); end"));
    addRows(3, QStringLiteral("row "));
    lockDatabase();
    ASSERT_TRUE(service->request(AlarmSaveKind::Manual, {}));
    // Moving the clock to 12:00:00 reaches the 120000 target; the tick then has to queue behind
    // the locked manual save rather than report anything.
    clock.t = QDateTime(kDay, QTime(12, 0, 0));
    service->timed().tick();
    EXPECT_TRUE(service->waiting(AlarmSaveKind::Timed));
    EXPECT_TRUE(results.empty());
    releaseDatabase();

    // Waiting for busy to clear as well makes sure the timed save's failure has been fully handled
    // before it is checked.
    ASSERT_TRUE(WaitFor([&] { return results.size() == 2 && !service->busy(); })) << results.size();
    EXPECT_EQ(results[0].kind, AlarmSaveKind::Manual);
    EXPECT_TRUE(results[0].failure.contains(QStringLiteral("database or disk is full")));
    EXPECT_EQ(results[1].kind, AlarmSaveKind::Timed);
    EXPECT_FALSE(results[1].ok());
    EXPECT_TRUE(results[1].wentOffline);
    // A failed timed save leaves a retry pending, and no row is dropped: all three stay in the
    // list and in the journal.
    EXPECT_TRUE(service->timed().retryPending());
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(journalRows(), (QStringList{"row 1", "row 2", "row 3"}));
    // Two saves failed, but the offline message is written to the error log once.
    EXPECT_EQ(errorLog().count(QStringLiteral("Alarm log offline")), 1) << errorLog().toStdString();
}

TEST_F(AlarmSaveServiceTest, RowsAKilledRunLeftInTheJournalGoIntoTheLogWithOneRowSayingHowMany)
{
    QByteArray left;
    // Three complete journal rows are written with seq 41 to 43; a cut-off fourth line follows
    // them.
    for (int i = 1; i <= 3; ++i) {
        TAlarmMessage r;
        r.seq = quint64(40 + i);
        r.at = QDateTime(QDate(2026, 12, 12), QTime(23, 0, i));
        r.type = AlarmType::RingPort;
        r.MsgType = QStringLiteral("环路端口消息");
        r.Device = QStringLiteral("192.168.1.%1").arg(i);
        r.MsgDescription = QStringLiteral("环路端口1掉线");
        left += AlarmJournal::line(r);
    }
    QFile f(journalFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(left + "{\"seq\":44,\"at\":17971");
    f.close();

    makeService();
    addRows(1, QStringLiteral("now "));
    // carriedRows is 3 although the file has a fourth, partial line, so only complete rows are
    // counted; it is known at construction, before start.
    EXPECT_EQ(service->carriedRows(), 3);
    EXPECT_TRUE(results.empty()) << "nothing is saved before the service starts";
    service->start();
    ASSERT_TRUE(WaitFor([&] { return !results.empty() && !service->busy(); }));
    // The first save after start is the recovery: 3 carried rows plus the 1 row added live.
    EXPECT_EQ(results[0].kind, AlarmSaveKind::Recovery);
    EXPECT_EQ(results[0].carried, 3);
    EXPECT_EQ(results[0].rows, 1);

    QStringList got;
    for (const StoredAlarm &a : stored())
        got << QStringList{a.MsgType, a.Device, a.MsgDescription, a.Happen_T, a.Console}.join(
            QLatin1Char('|'));
    // The carried rows keep their own earlier times and come first, then the live row; the notice
    // row is last, stamped at the clock's time, with the console name as Device.
    EXPECT_EQ(got,
              (QStringList{
                  "环路端口消息|192.168.1.1|环路端口1掉线|2026-12-12 23:00:01|控制室A",
                  "环路端口消息|192.168.1.2|环路端口1掉线|2026-12-12 23:00:02|控制室A",
                  "环路端口消息|192.168.1.3|环路端口1掉线|2026-12-12 23:00:03|控制室A",
                  "普通端口消息|10.1.0.1|now 1|2026-12-13 08:00:01|控制室A",
                  "未保存告警|控制室A|3 条告警来自上次运行（退出前未及保存）|2026-12-13 11:59:59|控制室A",
              }));
    EXPECT_EQ(service->carriedRows(), 0);
    // After a successful recovery the journal reads as empty.
    EXPECT_EQ(ReadAll(journalFile()), QByteArray());
}

TEST_F(AlarmSaveServiceTest, WhileTheServerIsAwayTheRowsStayInTheJournalUntilItIsBack)
{
    rwtest::PgServer own;
    QString error;
    if (!own.start(&error))
        GTEST_SKIP() << error.toStdString();
    source = own.settings(QStringLiteral("ringwatch"));
    {
        // The schema is made in its own scope, so this connection is gone before the server is
        // stopped.
        TfrmDM init(home.home(), messages, source);
        ASSERT_NO_THROW(init.CreateSchema());
    }
    TAlarmMessage r;
    r.at = QDateTime(QDate(2026, 12, 12), QTime(23, 0, 0));
    r.type = AlarmType::Power;
    r.MsgType = QStringLiteral("电源消息");
    r.Device = QStringLiteral("192.168.1.2");
    r.MsgDescription = QStringLiteral("第一路电源不正常");
    {
        QFile f(journalFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AlarmJournal::line(r));
    }
    // With the server down, the service's first save, the recovery, must fail.
    own.stop();

    makeService();
    // Even with no daily save set up, the timed part keeps running so that retries still fire.
    service->configure(TimedSaveSettings{}); // no daily save: the retries tick all the same
    service->start();
    ASSERT_TRUE(WaitFor([&] { return !results.empty() && !service->busy(); }));
    EXPECT_EQ(results[0].kind, AlarmSaveKind::Recovery);
    EXPECT_FALSE(results[0].ok());
    EXPECT_TRUE(results[0].wentOffline);
    EXPECT_TRUE(service->timed().retryPending());
    EXPECT_TRUE(service->timed().running());
    addRows(1, QStringLiteral("while away "));
    // A row added while the server is away goes into the journal after the carried row.
    EXPECT_TRUE(WaitFor([&] {
        return journalRows() == QStringList{"第一路电源不正常", "while away 1"};
    })) << journalRows().join(", ").toStdString();

    ASSERT_TRUE(own.start(&error)) << error.toStdString();
    // The clock moves a minute forward and a manual tick fires the pending retry against the
    // restarted server.
    clock.t = clock.t.addSecs(60);
    service->timed().tick();
    ASSERT_TRUE(WaitFor([&] { return results.size() == 2 && !service->busy(); }));
    EXPECT_TRUE(results[1].ok()) << results[1].failure.toStdString();
    EXPECT_TRUE(results[1].backOnline);
    // carried counts the row from the earlier run; rows counts the one added while the server was
    // away.
    EXPECT_EQ(results[1].carried, 1);
    EXPECT_EQ(results[1].rows, 1);
    EXPECT_FALSE(service->timed().retryPending());
    EXPECT_EQ(ReadAll(journalFile()), QByteArray());

    TfrmDM check(home.home(), messages, source);
    ASSERT_TRUE(check.ConnectDatabase());
    QStringList got;
    for (const StoredAlarm &a : AlarmStore(check).query({}))
        got << a.MsgDescription;
    EXPECT_EQ(got,
              (QStringList{"第一路电源不正常", "while away 1", "1 条告警来自上次运行（退出前未及保存）"}));
    EXPECT_EQ(errorLog().count(QStringLiteral("Alarm log back online")), 1) << errorLog().toStdString();
}

TEST_F(AlarmSaveServiceTest, RowsOverTheJournalsBoundAreSaidInOneRowAndTheErrorLog)
{
    // A bound of 3 with 5 rows added leaves 2 rows outside the journal.
    makeService(3);
    addRows(5, QStringLiteral("row "));
    // The sixth entry is the notice the service adds to the list about the 2 rows the journal
    // could not hold.
    ASSERT_TRUE(WaitFor([&] { return list.count() == 6; }));
    const TAlarmMessage &notice = list.at(5);
    EXPECT_EQ(notice.type, AlarmType::Notice);
    EXPECT_EQ(notice.MsgType, QStringLiteral("未保存告警"));
    EXPECT_EQ(notice.MsgDescription,
              QStringLiteral("2 条告警未记入告警保护文件（已满），若程序在下次保存前退出将丢失"));
    EXPECT_TRUE(
        errorLog().contains(QStringLiteral("Alarm journal full (3 rows): 2 rows are not in it until the "
                                           "next save")))
        << errorLog().toStdString();
    // The journal ends up with the 3 rows it had room for plus the notice, 4 in all.
    EXPECT_TRUE(WaitFor([&] { return journalRows().size() == 4; })) << "three rows and the notice";

    // A save makes room again.
    ASSERT_TRUE(service->request(AlarmSaveKind::Manual, {}));
    ASSERT_TRUE(WaitFor([&] { return !results.empty(); }));
    // The save takes all 6 list entries, the notice included.
    EXPECT_EQ(results[0].rows, 6);
    addRows(2, QStringLiteral("after "));
    // Emptying the journal made room, so both new rows fit under the bound of 3.
    ASSERT_TRUE(WaitFor([&] { return journalRows().size() == 2; }));
}
