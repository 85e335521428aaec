// ringwatch-cli monitor without --save on loopback: it prints every row and
// keeps none. It used to keep them all, so once the list was full (200 000
// rows by default) it printed only "dropped" notices, then nothing.
// (With the widget tests: ringwatch-cli is built with the window.)

#include "storage/profile_file.h"
#include "support/temp_home.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

const QString kCli = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli");

// A port message report of the switch 10.4.0.9 carrying text.
QByteArray PortMessageReport(const QByteArray &text)
{
    QByteArray d(244, '\0');
    d.replace(0, 3, QByteArray::fromHex("7FA000"));
    d.replace(71, 6, QByteArray::fromHex("001EC0000009"));
    d.replace(77, 4, QByteArray::fromHex("0A040009"));
    d.replace(81, text.size(), text);
    return d;
}

} // namespace

TEST(MonitorCli, WithoutSaveItKeepsNoRowSoAFullListNeverSilencesIt)
{
    rwtest::TempHome home;
    rw::ProfileFile(home.home().settingsFile())
        .writeInteger(QStringLiteral("Limits"), QStringLiteral("AlarmMaxRows"), 3);
    QProcess cli;
    cli.start(kCli, {QStringLiteral("--home"), home.path(), QStringLiteral("--bind"),
                     QStringLiteral("127.0.0.1"), QStringLiteral("monitor"), QStringLiteral("--duration"),
                     QStringLiteral("120"), QStringLiteral("--stats-every"), QStringLiteral("3600")});
    ASSERT_TRUE(cli.waitForStarted());
    QByteArray err, out;
    const auto readUntil = [&](const std::function<bool()> &done, int ms) {
        const QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired() && cli.state() == QProcess::Running) {
            cli.waitForReadyRead(100);
            err += cli.readAllStandardError();
            out += cli.readAllStandardOutput();
        }
        return done();
    };
    ASSERT_TRUE(readUntil([&] { return err.contains("watching"); }, 30000)) << err.toStdString();

    QUdpSocket device;
    ASSERT_TRUE(device.bind(QHostAddress::LocalHost, 0));
    for (int i = 1; i <= 10; ++i)
        device.writeDatagram(PortMessageReport("msg " + QByteArray::number(i)), QHostAddress::LocalHost,
                             65534);
    ASSERT_TRUE(readUntil([&] { return out.count('\n') >= 10; }, 10000)) << out.toStdString();
    cli.terminate();
    ASSERT_TRUE(cli.waitForFinished(30000));
    err += cli.readAllStandardError();
    out += cli.readAllStandardOutput();
    EXPECT_EQ(cli.exitCode(), 0) << err.toStdString();

    QStringList rows;
    for (const QByteArray &line : out.split('\n'))
        if (!line.isEmpty())
            rows << QString::fromUtf8(line).section(QLatin1Char('\t'), 0, 3);
    QStringList expected;
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("alarm\t普通端口消息\t10.4.0.9\tmsg %1").arg(i);
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(err.contains("\"rowsRaised\": 10, ")) << err.toStdString();
    EXPECT_TRUE(err.contains("\"rowsLost\": 0, ")) << err.toStdString();
    EXPECT_TRUE(err.contains("\"listRows\": 0, ")) << err.toStdString();
}
