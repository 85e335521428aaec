// The alarm log: saving the list into msgInfo (all or nothing, only the rows
// that were there), the daily text file's bytes, the once-a-day timer, and the
// query, delete and import on the table.

#include "alarms/alarm_log.h"
#include "alarms/alarm_store.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "storage/settings.h"
#include "storage/untDM.h"
#include "support/fake_messages.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace rw;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class AlarmLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dm.ConnectDatabase());
        store.prepareTable(&dm);
        list.setColumnTitles({QStringLiteral("消息类型"), QStringLiteral("关联设备"), QStringLiteral("消息描述"),
                              QStringLiteral("发生时间")});
    }

    int tableRows()
    {
        QSqlQuery q(dm.database());
        q.exec(QStringLiteral("select count(*) from msgInfo"));
        return q.next() ? q.value(0).toInt() : -1;
    }

    void addRows(int n, const QString &type = QStringLiteral("普通端口消息"))
    {
        for (int i = 0; i < n; ++i)
            list.AddAlarm(type, QStringLiteral("10.1.0.%1").arg(i % 250 + 1), QStringLiteral("端口%1掉线").arg(i),
                          QStringLiteral("2026-12-13 08:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')));
    }

    void storeRows(const std::vector<StoredAlarm> &rows) { store.import(rows); }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    TfrmDM dm{home.home(), messages};
    AlarmStore store{dm.database()};
    AlarmList list;
};

TEST_F(AlarmLogTest, DatabaseSaveStoresEveryRowPumpsEveryTwentyAndKeepsRowsThatArriveMeanwhile)
{
    addRows(45);
    QList<int> pumped;
    const int saved = SaveListToDatabase(list, store, DefaultAlarmTimeFormat(), [&](int i) {
        pumped << i;
        if (i == 20)
            list.AddAlarm(QStringLiteral("电源消息"), QStringLiteral("10.9.9.9"), QStringLiteral("late"),
                          QStringLiteral("2026-12-13 09:00:00"));
    });
    EXPECT_EQ(saved, 45);
    EXPECT_EQ(pumped, (QList<int>{0, 20, 40}));
    EXPECT_EQ(tableRows(), 45);
    ASSERT_EQ(list.count(), 1); // only the row that came during the save
    EXPECT_EQ(list.at(0).MsgDescription, QStringLiteral("late"));

    // The stored rows, in list order, with the time in the stored form.
    const std::vector<StoredAlarm> back = store.query({});
    ASSERT_EQ(back.size(), 45u);
    EXPECT_EQ(back.front().MsgType, QStringLiteral("普通端口消息"));
    EXPECT_EQ(back.front().Device, QStringLiteral("10.1.0.1"));
    EXPECT_EQ(back.front().Happen_T, QStringLiteral("2026-12-13 08:00:00"));
}

TEST_F(AlarmLogTest, AFailureMidSaveLeavesTheListAndTheTableAsTheyWere)
{
    addRows(30);
    // The database refuses the 26th row, as a full disk or a lost server would.
    list.AddAlarm(QStringLiteral("boom"), QStringLiteral("10.1.1.1"), QStringLiteral("x"),
                  QStringLiteral("2026-12-13 09:00:00"));
    addRows(10);
    QSqlQuery q(dm.database());
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger refuse after insert on msgInfo when new.MsgType = 'boom' "
                                      "begin select raise(abort, 'disk I/O error'); end")));
    const QVector<TAlarmMessage> before = list.rows();
    try {
        SaveListToDatabase(list, store, DefaultAlarmTimeFormat());
        FAIL() << "the save should fail";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("disk I/O error"))) << e.message().toStdString();
    }
    EXPECT_EQ(tableRows(), 0);
    ASSERT_EQ(list.count(), before.size());
    EXPECT_EQ(list.at(30).MsgType, QStringLiteral("boom"));

    // Once the cause is gone the next save stores each row exactly once.
    ASSERT_TRUE(q.exec(QStringLiteral("drop trigger refuse")));
    EXPECT_EQ(SaveListToDatabase(list, store, DefaultAlarmTimeFormat()), 41);
    EXPECT_EQ(tableRows(), 41);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(AlarmLogTest, HappenTextsOfEitherFormAreStoredAndOthersFailTheSave)
{
    const QDateTime t(QDate(2026, 12, 13), QTime(7, 5, 9));
    EXPECT_EQ(ParseHappenT(QStringLiteral("2026-12-13 07:05:09")), t);
    EXPECT_EQ(ParseHappenT(AlarmTimeText(t, QString())), t); // the system's default form
    EXPECT_EQ(ParseHappenT(QStringLiteral("13/12/2026 07:05:09"), QStringLiteral("dd/MM/yyyy HH:mm:ss")), t);
    EXPECT_FALSE(ParseHappenT(QStringLiteral("yesterday")).isValid());

    const struct
    {
        QString happen;
        QString format;
        QString stored; // empty: the save fails
    } cases[] = {
        {"2026-12-13 07:05:09", DefaultAlarmTimeFormat(), "2026-12-13 07:05:09"},
        {" 2026-12-13 07:05:09 ", DefaultAlarmTimeFormat(), "2026-12-13 07:05:09"},
        {"2026-12-13 07:05:09", QString(), "2026-12-13 07:05:09"},
        {AlarmTimeText(t, QString()), QString(), "2026-12-13 07:05:09"},
        {"13/12/2026 07:05:09", "dd/MM/yyyy HH:mm:ss", "2026-12-13 07:05:09"},
        {"2026-02-30 10:00:00", DefaultAlarmTimeFormat(), QString()},
        {"2026-12-13 25:00:00", DefaultAlarmTimeFormat(), QString()},
        {"2026-12-13T07:05:09", DefaultAlarmTimeFormat(), "2026-12-13 07:05:09"},
        {"yesterday", DefaultAlarmTimeFormat(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.happen.toStdString() + " / " + c.format.toStdString());
        list.AddAlarm(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), c.happen);
        if (c.stored.isEmpty()) {
            EXPECT_THROW(SaveListToDatabase(list, store, c.format), DatabaseError);
            EXPECT_EQ(list.count(), 1);
            EXPECT_EQ(tableRows(), 0);
            list.clear();
            continue;
        }
        EXPECT_EQ(SaveListToDatabase(list, store, c.format), 1);
        const std::vector<StoredAlarm> rows = store.query({});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Happen_T, c.stored);
        store.remove({rows[0].Id});
    }
}

TEST_F(AlarmLogTest, TextLogPadsInGbkBytesWritesTheHeaderOnceAndAppends)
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
    list.AddAlarm(QStringLiteral("电源消息"), QStringLiteral("10.1.0.2"), QStringLiteral("第一路电源不正常"),
                  QStringLiteral("2026-12-13 08:00:00"));
    EXPECT_EQ(SaveListToText(list, file), 1);
    EXPECT_EQ(list.count(), 0);
    list.AddAlarm(QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("M"), QStringLiteral("H"));
    EXPECT_EQ(SaveListToText(list, file), 1);

    const QByteArray pad = QByteArray(12, ' ');
    const QByteArray expected = toGbk(u"消息类型") + pad + toGbk(u"关联设备") + pad + toGbk(u"消息描述") + pad +
                                toGbk(u"发生时间") + pad + "\r\n" + QByteArray(80, '-') + "\r\n" +
                                toGbk(u"电源消息") + pad + "10.1.0.2" + QByteArray(12, ' ') +
                                toGbk(u"第一路电源不正常") + QByteArray(4, ' ') + "2026-12-13 08:00:00 \r\n" +
                                "T" + QByteArray(19, ' ') + "D" + QByteArray(19, ' ') + "M" + QByteArray(19, ' ') +
                                "H" + QByteArray(19, ' ') + "\r\n";
    EXPECT_EQ(ReadAll(file), expected);
}

TEST_F(AlarmLogTest, TextSaveIntoAVanishedFolderFailsAndKeepsTheRows)
{
    addRows(3);
    EXPECT_THROW(SaveListToText(list, home.path() + QStringLiteral("/gone/20261213.txt")), FileWriteError);
    EXPECT_EQ(list.count(), 3);
}

TEST_F(AlarmLogTest, TimedSaveSettingsFallBackToTheSysFolder)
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

TEST_F(AlarmLogTest, TheTimedSaveFiresOnceAtTheTargetAlsoWhenATickComesLate)
{
    rwtest::FakeClock clock;
    int saves = 0;
    TimedSave timed(clock, [&](const TimedSaveSettings &) { ++saves; });
    TimedSaveSettings s;
    s.active = true;
    s.target = QStringLiteral("120000");

    struct Step
    {
        QTime at;
        int savesAfter;
    };
    const auto run = [&](const QDate &day, const QTime &start, const std::vector<Step> &steps) {
        clock.t = QDateTime(day, start);
        saves = 0;
        timed.setup(s);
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

TEST_F(AlarmLogTest, QueryRangesAndFilters)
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
        for (const StoredAlarm &a : store.query(c.filter))
            got << a.Device;
        EXPECT_EQ(got, c.devices) << c.name;
    }
    const QStringList types = store.distinctTypes();
    EXPECT_EQ(types.size(), 5);
    EXPECT_TRUE(types.contains(QStringLiteral("it's")));
}

TEST_F(AlarmLogTest, DeleteGoesInBatchesOfAHundredAndKeepsWhatWasCommitted)
{
    std::vector<StoredAlarm> rows;
    for (int i = 0; i < 250; ++i)
        rows.push_back({0, QStringLiteral("t"), QStringLiteral("d%1").arg(i), QStringLiteral("m"),
                        QStringLiteral("2026-12-13 08:00:00")});
    storeRows(rows);
    std::vector<qint64> ids;
    for (const StoredAlarm &a : store.query({}))
        ids.push_back(a.Id);
    ASSERT_EQ(ids.size(), 250u);

    // The database refuses to delete one row of the third batch.
    QSqlQuery q(dm.database());
    ASSERT_TRUE(q.exec(QStringLiteral("create trigger keep before delete on msgInfo when old.Device = 'd230' "
                                      "begin select raise(abort, 'locked'); end")));
    QList<int> progress;
    EXPECT_THROW(store.remove(ids, [&](int done) { progress << done; }), DatabaseError);
    EXPECT_EQ(progress, (QList<int>{100, 200}));
    EXPECT_EQ(tableRows(), 50); // the third batch is whole again

    ASSERT_TRUE(q.exec(QStringLiteral("drop trigger keep")));
    EXPECT_EQ(store.remove(ids), 50);
    EXPECT_EQ(tableRows(), 0);
}

TEST_F(AlarmLogTest, StatementsBindWhatTheOperatorTyped)
{
    QVariantList values;
    const QString sql = AlarmStore::statement(
        {QStringLiteral("2026-12-13 00:00:00"), QStringLiteral("2026-12-13 23:59:59"), QStringLiteral("10.0.0.1"),
         QStringLiteral("'; drop table msgInfo; --")},
        &values);
    EXPECT_EQ(sql, QStringLiteral("select Id, MsgType, Device, MsgDescription, Happen_T from msgInfo where 1 = 1 "
                                  "and Happen_T >= ? and Happen_T <= ? and Device like ? escape '!' and MsgType "
                                  "like ? escape '!' order by Happen_T, Id"));
    EXPECT_EQ(values.value(2).toString(), QStringLiteral("10.0.0.1%"));
    EXPECT_EQ(values.value(3).toString(), QStringLiteral("%'; drop table msgInfo; --%"));
    EXPECT_NO_THROW(store.query({{}, {}, {}, QStringLiteral("'; drop table msgInfo; --")}));
    EXPECT_EQ(tableRows(), 0); // the table is still there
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
