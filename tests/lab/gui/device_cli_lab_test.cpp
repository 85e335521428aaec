// ringwatch-cli's device commands in the namespace lab: each searches, runs
// the device menu's checks and command, and ends with the exit code of the
// outcome. The simulator's state shows what the device took.

#include "support/device_plant_lab.h"
#include "support/temp_home.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QString kCli = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli");

// code stays -1 and the texts stay empty when the process did not finish in time.
struct CliRun
{
    int code = -1;
    QJsonObject json; // with --json
    QString out, err;
};

class DeviceCliLab : public ::testing::Test
{
protected:
    // start() returns an empty string on success and otherwise the reason, which is printed.
    void SetUp() override
    {
        RW_NETLAB_UP(plant.lab);
        const QString why = plant.start(home.path());
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }

    // Runs ringwatch-cli in the PC namespace with this test's home and the PC bind address. It
    // waits up to a minute, and on timeout it kills the process and returns the default CliRun.
    CliRun run(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                                                  plant.lab.pcNamespace(), kCli, QStringLiteral("--home"),
                                                  home.path(), QStringLiteral("--bind"), plant.lab.pcAddress()} +
                                          args);
        CliRun r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        r.json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        return r;
    }

    rwtest::TempHome home;
    rwtest::DevicePlantLab plant;
};

TEST_F(DeviceCliLab, CommandsChangeTheDeviceAndSayTheOutcome)
{
    // The MAC is given dashed here, as bare hex and with colons below; the simulator is queried by
    // device name or MAC. SW-A must end up at 10.77.0.21.
    CliRun r = run({"set-ip", "02-52-57-00-01-01", "10.77.0.21", "255.255.255.0", "10.77.0.254", "--json"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.json.value("ok").toBool(), true);
    EXPECT_EQ(r.json.value("code").toInt(), 0);
    EXPECT_EQ(r.json.value("message").toString(), QStringLiteral("操作成功！"));
    EXPECT_EQ(plant.show("SW-A").value("ip").toString(), QStringLiteral("10.77.0.21"));

    // Without --json the message is printed as plain text. The last argument becomes the device's
    // location.
    r = run({"set-name", "025257000102", "泵房B", "B-7"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("操作成功！"));
    const QJsonObject b = plant.show("02:52:57:00:01:02");
    EXPECT_EQ(b.value("name").toString(), QStringLiteral("泵房B"));
    EXPECT_EQ(b.value("location").toString(), QStringLiteral("B-7"));

    r = run({"web", "off", "02:52:57:00:01:03", "--json"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.json.value("message").toString(), QStringLiteral("设置WEB服务成功"));
    // toBool(true) defaults to true, so a missing field would fail the check as well.
    EXPECT_FALSE(plant.show("NS-C").value("webService").toBool(true));

    // Only the exit code is checked for alarm-inputs.
    r = run({"alarm-inputs", "025257000103", "high", "3"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();

    // The frame for feature code 13 and the "SWD" text otherwise: both end in success.
    plant.control("status NS-C 0");
    for (const char *mac : {"025257000103", "025257000102"}) {
        r = run({"reset", mac});
        EXPECT_EQ(r.code, 0) << mac << r.err.toStdString();
    }
    // SW-B was renamed above; after the reset it carries its plant-file name again.
    EXPECT_EQ(plant.show("SW-B").value("name").toString(), QStringLiteral("SW-B")); // back to the plant file's
}

TEST_F(DeviceCliLab, FailuresTimeOutsAndRefusalsHaveTheirCodes)
{
    // The device refuses: 1, and the device keeps its name.
    plant.control("status SW-A 1");
    CliRun r = run({"set-name", "025257000101", "X", "1", "--json"});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_EQ(r.json.value("ok").toBool(true), false);
    EXPECT_EQ(r.json.value("message").toString(), QStringLiteral("操作失败！"));
    EXPECT_EQ(plant.show("SW-A").value("name").toString(), QStringLiteral("SW-A"));
    // Restored, so the later steps on SW-A are not refused by the device itself.
    plant.control("status SW-A 0");

    // Unknown to the search: 2 at once.
    r = run({"reset", "0252570001FF"});
    // An unknown MAC ends with 2, and the output names it in dashed form.
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.contains(QStringLiteral("02-52-57-00-01-FF"))) << r.out.toStdString();

    // Checks: 3 with the dialog's message on standard error; nothing sent.
    const struct
    {
        QStringList args;
        QString message;
    } refused[] = {
        {{"set-ip", "025257000101", "127.0.0.5", "255.0.0.0", "127.0.0.1"},
         QStringLiteral("以127开头的ip地址无效,它保留用作环回地址,请指定一个1~223的值")},
        {{"set-ip", "025257000101", "10.77.0.11", "255.255.255.0", "10.77.1.1"},
         QStringLiteral("IP地址和默认网关不在同一个网络.")},
        {{"set-name", "025257000101", "a b", "1"},
         QStringLiteral("只能输入汉字，字母，数字和字符'_'，'-',不允许有空格")},
        {{"set-name", "025257000101", "一二三四五六七八九十ab", "1"}, QStringLiteral("设备名称长度不能超过21个字符.")},
        {{"alarm-inputs", "025257000101", "4", "0"}, QString()},
        {{"reset", "02-52-57-00-01"}, QString()},
        {{"set-ip", "025257000101", "10.77.0.11"}, QString()}, // too few values
    };
    // Every case must end with 3. An empty message means only the code is checked, as for the
    // out-of-range input, the five-byte MAC and the short set-ip.
    for (const auto &c : refused) {
        r = run(c.args);
        EXPECT_EQ(r.code, 3) << c.args.join(' ').toStdString() << r.err.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        }
    }
    // SW-A is still at its plant address, so none of the refused commands reached it.
    EXPECT_EQ(plant.show("SW-A").value("ip").toString(), QStringLiteral("10.77.0.11"));

    // Found by the search, then no answer: a switch refusing the reset text
    // stays silent (that family has no failure text).
    plant.control("status SW-B 1");
    r = run({"reset", "025257000102", "--json"});
    EXPECT_EQ(r.code, 2) << r.err.toStdString();
    EXPECT_EQ(r.json.value("code").toInt(), 2);
    EXPECT_EQ(r.json.value("message").toString(), QStringLiteral("访问设备超时!"));
}

TEST_F(DeviceCliLab, AnotherOwnerOfTheNewAddressIsAConflictUnlessAccepted)
{
    ASSERT_TRUE(plant.lab.addOtherHost(QStringLiteral("10.77.0.30"), QStringLiteral("02:99:00:00:00:30")))
        << plant.lab.error().toStdString();
    CliRun r = run({"set-ip", "025257000101", "10.77.0.30", "255.255.255.0", "10.77.0.254"});
    // Without --yes the conflict is refused with code 3, and SW-A keeps 10.77.0.11.
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("IP地址: 10.77.0.30 与局域网计算机或设备冲突,是否继续？")))
        << r.err.toStdString();
    EXPECT_EQ(plant.show("SW-A").value("ip").toString(), QStringLiteral("10.77.0.11"));

    // The device keeping its own address answers the probe itself: no conflict.
    r = run({"set-ip", "025257000101", "10.77.0.11", "255.255.255.0", "10.77.0.1"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(plant.show("SW-A").value("gateway").toString(), QStringLiteral("10.77.0.1"));

    // --yes accepts the conflict, and SW-A moves to 10.77.0.30.
    r = run({"set-ip", "025257000101", "10.77.0.30", "255.255.255.0", "10.77.0.254", "--yes"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(plant.show("SW-A").value("ip").toString(), QStringLiteral("10.77.0.30"));
}

} // namespace
