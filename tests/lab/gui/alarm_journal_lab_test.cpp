// A watcher (ringwatch-cli monitor --save) of the simulated demo plant in
// the namespace lab, ended while the plant flaps links and power inputs:
// - killed with SIGKILL, it leaves its rows in the journal; after a restart
//   the log holds every row it raised up to at most a second before the
//   kill, and one row saying how many came from the killed run;
// - ended with SIGTERM, the log holds every row it raised.
// Before the journal, a killed watcher left none of its rows in the log.
// (With the widget tests: ringwatch-cli is built with the window.)

#include "support/device_plant_lab.h"
#include "support/netlab.h"
#include "support/temp_home.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString kDemoPlant = QStringLiteral(RW_TEST_SOURCE_DIR "/resources/plants/demo.json");
const QString kCli = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli");

QString RowKey(const QString &type, const QString &device, const QString &description, const QString &at)
{
    return type + QLatin1Char('|') + device + QLatin1Char('|') + description + QLatin1Char('|') + at;
}

// A watcher and what it said, each printed row with when the test read it.
struct Watcher
{
    QProcess process;
    QByteArray err;
    QByteArray partial; // a stdout line not complete yet
    QElapsedTimer clock;
    QList<std::pair<qint64, QString>> rows; // (ms since start, row key)

    void start(const rwtest::NetLab &lab, const QString &home, const QStringList &more)
    {
        clock.start();
        process.start(QStringLiteral("ip"),
                      QStringList{QStringLiteral("netns"), QStringLiteral("exec"), lab.pcNamespace(), kCli,
                                  QStringLiteral("--home"), home, QStringLiteral("--bind"), lab.pcAddress(),
                                  QStringLiteral("monitor"), QStringLiteral("--json")} +
                          more);
    }
    void pump()
    {
        err += process.readAllStandardError();
        partial += process.readAllStandardOutput();
        qsizetype nl;
        while ((nl = partial.indexOf('\n')) >= 0) {
            const QJsonObject o = QJsonDocument::fromJson(partial.left(nl)).object();
            partial.remove(0, nl + 1);
            if (o.value("kind") == QLatin1String("alarm"))
                rows.append({clock.elapsed(),
                             RowKey(o.value("MsgType").toString(), o.value("Device").toString(),
                                    o.value("MsgDescription").toString(), o.value("Happen_T").toString())});
        }
    }
    bool waitFor(const std::function<bool()> &done, int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) {
            process.waitForReadyRead(50);
            pump();
        }
        return done();
    }
    // The rows the search raised (standard error, before watching began).
    QStringList searchRows() const
    {
        QStringList out;
        for (const QByteArray &line : err.split('\n')) {
            const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
            if (f.size() == 5 && f[0] == QLatin1String("alarm"))
                out << RowKey(f[1], f[2], f[3], f[4]);
        }
        return out;
    }
};

class AlarmJournalLab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RW_NETLAB_UP(lab);
        sim = lab.startInPlant(rwtest::NetLab::simProgram(), {QStringLiteral("--plant"), kDemoPlant});
        QString log;
        ASSERT_TRUE(rwtest::NetLab::waitForSimReady(sim, 10000, &log)) << log.toStdString();
    }

    // A ring link and the power inputs of five switches go down and come
    // back, each change waited for in the watcher's output. No switch
    // reports the same state twice (a repeat within two seconds is one row).
    void flap(Watcher &w, int times)
    {
        QStringList changes{QStringLiteral("unplug SW-R1-01 1")};
        const QStringList switches{"SW-R1-02", "SW-R1-04", "SW-R2-02", "SW-R2-03", "SW-R2-04"};
        for (const QString &sw : switches)
            changes << QStringLiteral("power %1 1 fail").arg(sw);
        changes << QStringLiteral("plug SW-R1-01 1");
        for (const QString &sw : switches)
            changes << QStringLiteral("power %1 1 ok").arg(sw);
        ASSERT_LE(times, changes.size());
        for (int i = 0; i < times; ++i) {
            const qsizetype before = w.rows.size();
            ASSERT_TRUE(rwtest::SimControl(sim, changes[i % changes.size()]).startsWith("ok"));
            ASSERT_TRUE(w.waitFor([&] { return w.rows.size() > before; }, 10000))
                << changes[i % changes.size()].toStdString() << "\n"
                << w.err.toStdString();
        }
    }

    // Every stored row (by its key), and how often.
    QMap<QString, int> stored(QStringList *notices)
    {
        QProcess query;
        query.start(kCli, {QStringLiteral("--home"), home.path(), QStringLiteral("alarms"),
                           QStringLiteral("query"), QStringLiteral("--json")});
        EXPECT_TRUE(query.waitForFinished(30000));
        EXPECT_EQ(query.exitCode(), 0) << query.readAllStandardError().toStdString();
        QMap<QString, int> out;
        for (const QJsonValue &v : QJsonDocument::fromJson(query.readAllStandardOutput()).array()) {
            const QJsonObject o = v.toObject();
            if (o.value("MsgType").toString() == QStringLiteral("未保存告警"))
                *notices << o.value("MsgDescription").toString();
            ++out[RowKey(o.value("MsgType").toString(), o.value("Device").toString(),
                         o.value("MsgDescription").toString(), o.value("Happen_T").toString())];
        }
        return out;
    }

    rwtest::NetLab lab;
    QProcess *sim = nullptr;
    rwtest::TempHome home;
};

} // namespace

TEST_F(AlarmJournalLab, AfterAKillAndARestartTheLogHoldsEveryRowRaisedUpToASecondBefore)
{
    Watcher w;
    // No timed save while it runs: every row waits in the journal.
    w.start(lab, home.path(),
            {QStringLiteral("--save"), QStringLiteral("--save-interval"), QStringLiteral("3600")});
    ASSERT_TRUE(w.waitFor([&] { return w.err.contains("watching 23 devices"); }, 30000))
        << w.err.toStdString();
    flap(w, 12);
    w.process.kill();
    const qint64 killedAt = w.clock.elapsed();
    ASSERT_TRUE(w.process.waitForFinished(10000));
    w.pump();
    EXPECT_EQ(w.process.exitStatus(), QProcess::CrashExit);

    QMap<QString, int> mustHave;
    for (const QString &row : w.searchRows())
        ++mustHave[row];
    int printed = 0;
    for (const auto &[readAt, row] : w.rows) {
        ++printed;
        if (readAt <= killedAt - 1000)
            ++mustHave[row];
    }
    ASSERT_GE(printed, 12);

    // The restart saves what the killed watcher left, then ends at once.
    Watcher again;
    again.start(lab, home.path(),
                {QStringLiteral("--save"), QStringLiteral("--duration"), QStringLiteral("0")});
    ASSERT_TRUE(again.process.waitForFinished(60000));
    again.pump();
    EXPECT_EQ(again.process.exitCode(), 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains("rows of the previous run saved to the alarm log"))
        << again.err.toStdString();

    QStringList notices;
    const QMap<QString, int> log = stored(&notices);
    for (auto it = mustHave.cbegin(); it != mustHave.cend(); ++it)
        EXPECT_GE(log.value(it.key()), it.value()) << it.key().toStdString();
    ASSERT_EQ(notices.size(), 1) << notices.join('\n').toStdString();
    // "N 条告警来自上次运行（退出前未及保存）": at least the rows of up to a
    // second before the kill, at most every row it raised.
    int required = 0;
    for (const int n : mustHave)
        required += n;
    const int carried = notices[0].section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_GE(carried, required) << notices[0].toStdString();
    EXPECT_LE(carried, int(w.searchRows().size()) + printed) << notices[0].toStdString();
}

TEST_F(AlarmJournalLab, AfterSigtermTheLogHoldsEveryRow)
{
    Watcher w;
    w.start(lab, home.path(),
            {QStringLiteral("--save"), QStringLiteral("--save-interval"), QStringLiteral("3600")});
    ASSERT_TRUE(w.waitFor([&] { return w.err.contains("watching 23 devices"); }, 30000))
        << w.err.toStdString();
    flap(w, 8);
    w.process.terminate();
    ASSERT_TRUE(w.process.waitForFinished(30000));
    w.pump();
    EXPECT_EQ(w.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(w.process.exitCode(), 0) << w.err.toStdString();

    QMap<QString, int> raised;
    for (const QString &row : w.searchRows())
        ++raised[row];
    for (const auto &[readAt, row] : w.rows)
        ++raised[row];
    QStringList notices;
    EXPECT_EQ(stored(&notices), raised);
    EXPECT_TRUE(notices.isEmpty());
    QFile journal(home.sysFile(QStringLiteral("AlarmJournal-monitor.dt")));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    EXPECT_EQ(journal.readAll(), QByteArray());
}
