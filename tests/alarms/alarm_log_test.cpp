// The alarm log: saving the list into msgInfo (all or nothing, only the rows
// that were there), the daily text file's bytes, the once-a-day timer, and the
// query, delete and import on the table. The tests that touch the database
// run on both drivers: the shipped SQLite file and a private PostgreSQL
// server.

#include "alarms/alarm_log.h"
#include "alarms/alarm_store.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "storage/settings.h"
#include "storage/untDM.h"
#include "support/fake_messages.h"
#include "support/pg_server.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>

using namespace rw;

namespace {

// 2026-12-13 at that hour and minute.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 13), QTime(hour, minute));
}

}

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Statements the tests use to make the database refuse a row; a trigger is
// written differently in each.
struct DriverCase
{
    const char *name;
    bool postgres;
};

void PrintTo(const DriverCase &c, std::ostream *os)
{
    *os << c.name;
}

class AlarmLogTest : public ::testing::TestWithParam<DriverCase>
{
protected:
    void SetUp() override
    {
        if (GetParam().postgres) {
            QString reason;
            server = rwtest::PgServer::shared(&reason);
            if (!server)
                GTEST_SKIP() << reason.toStdString();
            QString error;
            database = server->createDatabase(&error);
            ASSERT_FALSE(database.isEmpty()) << error.toStdString();
            dm = std::make_unique<TfrmDM>(home.home(), messages, server->settings(database));
            ASSERT_NO_THROW(dm->CreateSchema());
        } else {
            dm = std::make_unique<TfrmDM>(home.home(), messages);
        }
        ASSERT_TRUE(dm->ConnectDatabase()) << messages.texts().join(QStringLiteral("; ")).toStdString();
        store = std::make_unique<AlarmStore>(*dm, QStringLiteral("控制室A"));
        store->prepareTable();
        list.setColumnTitles({QStringLiteral("消息类型"), QStringLiteral("关联设备"), QStringLiteral("消息描述"),
                              QStringLiteral("发生时间")});
    }

    void TearDown() override
    {
        store.reset();
        dm.reset();
        if (server && !database.isEmpty())
            server->dropDatabase(database);
    }

    bool postgres() const { return GetParam().postgres; }

    void exec(const QString &sql)
    {
        QSqlQuery q(dm->database());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
    }

    // The table refuses (with reason) inserts whose MsgType is type, or
    // deletes whose Device is device; drop() lifts it again.
    void refuse(const char *event, const QString &column, const QString &value, const QString &reason)
    {
        const bool insert = QLatin1String(event) == QLatin1String("insert");
        if (postgres()) {
            exec(QStringLiteral("create function rw_refuse() returns trigger language plpgsql as $$ begin "
                                "if %1.%2 = '%3' then raise exception '%4'; end if; return %1; end $$")
                     .arg(insert ? "new" : "old", column.toLower(), value, reason));
            exec(QStringLiteral("create trigger refuse %1 %2 on msgInfo for each row execute function rw_refuse()")
                     .arg(insert ? "after" : "before", event));
        } else {
            exec(QStringLiteral("create trigger refuse %1 %2 on msgInfo when %3.%4 = '%5' begin select "
                                "raise(abort, '%6'); end")
                     .arg(insert ? "after" : "before", event, insert ? "new" : "old", column, value, reason));
        }
    }
    void lift()
    {
        exec(postgres() ? QStringLiteral("drop trigger refuse on msgInfo") : QStringLiteral("drop trigger refuse"));
    }

    int tableRows()
    {
        QSqlQuery q(dm->database());
        q.exec(QStringLiteral("select count(*) from msgInfo"));
        return q.next() ? q.value(0).toInt() : -1;
    }

    void addRows(int n, const QString &type = QStringLiteral("普通端口消息"))
    {
        for (int i = 0; i < n; ++i)
            list.AddAlarm(AlarmType::Port, type, QStringLiteral("10.1.0.%1").arg(i % 250 + 1),
                          QStringLiteral("端口%1掉线").arg(i), at(8, i % 60));
    }

    void storeRows(const std::vector<StoredAlarm> &rows) { store->import(rows); }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::PgServer *server = nullptr;
    QString database;
    std::unique_ptr<TfrmDM> dm;
    std::unique_ptr<AlarmStore> store;
    AlarmList list;
};

INSTANTIATE_TEST_SUITE_P(Drivers, AlarmLogTest,
                         ::testing::Values(DriverCase{"SQLite", false}, DriverCase{"PostgreSQL", true}),
                         [](const ::testing::TestParamInfo<DriverCase> &i) { return std::string(i.param.name); });

// The tests of files and timers need no database.
class AlarmFileTest : public ::testing::Test
{
protected:
    void addRows(int n, const QString &type = QStringLiteral("普通端口消息"))
    {
        for (int i = 0; i < n; ++i)
            list.AddAlarm(AlarmType::Port, type, QStringLiteral("10.1.0.%1").arg(i % 250 + 1),
                          QStringLiteral("端口%1掉线").arg(i), at(8, i % 60));
    }

    rwtest::TempHome home;
    AlarmList list;
};

// The save removes the rows it stored by their seq. The window used to run
// its event loop every 20 rows of a database save, and a timed text save of
// the same rows could run in that gap; removing the first 45 by count then
// took the row that arrived after it, never stored. (Saves no longer nest:
// AlarmSaveService runs one at a time off the GUI thread.)
TEST_P(AlarmLogTest, DatabaseSaveRemovesWhatItStoredBySeqAndKeepsRowsThatArriveMeanwhile)
{
    addRows(45);
    int calls = 0;
    const QString textFile = TextLogFileName(home.path() + QLatin1Char('/'), QDate(2026, 12, 13));
    const int saved = SaveListToDatabase(list, *store, [&](int i) {
        ++calls;
        if (i == 20) {
            EXPECT_EQ(SaveListToText(list, textFile), 45);
            list.AddAlarm(AlarmType::Power, QStringLiteral("电源消息"), QStringLiteral("10.9.9.9"),
                          QStringLiteral("late"), at(9, 0));
        }
    });
    EXPECT_EQ(saved, 45);
    EXPECT_EQ(calls, 45);
    EXPECT_EQ(tableRows(), 45);
    ASSERT_EQ(list.count(), 1); // only the row that came during the save
    EXPECT_EQ(list.at(0).MsgDescription, QStringLiteral("late"));

    // The stored rows, in list order, with the time in the stored form.
    const std::vector<StoredAlarm> back = store->query({});
    ASSERT_EQ(back.size(), 45u);
    EXPECT_EQ(back.front().MsgType, QStringLiteral("普通端口消息"));
    EXPECT_EQ(back.front().Device, QStringLiteral("10.1.0.1"));
    EXPECT_EQ(back.front().Happen_T, QStringLiteral("2026-12-13 08:00:00"));
}

TEST_P(AlarmLogTest, AFailureMidSaveLeavesTheListAndTheTableAsTheyWere)
{
    addRows(30);
    // The database refuses the 26th row, as a full disk or a lost server would.
    list.AddAlarm(AlarmType::Other, QStringLiteral("boom"), QStringLiteral("10.1.1.1"), QStringLiteral("x"), at(9, 0));
    addRows(10);
    refuse("insert", QStringLiteral("MsgType"), QStringLiteral("boom"), QStringLiteral("disk I/O error"));
    const QVector<TAlarmMessage> before = list.rows();
    try {
        SaveListToDatabase(list, *store);
        FAIL() << "the save should fail";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("disk I/O error"))) << e.message().toStdString();
    }
    EXPECT_EQ(tableRows(), 0);
    ASSERT_EQ(list.count(), before.size());
    EXPECT_EQ(list.at(30).MsgType, QStringLiteral("boom"));

    // Once the cause is gone the next save stores each row exactly once.
    lift();
    EXPECT_EQ(SaveListToDatabase(list, *store), 41);
    EXPECT_EQ(tableRows(), 41);
    EXPECT_EQ(list.count(), 0);
}

TEST_P(AlarmLogTest, ARowIsStoredFromItsTimeWhateverTheListShows)
{
    // Imported texts are read in either form.
    const QDateTime t(QDate(2026, 12, 13), QTime(7, 5, 9));
    EXPECT_EQ(ParseHappenT(QStringLiteral("2026-12-13 07:05:09")), t);
    EXPECT_EQ(ParseHappenT(AlarmTimeText(t, QString())), t); // the system's default form
    EXPECT_EQ(ParseHappenT(QStringLiteral("13/12/2026 07:05:09"), QStringLiteral("dd/MM/yyyy HH:mm:ss")), t);
    EXPECT_FALSE(ParseHappenT(QStringLiteral("yesterday")).isValid());

    // A short date with a two-digit year (en_US "M/d/yy", de_DE "dd.MM.yy")
    // is only what the list shows: the row keeps its time, and the log gets
    // the right century.
    const struct
    {
        QString listFormat;
        AlarmTimeForm form;
        QString shown;
    } cases[] = {
        {"M/d/yy h:mm:ss AP", AlarmTimeForm::Console, "12/13/26 7:05:09 AM"},
        {"dd.MM.yy HH:mm:ss", AlarmTimeForm::Console, "13.12.26 07:05:09"},
        {"dd.MM.yy HH:mm:ss", AlarmTimeForm::Fixed, "2026-12-13 07:05:09"},
        {"dd.MM.yy HH:mm:ss", AlarmTimeForm::System, AlarmTimeText(t, QString())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.listFormat.toStdString());
        list.setTimeFormat(c.listFormat);
        list.AddAlarm(AlarmType::Power, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), t, c.form);
        EXPECT_EQ(list.timeText(list.at(0)), c.shown);
        EXPECT_EQ(SaveListToDatabase(list, *store), 1);
        const std::vector<StoredAlarm> rows = store->query({});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Happen_T, QStringLiteral("2026-12-13 07:05:09"));
        store->remove({rows[0].Id});
    }

    // The English console on a system whose short date has a two-digit year:
    // the system's form is what the list shows, never what is stored.
    for (const char *name : {"en_US", "de_DE"}) {
        SCOPED_TRACE(name);
        list.setTimeFormat(QString()); // another language than the first
        list.setLocale(QLocale(QString::fromLatin1(name)));
        list.AddAlarm(AlarmType::Power, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), t);
        EXPECT_TRUE(list.timeText(list.at(0)).startsWith(name[0] == 'e' ? "12/13/26" : "13.12.26"))
            << list.timeText(list.at(0)).toStdString();
        EXPECT_EQ(SaveListToDatabase(list, *store), 1);
        const std::vector<StoredAlarm> rows = store->query(
            {QStringLiteral("2026-12-13 00:00:00"), QStringLiteral("2026-12-13 23:59:59"), {}, {}, {}, {}});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Happen_T, QStringLiteral("2026-12-13 07:05:09"));
        store->remove({rows[0].Id});
    }

    // A row without a time fails the save and stays.
    list.AddAlarm(AlarmType::Other, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QDateTime());
    EXPECT_THROW(SaveListToDatabase(list, *store), DatabaseError);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(tableRows(), 0);
}

TEST_F(AlarmFileTest, TextLogPadsInGbkBytesWritesTheHeaderOnceAndAppends)
{
    // 20 bytes exactly: the next value follows at once; three Chinese
    // characters are 6 bytes and get 14 blanks; a longer value is not cut.
    EXPECT_EQ(TextLogLine({QStringLiteral("12345678901234567890"), QStringLiteral("x")}),
              QByteArray("12345678901234567890x                   \r\n"));
    EXPECT_EQ(TextLogLine({QStringLiteral("电源消")}), toGbk(u"电源消") + QByteArray(14, ' ') + "\r\n");
    EXPECT_EQ(TextLogLine({QStringLiteral("123456789012345678901"), QStringLiteral("y")}),
              QByteArray("123456789012345678901y                   \r\n"));

    const QString file = TextLogFileName(home.path() + QLatin1Char('/'), QDate(2026, 12, 13));
    EXPECT_TRUE(file.endsWith(QStringLiteral("/20261213.txt")));
    list.AddAlarm(AlarmType::Power, QStringLiteral("电源消息"), QStringLiteral("10.1.0.2"),
                  QStringLiteral("第一路电源不正常"), at(8, 0));
    EXPECT_EQ(SaveListToText(list, file), 1);
    EXPECT_EQ(list.count(), 0);
    list.setTimeFormat(QStringLiteral("HH:mm"));
    list.AddAlarm(AlarmType::Other, QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("M"), at(8, 1));
    EXPECT_EQ(SaveListToText(list, file), 1);

    const QByteArray pad = QByteArray(12, ' ');
    const QByteArray expected = toGbk(u"消息类型") + pad + toGbk(u"关联设备") + pad + toGbk(u"消息描述") + pad +
                                toGbk(u"发生时间") + pad + "\r\n" + QByteArray(80, '-') + "\r\n" +
                                toGbk(u"电源消息") + pad + "10.1.0.2" + QByteArray(12, ' ') +
                                toGbk(u"第一路电源不正常") + QByteArray(4, ' ') + "2026-12-13 08:00:00 \r\n" +
                                "T" + QByteArray(19, ' ') + "D" + QByteArray(19, ' ') + "M" + QByteArray(19, ' ') +
                                "08:01" + QByteArray(15, ' ') + "\r\n";
    EXPECT_EQ(ReadAll(file), expected);
}

TEST_F(AlarmFileTest, TextSaveIntoAVanishedFolderFailsAndKeepsTheRows)
{
    addRows(3);
    EXPECT_THROW(SaveListToText(list, home.path() + QStringLiteral("/gone/20261213.txt")), FileWriteError);
    EXPECT_EQ(list.count(), 3);
}

TEST_F(AlarmFileTest, TimedSaveSettingsFallBackToTheSysFolder)
{
    Settings settings(home.home());
    QDir(home.path()).mkpath(QStringLiteral("logs"));
    settings.WriteSavePath(home.path() + QStringLiteral("/logs"));
    settings.WriteSaveType(0);
    settings.WriteAutoSaveActive(1);
    settings.WriteSaveHH(7);
    settings.WriteSaveMM(5);
    settings.WriteSaveSS(123);
    TimedSaveSettings s = ReadTimedSave(settings);
    EXPECT_TRUE(s.active);
    EXPECT_FALSE(s.toDatabase);
    EXPECT_EQ(s.target, QStringLiteral("070523"));
    EXPECT_EQ(s.folder, home.path() + QStringLiteral("/logs/"));

    QDir(home.path()).rmdir(QStringLiteral("logs"));
    s = ReadTimedSave(settings);
    EXPECT_EQ(s.folder, home.home().sysDir() + QLatin1Char('/'));
}

TEST_F(AlarmFileTest, TheTimedSaveFiresOnceAtTheTargetAlsoWhenATickComesLate)
{
    rwtest::FakeClock clock;
    int saves = 0;
    TimedSave timed(clock, [&](const TimedSaveSettings &) { ++saves; });
    TimedSaveSettings s;
    s.active = true;
    s.target = QStringLiteral("120000");
    // Nothing ticks before it is started (the window starts it after the login).
    timed.setup(s);
    EXPECT_FALSE(timed.running());

    struct Step
    {
        QTime at;
        int savesAfter;
    };
    const auto run = [&](const QDate &day, const QTime &start, const std::vector<Step> &steps) {
        clock.t = QDateTime(day, start);
        saves = 0;
        timed.setup(s);
        timed.start();
        for (const Step &st : steps) {
            clock.t = QDateTime(day, st.at);
            timed.tick();
            EXPECT_EQ(saves, st.savesAfter) << st.at.toString().toStdString();
        }
    };
    const QDate day(2026, 12, 13);
    // On the second; and once only.
    run(day, QTime(11, 59, 58), {{QTime(11, 59, 59), 0}, {QTime(12, 0, 0), 1}, {QTime(12, 0, 1), 1}});
    // The window was busy through 12:00:00: the late tick saves.
    run(day, QTime(11, 59, 58), {{QTime(11, 59, 59), 0}, {QTime(12, 0, 3), 1}, {QTime(12, 0, 4), 1}});
    // Started after the target: nothing today.
    run(day, QTime(12, 30, 0), {{QTime(12, 30, 1), 0}, {QTime(12, 30, 2), 0}});
    // A jump over the target of more than a minute (a machine waking up) does not save.
    run(day, QTime(11, 0, 0), {{QTime(13, 0, 0), 0}});

    // Across midnight, with a target of 00:00:00 and a late tick.
    s.target = QStringLiteral("000000");
    clock.t = QDateTime(day, QTime(23, 59, 59));
    saves = 0;
    timed.setup(s);
    clock.t = QDateTime(day.addDays(1), QTime(0, 0, 2));
    timed.tick();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(timed.running());

    // Off: no timer.
    s.active = false;
    timed.setup(s);
    EXPECT_FALSE(timed.running());
}

TEST_P(AlarmLogTest, QueryRangesAndFilters)
{
    EXPECT_FALSE(QueryRange(QDate(2026, 12, 13), "12:00:00", QDate(2026, 12, 13), "11:59:59"));
    EXPECT_FALSE(QueryRange(QDate(2026, 12, 14), "00:00:00", QDate(2026, 12, 13), "23:59:59"));
    const std::optional<AlarmFilter> day = QueryRange(QDate(2026, 12, 13), "00:00:00", QDate(2026, 12, 13),
                                                      "23:59:59");
    ASSERT_TRUE(day);
    EXPECT_EQ(day->from, QStringLiteral("2026-12-13 00:00:00"));
    EXPECT_EQ(day->to, QStringLiteral("2026-12-13 23:59:59"));

    const auto row = [](const char *type, const char *device, const char *at) {
        return StoredAlarm{0, QString::fromUtf8(type), QString::fromUtf8(device), QStringLiteral("d"),
                           QString::fromUtf8(at)};
    };
    storeRows({row("环路端口消息", "192.168.1.1", "2026-12-12 23:59:59"),
               row("普通端口消息", "192.168.1.10", "2026-12-13 00:00:00"),
               row("电源消息", "192.168.1.199", "2026-12-13 12:00:00"),
               row("环路端口消息", "192.168.1.2", "2026-12-13 23:59:59"),
               row("it's", "192.168.1.1", "2026-12-13 13:00:00"),
               row("100%", "192_168_1_1", "2026-12-13 14:00:00"),
               row("普通端口消息", "192.168.1.1", "2026-12-14 00:00:00")});

    struct Case
    {
        const char *name;
        AlarmFilter filter;
        QStringList devices; // expected, in order
    };
    const QString from = day->from, to = day->to;
    const std::vector<Case> cases{
        {"the whole day, bounds included", {from, to, {}, {}},
         {"192.168.1.10", "192.168.1.199", "192.168.1.1", "192_168_1_1", "192.168.1.2"}},
        {"a type text matches both port kinds", {from, to, {}, QStringLiteral("端口")},
         {"192.168.1.10", "192.168.1.2"}},
        {"an address is a prefix", {from, to, QStringLiteral("192.168.1.1"), {}},
         {"192.168.1.10", "192.168.1.199", "192.168.1.1"}},
        {"a quote is text", {from, to, {}, QStringLiteral("it's")}, {"192.168.1.1"}},
        {"wildcards are text", {from, to, {}, QStringLiteral("0%")}, {"192_168_1_1"}},
        {"an underscore is text", {from, to, QStringLiteral("192_"), {}}, {"192_168_1_1"}},
        {"nothing", {from, to, QStringLiteral("10."), {}}, {}},
    };
    for (const Case &c : cases) {
        QStringList got;
        for (const StoredAlarm &a : store->query(c.filter))
            got << a.Device;
        EXPECT_EQ(got, c.devices) << c.name;
    }
    const QStringList types = store->distinctTypes();
    EXPECT_EQ(types.size(), 5);
    EXPECT_TRUE(types.contains(QStringLiteral("it's")));
}

TEST_P(AlarmLogTest, DeleteGoesInBatchesOfAHundredAndKeepsWhatWasCommitted)
{
    std::vector<StoredAlarm> rows;
    for (int i = 0; i < 250; ++i)
        rows.push_back({0, QStringLiteral("t"), QStringLiteral("d%1").arg(i), QStringLiteral("m"),
                        QStringLiteral("2026-12-13 08:00:00")});
    storeRows(rows);
    std::vector<qint64> ids;
    for (const StoredAlarm &a : store->query({}))
        ids.push_back(a.Id);
    ASSERT_EQ(ids.size(), 250u);

    // The database refuses to delete one row of the third batch.
    refuse("delete", QStringLiteral("Device"), QStringLiteral("d230"), QStringLiteral("locked"));
    QList<int> progress;
    EXPECT_THROW(store->remove(ids, [&](int done) { progress << done; }), DatabaseError);
    EXPECT_EQ(progress, (QList<int>{100, 200}));
    EXPECT_EQ(tableRows(), 50); // the third batch is whole again

    lift();
    EXPECT_EQ(store->remove(ids), 50);
    EXPECT_EQ(tableRows(), 0);
}

TEST_P(AlarmLogTest, StatementsBindWhatTheOperatorTyped)
{
    QVariantList values;
    const QString sql = store->statement(
        {QStringLiteral("2026-12-13 00:00:00"), QStringLiteral("2026-12-13 23:59:59"), QStringLiteral("10.0.0.1"),
         QStringLiteral("'; drop table msgInfo; --"), QStringLiteral("a'b")},
        &values);
    // The server compares the type without regard to case, as SQLite's like does.
    EXPECT_EQ(sql, QStringLiteral("select Id, MsgType, Device, MsgDescription, Happen_T, Console from msgInfo "
                                  "where 1 = 1 and Happen_T >= ? and Happen_T <= ? and Device like ? escape '!' "
                                  "and MsgType %1 ? escape '!' and Console = ? order by Happen_T, Id")
                       .arg(postgres() ? "ilike" : "like"));
    EXPECT_EQ(values.value(2).toString(), QStringLiteral("10.0.0.1%"));
    EXPECT_EQ(values.value(3).toString(), QStringLiteral("%'; drop table msgInfo; --%"));
    EXPECT_EQ(values.value(4).toString(), QStringLiteral("a'b"));
    EXPECT_NO_THROW(store->query({{}, {}, {}, QStringLiteral("'; drop table msgInfo; --")}));
    EXPECT_EQ(tableRows(), 0); // the table is still there

    // One device exactly (chosen from a list), not its prefix.
    AlarmFilter exact;
    exact.device = QStringLiteral("10.0.0.1");
    EXPECT_EQ(store->statement(exact, &values),
              QStringLiteral("select Id, MsgType, Device, MsgDescription, Happen_T, Console from msgInfo "
                             "where 1 = 1 and Device = ? order by Happen_T, Id"));
    EXPECT_EQ(values, QVariantList{QStringLiteral("10.0.0.1")});
    store->import({{0, "t", "10.0.0.1", "m", "2026-12-13 09:00:00", {}},
                   {0, "t", "10.0.0.10", "m", "2026-12-13 09:00:01", {}},
                   {0, "t", "10.0.0.100", "m", "2026-12-13 09:00:02", {}}});
    const std::vector<StoredAlarm> rows = store->query(exact);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Device, QStringLiteral("10.0.0.1"));
    AlarmFilter prefix;
    prefix.devicePrefix = QStringLiteral("10.0.0.1");
    EXPECT_EQ(store->query(prefix).size(), 3u);
}

TEST_P(AlarmLogTest, RowsCarryTheirConsoleAndTheQueryFiltersByIt)
{
    addRows(2);
    ASSERT_EQ(SaveListToDatabase(list, *store), 2);
    AlarmStore other(*dm, QStringLiteral("Plant B"));
    other.import({{0, "t", "10.2.0.1", "m", "2026-12-13 09:00:00", {}}, // an import row without one gets the store's
                  {0, "t", "10.2.0.2", "m", "2026-12-13 09:00:01", QStringLiteral("Night desk")}});
    const auto consoles = [&](const QString &name) {
        AlarmFilter f;
        f.console = name;
        QStringList out;
        for (const StoredAlarm &a : store->query(f))
            out << a.Console;
        return out;
    };
    EXPECT_EQ(consoles({}), (QStringList{"控制室A", "控制室A", "Plant B", "Night desk"}));
    EXPECT_EQ(consoles(QStringLiteral("Plant B")), QStringList{"Plant B"});
    EXPECT_EQ(consoles(QStringLiteral("plant b")), QStringList{}); // the exact name
    EXPECT_EQ(consoles(QStringLiteral("控制室A")).size(), 2);
    EXPECT_EQ(store->distinctConsoles(), (QStringList{"Night desk", "Plant B", "控制室A"}));
}

TEST_P(AlarmLogTest, ConsolesSavingAtOnceLoseAndDuplicateNothing)
{
    constexpr int kConsoles = 4;
    constexpr int kSaves = 5;
    constexpr int kRowsPerSave = 200;
    const DatabaseSettings settings = postgres() ? server->settings(database) : DatabaseSettings{};
    std::vector<std::thread> consoles;
    std::vector<QString> failures(kConsoles);
    for (int c = 0; c < kConsoles; ++c)
        consoles.emplace_back([&, c] {
            rwtest::FakeMessages own; // each console has its own connection, as on its own PC
            TfrmDM module(home.home(), own, settings);
            AlarmStore mine(module, QStringLiteral("console %1").arg(c));
            try {
                for (int save = 0; save < kSaves; ++save) {
                    QVector<TAlarmMessage> rows;
                    for (int i = 0; i < kRowsPerSave; ++i)
                        rows.push_back({quint64(i), at(10, 0), AlarmType::Other, AlarmTimeForm::Console,
                                        QStringLiteral("t"), QStringLiteral("10.0.%1.1").arg(c),
                                        QStringLiteral("%1/%2").arg(save).arg(i)});
                    mine.insert(rows);
                }
            } catch (const Error &e) {
                failures[size_t(c)] = e.message();
            }
        });
    for (std::thread &t : consoles)
        t.join();
    for (const QString &f : failures)
        EXPECT_TRUE(f.isEmpty()) << f.toStdString();

    const std::vector<StoredAlarm> rows = store->query({});
    EXPECT_EQ(rows.size(), size_t(kConsoles * kSaves * kRowsPerSave));
    std::set<qint64> ids;
    std::set<QString> keys;
    for (const StoredAlarm &a : rows) {
        ids.insert(a.Id);
        keys.insert(a.Console + QLatin1Char(' ') + a.MsgDescription);
    }
    EXPECT_EQ(ids.size(), rows.size());
    EXPECT_EQ(keys.size(), rows.size());
}

// A server that goes away: the save fails as a whole, the rows stay in the
// list, the connection is made again when it is back, and each row is stored
// once.
TEST(SharedAlarmLog, AServerRestartLosesAndDuplicatesNothing)
{
    rwtest::PgServer server;
    QString error;
    if (!server.start(&error))
        GTEST_SKIP() << error.toStdString();
    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    TfrmDM dm(home.home(), messages, server.settings(QStringLiteral("ringwatch")));
    ASSERT_NO_THROW(dm.CreateSchema());
    ASSERT_NO_THROW(dm.CreateSchema()); // again: nothing changes
    ASSERT_TRUE(dm.ConnectDatabase());
    AlarmStore store(dm, QStringLiteral("A"));
    AlarmList list;
    const auto add = [&](int n) {
        static int serial = 0;
        for (int i = 0; i < n; ++i)
            list.AddAlarm(AlarmType::Other, QStringLiteral("t"), QStringLiteral("d"), QString::number(serial++),
                          at(10, 0));
    };
    add(10);
    ASSERT_EQ(SaveListToDatabase(list, store), 10);

    add(5);
    server.stop();
    LogAvailability availability;
    int reported = 0;
    for (int tick = 0; tick < 3; ++tick) {
        try {
            SaveListToDatabase(list, store);
            ADD_FAILURE() << "saved with the server stopped";
        } catch (const DatabaseError &e) {
            reported += availability.failed(e.message()) ? 1 : 0;
        }
        add(1);
    }
    EXPECT_EQ(reported, 1);
    EXPECT_TRUE(availability.offline());
    EXPECT_EQ(list.count(), 8);
    EXPECT_TRUE(messages.texts().isEmpty()) << "a timed save shows no box";

    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    EXPECT_EQ(SaveListToDatabase(list, store), 8);
    EXPECT_TRUE(availability.succeeded());
    const std::vector<StoredAlarm> rows = store.query({});
    std::set<QString> serials;
    for (const StoredAlarm &a : rows)
        serials.insert(a.MsgDescription);
    EXPECT_EQ(rows.size(), 18u);
    EXPECT_EQ(serials.size(), 18u);
}

// The statement time-out of the settings reaches the server: a statement
// that runs longer is ended there, the save fails instead of hanging.
TEST(SharedAlarmLog, TheStatementTimeOutOfTheSettingsEndsALongStatement)
{
    QString reason;
    rwtest::PgServer *server = rwtest::PgServer::shared(&reason);
    if (!server)
        GTEST_SKIP() << reason.toStdString();
    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    const QString database = server->createDatabase(&reason);
    ASSERT_FALSE(database.isEmpty()) << reason.toStdString();
    DatabaseSettings s = server->settings(database);
    s.statementTimeoutS = 1;
    TfrmDM dm(home.home(), messages, s);
    ASSERT_NO_THROW(dm.CreateSchema());
    QSqlQuery q(dm.database());
    ASSERT_TRUE(q.exec(QStringLiteral("show statement_timeout")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("1s"));
    EXPECT_FALSE(q.exec(QStringLiteral("select pg_sleep(5)")));
    EXPECT_TRUE(q.lastError().text().contains(QStringLiteral("statement timeout")))
        << q.lastError().text().toStdString();
    q = QSqlQuery();
    server->dropDatabase(database);
}

TEST(SharedAlarmLog, InitRefusesATableOfTheSameNameThatIsNotOurs)
{
    QString reason;
    rwtest::PgServer *server = rwtest::PgServer::shared(&reason);
    if (!server)
        GTEST_SKIP() << reason.toStdString();
    const QString database = server->createDatabase();
    ASSERT_FALSE(database.isEmpty());
    {
        rwtest::TempHome home;
        rwtest::FakeMessages messages;
        TfrmDM dm(home.home(), messages, server->settings(database));
        EXPECT_FALSE(dm.Connect().isEmpty()) << "an empty database has no log yet";
        dm.CreateSchema();
        QSqlQuery q(dm.database());
        ASSERT_TRUE(q.exec(QStringLiteral("drop table msgInfo")));
        ASSERT_TRUE(q.exec(QStringLiteral("create table msginfo (order_no int, amount numeric)")));
        try {
            dm.CreateSchema();
            ADD_FAILURE() << "a foreign msginfo was taken";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("not the alarm log's"))) << e.message().toStdString();
        }
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from msginfo where order_no is null")));
    }
    server->dropDatabase(database);
}

} // namespace

TEST(AlarmExportName, XlsAndXlsxStayAnythingElseGetsXls)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"/tmp/a.xls", "/tmp/a.xls"},     {"/tmp/a.XLS", "/tmp/a.XLS"}, {"/tmp/a.xlsx", "/tmp/a.xlsx"},
        {"/tmp/a", "/tmp/a.XLS"},         {"/tmp/a.txt", "/tmp/a.txt.XLS"},
    };
    for (const auto &[chosen, path] : cases)
        EXPECT_EQ(AlarmExportFileName(chosen), path) << chosen.toStdString();
}

// The save dialog's chosen filter decides the extension of a name typed
// without one; a name typed with .xls or .xlsx keeps it.
TEST(AlarmExportName, TheChosenFilterGivesTheExtensionOfANameWithoutOne)
{
    const struct
    {
        const char *chosen;
        const char *filterExtension;
        const char *path;
    } cases[] = {
        {"/tmp/a", ".xlsx", "/tmp/a.xlsx"},         {"/tmp/a", ".XLS", "/tmp/a.XLS"},
        {"/tmp/a.xls", ".xlsx", "/tmp/a.xls"},      {"/tmp/a.XLSX", ".XLS", "/tmp/a.XLSX"},
        {"/tmp/a.txt", ".xlsx", "/tmp/a.txt.xlsx"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AlarmExportFileName(c.chosen, c.filterExtension), c.path) << c.chosen;
    const std::pair<const char *, bool> allowed[] = {{"out.xls", true},  {"out.XLSX", true},
                                                     {"out", true},      {"dir.d/out", true},
                                                     {"out.csv", false}, {"out.xls.bak", false}};
    for (const auto &[name, ok] : allowed)
        EXPECT_EQ(AlarmExportNameAllowed(name), ok) << name;
}

// The private server's folder is its owner's alone, and its password was
// handed over in a file: no process shows it on its command line.
TEST(PrivateServer, ItsFolderIsItsOwnersAloneAndNoCommandLineShowsThePassword)
{
    QString reason;
    rwtest::PgServer *server = rwtest::PgServer::shared(&reason);
    ASSERT_NE(server, nullptr) << reason.toStdString();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(server->socketDir()).permissions() & others, QFileDevice::Permissions());
    int looked = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (!pid.front().isDigit() || !cmdline.open(QIODevice::ReadOnly))
            continue;
        ++looked;
        EXPECT_FALSE(cmdline.readAll().contains(server->password().toUtf8())) << pid.toStdString();
    }
    EXPECT_GT(looked, 0);
}
