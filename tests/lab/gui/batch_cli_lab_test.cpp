// ringwatch-cli's batch commands in the namespace lab: twenty simulated
// devices get new addresses (two of them silent), are restarted, and three
// switches get a monitoring address; the simulator's state and a search
// afterwards show what the devices took.

#include "support/device_plant_lab.h"
#include "support/temp_home.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

using namespace rw::sim;

namespace {

// The path is joined at compile time from the build's RW_TEST_BIN_DIR macro by string-literal
// concatenation, so the test runs the CLI built next to it.
const QString kCli = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli");

// Builds device n's colon-separated MAC: the last byte is n in two hex digits, padded with '0' and
// upper-cased, so n = 5 gives 02:52:57:00:02:05 and n = 12 gives 02:52:57:00:02:0C.
QString MacOf(int n)
{
    return QStringLiteral("02:52:57:00:02:%1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
}

// The same MAC with dashes, the spelling the batch-ip JSON rows carry; n = 12 gives
// 02-52-57-00-02-0C.
QString DashedMacOf(int n)
{
    return MacOf(n).replace(QLatin1Char(':'), QLatin1Char('-'));
}

class BatchCliLab : public ::testing::Test
{
protected:
    static constexpr int kDevices = 20;

    void SetUp() override
    {
        RW_NETLAB_UP(lab);
        Plant p;
        std::vector<rwtest::NetLab::DeviceAddress> addresses;
        for (int i = 1; i <= kDevices; ++i) {
            SimDevice d;
            d.mac = ParseMac(MacOf(i));
            d.type = i <= 17 ? kSwitchType : 0x12;
            d.tab = 0x13;
            d.ip = ParseAddress(QStringLiteral("10.77.0.%1").arg(10 + i));
            d.mask = ParseAddress(QStringLiteral("255.255.255.0"));
            d.gateway = ParseAddress(QStringLiteral("10.77.0.254"));
            d.name = QStringLiteral("DEV-%1").arg(i);
            d.model = i <= 17 ? QStringLiteral("RW-S1010") : QStringLiteral("RW-N2002");
            d.version = QStringLiteral("V2.1.1");
            p.devices.push_back(d);
            addresses.push_back({MacText(d.mac), AddressText(d.ip)});
        }
        const QString file = QDir(home.path()).filePath(QStringLiteral("batch_plant.json"));
        SavePlantFile(p, file);
        // Setup stops here, printing the lab's error text, when the addresses cannot be added.
        ASSERT_TRUE(lab.addDeviceAddresses(addresses)) << lab.error().toStdString();
        sim = lab.startInPlant(rwtest::NetLab::simProgram(), {QStringLiteral("--plant"), file});
        QString log;
        ASSERT_TRUE(rwtest::NetLab::waitForSimReady(sim, 10000, &log)) << log.toStdString();
    }

    // Outcome of one CLI run. code stays -1 and the text fields stay empty when the process did
    // not finish in time.
    struct Run
    {
        int code = -1;
        QJsonObject json;
        QString out, err;
    };

    // Runs ringwatch-cli inside the PC namespace through ip netns exec, always with this test's
    // home and bound to the PC address, followed by the caller's arguments. It waits up to two
    // minutes; on timeout it kills the process and returns the default Run. json is filled only
    // when standard output parses as a JSON object.
    Run run(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), lab.pcNamespace(),
                                                  kCli, QStringLiteral("--home"), home.path(),
                                                  QStringLiteral("--bind"), lab.pcAddress()} +
                                          args);
        Run r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            // Waits once more after the kill so the process has ended before the QProcess goes out
            // of scope.
            p.waitForFinished();
            return r;
        }
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        // Output that is a JSON array, or not JSON at all, leaves json as an empty object. Callers
        // that expect an array parse out themselves.
        r.json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        return r;
    }

    // Writes text to a file of this name in the test home and returns its path. A failed open is
    // only a non-fatal expectation, and the path is returned anyway. Reusing a name overwrites the
    // earlier file.
    QString csv(const QString &name, const QByteArray &text)
    {
        const QString path = QDir(home.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    // Asks the simulator's control channel for one device's state. Any text before the first '{'
    // of the reply is dropped before the JSON is parsed.
    QJsonObject show(int n)
    {
        const QString reply = rwtest::SimControl(sim, QStringLiteral("show ") + MacOf(n));
        return QJsonDocument::fromJson(reply.mid(reply.indexOf(QLatin1Char('{'))).toUtf8()).object();
    }

    rwtest::NetLab lab;
    rwtest::TempHome home;
    QProcess *sim = nullptr;
};

TEST_F(BatchCliLab, TwentyDevicesGetNewAddressesTwoSilentOnesFailAfterTheirRetries)
{
    QByteArray text = "MAC,IP,MASK,GATEWAY\n";
    for (int i = 1; i <= kDevices; ++i)
        text += DashedMacOf(i).toLatin1() + "," + QByteArray::number(99 + i).prepend("10.77.0.") +
                (i == 1 ? ",255.255.0.0,10.77.0.1" : "") + "\n";
    const QString file = csv(QStringLiteral("new.csv"), text);

    // Started here rather than through run(), because the test has to act while the command is
    // still running, between its search and its sends.
    QProcess cli;
    // Two retries with a one-second timeout keep the two failing rows short. --no-conflict-check
    // skips probing the new addresses.
    cli.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), lab.pcNamespace(), kCli,
                                                QStringLiteral("--home"), home.path(), QStringLiteral("--bind"),
                                                lab.pcAddress(), "batch-ip", "--csv", file, "--retries", "2",
                                                "--timeout", "1", "--no-conflict-check", "--json"});
    ASSERT_TRUE(cli.waitForStarted());
    // Two devices fall silent once the search has found them.
    QByteArray err;
    // Reads standard error in 100 ms waits, at most 300 times (about thirty seconds), until the
    // line that announces the rows to set has arrived.
    for (int i = 0; i < 300 && !err.contains("rows to set"); ++i) {
        cli.waitForReadyRead(100);
        err += cli.readAllStandardError();
    }
    // Both counts must be 20 before any device is silenced; silencing earlier could hide the two
    // devices from the search and change the counts.
    ASSERT_TRUE(err.contains("20 devices found; 20 rows to set")) << err.toStdString();
    ASSERT_TRUE(rwtest::SimControl(sim, QStringLiteral("silent ") + MacOf(5) + QStringLiteral(" on")).startsWith("ok"));
    ASSERT_TRUE(rwtest::SimControl(sim, QStringLiteral("silent ") + MacOf(12) + QStringLiteral(" on")).startsWith("ok"));
    ASSERT_TRUE(cli.waitForFinished(120000));
    err += cli.readAllStandardError();
    // Exit code 1 is expected once any row has failed, while standard output still carries the
    // full JSON report.
    EXPECT_EQ(cli.exitCode(), 1) << err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    // The summary counts 18 successes and 2 failures.
    EXPECT_EQ(json.value("summary").toString(), QStringLiteral("成功: 18, 失败2")) << err.toStdString();
    EXPECT_EQ(json.value("succeeded").toInt(), 18);
    EXPECT_EQ(json.value("failed").toInt(), 2);
    const QJsonArray rows = json.value("rows").toArray();
    ASSERT_EQ(rows.size(), kDevices);
    for (int i = 1; i <= kDevices; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject row = rows.at(i - 1).toObject();
        EXPECT_EQ(row.value("mac").toString(), DashedMacOf(i));
        EXPECT_EQ(row.value("newIp").toString(), QStringLiteral("10.77.0.%1").arg(99 + i));
        const bool silent = i == 5 || i == 12;
        EXPECT_EQ(row.value("status").toString(), silent ? QStringLiteral("Retry: 2, Failed") : QStringLiteral("OK"));
        EXPECT_EQ(show(i).value("ip").toString(),
                  silent ? QStringLiteral("10.77.0.%1").arg(10 + i) : QStringLiteral("10.77.0.%1").arg(99 + i));
    }
    // Only row 1 carried mask and gateway, so device 1 takes both, while device 2 keeps the plant
    // file's mask.
    EXPECT_EQ(rows.at(0).toObject().value("mask").toString(), QStringLiteral("255.255.0.0"));
    EXPECT_EQ(show(1).value("mask").toString(), QStringLiteral("255.255.0.0"));
    EXPECT_EQ(show(1).value("gateway").toString(), QStringLiteral("10.77.0.1"));
    EXPECT_EQ(show(2).value("mask").toString(), QStringLiteral("255.255.255.0")); // kept

    // A search finds the eighteen at their new addresses.
    ASSERT_TRUE(rwtest::SimControl(sim, QStringLiteral("silent all off")).startsWith("ok"));
    // search --json prints an array, so Run::json is empty here and the output is parsed again
    // below.
    const Run search = run({"search", "--json"});
    ASSERT_EQ(search.code, 0) << search.err.toStdString();
    QStringList found;
    // Collects the IP attribute of every device the search found.
    for (const QJsonValue &v : QJsonDocument::fromJson(search.out.toUtf8()).array())
        found << v.toObject().value("attrs").toObject().value("IP").toString();
    for (int i = 1; i <= kDevices; ++i)
        EXPECT_TRUE(found.contains(i == 5 || i == 12 ? QStringLiteral("10.77.0.%1").arg(10 + i)
                                                     : QStringLiteral("10.77.0.%1").arg(99 + i)))
            << i;
}

TEST_F(BatchCliLab, RestartAndMonitoringAddresses)
{
    // A bare list of colon MACs, one per line, with no header row.
    QByteArray text;
    for (int i = 1; i <= kDevices; ++i)
        text += MacOf(i).toLatin1() + "\n";
    // csv() writes the file before run() starts the CLI, so the argument is already a complete
    // path.
    const Run restart = run({"batch-restart", "--csv", csv(QStringLiteral("all.csv"), text), "--timeout", "2"});
    EXPECT_EQ(restart.code, 0) << restart.err.toStdString();
    // The output has one line per device plus the summary, 21 lines in all. The first line shows
    // the MAC in dashed form, then a tab, then the outcome.
    const QStringList lines = restart.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), kDevices + 1) << restart.out.toStdString();
    EXPECT_EQ(lines.first(), MacOf(1).replace(QLatin1Char(':'), QLatin1Char('-')) + QStringLiteral("\t成功"));
    EXPECT_EQ(lines.last(), QStringLiteral("成功: 20, 失败0"));

    QTest::qWait(1500); // the restarted devices answer again
    const QByteArray monitoring = "02-52-57-00-02-01;10.77.0.1\n"
                                  "025257000202 ; 10.77.0.2\n"
                                  "02:52:57:00:02:03,10.88.0.3\n";
    const Run r = run({"batch-monitor-ip", "--csv", csv(QStringLiteral("monitor.csv"), monitoring), "--json"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.json.value("summary").toString(), QStringLiteral("成功: 3, 失败0")) << r.out.toStdString();
    EXPECT_EQ(show(1).value("monitorIp").toString(), QStringLiteral("10.77.0.1"));
    EXPECT_EQ(show(2).value("monitorIp").toString(), QStringLiteral("10.77.0.2"));
    EXPECT_EQ(show(3).value("monitorIp").toString(), QStringLiteral("10.88.0.3"));
    EXPECT_EQ(show(4).value("monitorIp").toString(), QStringLiteral("0.0.0.0"));

    // Refused before anything is sent.
    const struct
    {
        QByteArray csv;
        QString why;
    } refused[] = {
        {"02-52-57-00-02-01;127.0.0.1\n", QStringLiteral("line 1: ")},
        {"MAC,IP\n02-52-57-00-02-01\n", QStringLiteral("line 2: 1 fields")},
        {"02-52-57-00-02-01,10.1.1.1\nnot a mac,10.1.1.2\n", QStringLiteral("line 2: 'not a mac' is not a MAC")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.csv.toStdString());
        // Every pass rewrites the same bad.csv.
        const Run bad = run({"batch-monitor-ip", "--csv", csv(QStringLiteral("bad.csv"), c.csv)});
        EXPECT_EQ(bad.code, 3);
        EXPECT_TRUE(bad.err.contains(c.why)) << bad.err.toStdString();
    }
    EXPECT_EQ(show(1).value("monitorIp").toString(), QStringLiteral("10.77.0.1"));
}

} // namespace
