// One alarm log for two plants: each plant in its own namespace lab with a
// headless watcher (ringwatch-cli monitor --save) of its own console name,
// both saving into one private PostgreSQL server. Faults are raised in both
// plants before, during and after ten seconds in which the server is
// stopped; afterwards the log holds every row the watchers raised exactly
// once, each with its console's name.
// (With the widget tests: ringwatch-cli is built with the window.)

#include "device_plant_lab.h"
#include "netlab.h"
#include "pg_server.h"
#include "temp_home.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kDemoPlant = QStringLiteral(RW_TEST_SOURCE_DIR "/resources/plants/demo.json");
const QString kCli = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli");

// A plant with its watcher.
struct Site
{
    QString console;
    std::unique_ptr<rwtest::NetLab> lab;
    QProcess *sim = nullptr;
    rwtest::TempHome home;
    QProcess watcher;
    QByteArray err; // what the watcher said so far
    QByteArray out;

    void pump()
    {
        err += watcher.readAllStandardError();
        out += watcher.readAllStandardOutput();
    }
    bool waitFor(const QByteArray &text, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            pump();
            if (err.contains(text))
                return true;
            watcher.waitForReadyRead(100);
        }
        pump();
        return err.contains(text);
    }
    QString control(const QString &line) const { return rwtest::SimControl(sim, line); }
};

QString rowKey(const QString &type, const QString &device, const QString &description, const QString &at)
{
    return type + QLatin1Char('|') + device + QLatin1Char('|') + description + QLatin1Char('|') + at;
}

// Every row the watcher raised: the search's (on standard error, before
// watching began) and those it printed while watching.
QMap<QString, int> raisedRows(const Site &site)
{
    QMap<QString, int> rows;
    for (const QByteArray &line : site.err.split('\n')) {
        if (!line.startsWith("alarm\t"))
            continue;
        const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (f.size() == 5)
            ++rows[rowKey(f[1], f[2], f[3], f[4])];
    }
    for (const QByteArray &line : site.out.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("kind") == QLatin1String("alarm"))
            ++rows[rowKey(o.value("MsgType").toString(), o.value("Device").toString(),
                          o.value("MsgDescription").toString(), o.value("Happen_T").toString())];
    }
    return rows;
}

TEST(SharedLogLab, TwoPlantsTwoWatchersAndAServerAwayForTenSecondsLoseAndDuplicateNothing)
{
    if (const QString why = rwtest::NetLab::unavailableReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    rwtest::PgServer server;
    QString error;
    if (!server.start(&error))
        GTEST_SKIP() << error.toStdString();
    const rw::DatabaseSettings database = server.settings(QStringLiteral("ringwatch"));

    Site sites[2];
    sites[0].console = QStringLiteral("Plant A");
    sites[1].console = QStringLiteral("控制室B");
    for (Site &s : sites) {
        s.lab = std::make_unique<rwtest::NetLab>();
        ASSERT_TRUE(s.lab->up()) << s.lab->error().toStdString();
        s.sim = s.lab->startInPlant(rwtest::NetLab::simProgram(), {QStringLiteral("--plant"), kDemoPlant});
        QString log;
        ASSERT_TRUE(rwtest::NetLab::waitForSimReady(s.sim, 10000, &log)) << log.toStdString();
        rwtest::PgServer::useIn(s.home.home(), database, s.console);
    }
    // The first console makes the tables; the second finds them.
    QProcess init;
    init.start(kCli, {QStringLiteral("--home"), sites[0].home.path(), QStringLiteral("db"), QStringLiteral("init")});
    ASSERT_TRUE(init.waitForFinished(30000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();

    for (Site &s : sites) {
        s.watcher.start(QStringLiteral("ip"),
                        {QStringLiteral("netns"), QStringLiteral("exec"), s.lab->pcNamespace(), kCli,
                         QStringLiteral("--home"), s.home.path(), QStringLiteral("--bind"), s.lab->pcAddress(),
                         QStringLiteral("monitor"), QStringLiteral("--json"), QStringLiteral("--save"),
                         QStringLiteral("--save-interval"), QStringLiteral("1"), QStringLiteral("--duration"),
                         QStringLiteral("120")});
        ASSERT_TRUE(s.watcher.waitForStarted());
    }
    for (Site &s : sites)
        ASSERT_TRUE(s.waitFor("watching 23 devices", 20000)) << s.err.toStdString();

    // Before: a ring link in one plant, a power input in the other.
    ASSERT_TRUE(sites[0].control(QStringLiteral("unplug SW-R1-01 1")).startsWith("ok"));
    ASSERT_TRUE(sites[1].control(QStringLiteral("power SW-R1-02 1 fail")).startsWith("ok"));
    for (Site &s : sites)
        ASSERT_TRUE(s.waitFor("rows saved to the alarm log", 10000)) << s.err.toStdString();

    // Ten seconds without the server, with faults in both plants meanwhile.
    server.stop();
    QThread::msleep(2000);
    ASSERT_TRUE(sites[0].control(QStringLiteral("power SW-R1-02 2 fail")).startsWith("ok"));
    ASSERT_TRUE(sites[1].control(QStringLiteral("unplug SW-R1-01 1")).startsWith("ok"));
    for (Site &s : sites)
        ASSERT_TRUE(s.waitFor("alarm log offline", 8000)) << s.err.toStdString();
    QThread::msleep(8000);
    for (Site &s : sites)
        s.pump();
    for (const Site &s : sites)
        EXPECT_EQ(s.err.count("alarm log offline"), 1) << "said once, not on every interval\n"
                                                         << s.err.toStdString();
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    for (Site &s : sites)
        ASSERT_TRUE(s.waitFor("back online", 15000)) << s.err.toStdString();

    // After: the links come back.
    ASSERT_TRUE(sites[0].control(QStringLiteral("plug SW-R1-01 1")).startsWith("ok"));
    ASSERT_TRUE(sites[1].control(QStringLiteral("plug SW-R1-01 1")).startsWith("ok"));
    QThread::msleep(3000);
    for (Site &s : sites) {
        s.watcher.terminate(); // the last rows are saved on the way out
        ASSERT_TRUE(s.watcher.waitForFinished(30000));
        s.pump();
        EXPECT_EQ(s.watcher.exitCode(), 0) << s.err.toStdString();
    }

    QProcess query;
    query.start(kCli, {QStringLiteral("--home"), sites[0].home.path(), QStringLiteral("alarms"), QStringLiteral("query"),
                       QStringLiteral("--json")});
    ASSERT_TRUE(query.waitForFinished(30000));
    ASSERT_EQ(query.exitCode(), 0) << query.readAllStandardError().toStdString();
    QMap<QString, QMap<QString, int>> stored; // console -> rows
    for (const QJsonValue &v : QJsonDocument::fromJson(query.readAllStandardOutput()).array()) {
        const QJsonObject o = v.toObject();
        ++stored[o.value("Console").toString()][rowKey(o.value("MsgType").toString(), o.value("Device").toString(),
                                                     o.value("MsgDescription").toString(),
                                                     o.value("Happen_T").toString())];
    }
    EXPECT_EQ(stored.size(), 2) << stored.keys().join(", ").toStdString();
    for (const Site &s : sites) {
        const QMap<QString, int> raised = raisedRows(s);
        // Rows of both faults before, during and after the server's absence.
        EXPECT_GE(raised.size(), 4) << s.out.toStdString();
        EXPECT_EQ(stored.value(s.console), raised) << s.console.toStdString() << "\n"
                                                   << QStringList(stored.value(s.console).keys()).join('\n').toStdString()
                                                   << "\nraised:\n"
                                                   << QStringList(raised.keys()).join('\n').toStdString();
    }
}

} // namespace
