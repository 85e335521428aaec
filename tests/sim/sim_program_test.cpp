// The ringwatch-sim program itself: command line, plant dump, refusal on the
// host network, control over stdin and over the local socket.

#include "sim/net_safety.h"
#include "sim/plant.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The program under test is started from the build directory, which the build passes in through
// RW_TEST_BIN_DIR.
const QString kSim = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-sim");

struct SimRun
{
    int code = -1;
    QString out;
    QString err;
};

// Runs the program to the end with the given arguments and collects its exit code and both output
// streams as UTF-8.
SimRun RunSim(const QStringList &args)
{
    QProcess p;
    p.start(kSim, args);
    // Standard input is closed at once, so no control line can reach the program in these runs.
    p.closeWriteChannel();
    SimRun r;
    // After 20 s the process is killed and the result keeps code -1 and empty texts, so every
    // expected code fails instead of the test hanging.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// Usage errors exit with code 2 and name the problem on standard error. The empty message of the
// --help case matches any output, so only its exit code 0 is checked.
TEST(SimProgram, CommandLineErrors)
{
    struct Case
    {
        QStringList args;
        int code;
        const char *message;
    };
    const Case cases[] = {
        {{}, 2, "give either --plant FILE or --gen RECIPE"},
        {{"--gen", "ring:3", "--plant", "x.json"}, 2, "give either"},
        {{"--gen", "moon:3"}, 2, "unknown plant part 'moon:3'"},
        {{"--plant", "/nonexistent/plant.json"}, 2, "cannot read /nonexistent/plant.json"},
        {{"--gen", "ring:3", "--bind", "localhost"}, 2, "--bind needs an IPv4 address"},
        {{"--gen", "ring:3", "--rate", "-1"}, 2, "--rate needs a number"},
        {{"--gen", "ring:3", "--http-port", "65536"}, 2, "--http-port needs a number from 0 to 65535"},
        {{"--gen", "ring:3", "--answer-to", "everyone"}, 2, "--answer-to is 'sender' or 'broadcast'"},
        {{"--gen", "ring:3", "--frobnicate"}, 2, "unknown option '--frobnicate'"},
        {{"--help"}, 0, ""},
    };
    for (const Case &c : cases) {
        const SimRun r = RunSim(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
}

TEST(SimProgram, DumpsTheGeneratedPlant)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("plant.json");
    // Eight devices come from this recipe: coupled rings of 4 and 3 plus one serial server. The
    // dumped file is then read by the library, not by the program.
    const SimRun r = RunSim({"--gen", "coupled:4:3+serial:1", "--dump-plant", file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const rw::sim::Plant p = rw::sim::LoadPlantFile(file);
    EXPECT_EQ(p.devices.size(), 8u);
    EXPECT_EQ(p.description, "generated: coupled:4:3+serial:1");

    const SimRun list = RunSim({"--plant", file, "--list-addresses"});
    EXPECT_EQ(list.code, 0);
    EXPECT_TRUE(list.out.startsWith("02:52:57:00:00:01 192.168.1.1\n02:52:57:00:00:02 192.168.1.2\n"));
    EXPECT_EQ(list.out.count('\n'), 8);
}

TEST(SimProgram, RefusesToServeOnTheHostNetwork)
{
    // Inside an isolated namespace, serving on all addresses is allowed, so the refusal cannot be
    // observed there.
    if (rw::sim::CurrentNetworkPlace().isolated)
        GTEST_SKIP() << "this test runs inside a private network namespace";
    const SimRun r = RunSim({"--gen", "ring:3", "--port", "0"});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains("refusing to serve on 0.0.0.0")) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("ready"));
}

TEST(SimProgram, TakesControlLinesOnStdinAndTheLocalSocket)
{
    QTemporaryDir dir;
    const QString socketPath = dir.filePath("control");
    QProcess p;
    p.start(kSim, {"--gen", "demo", "--bind", "127.0.0.1", "--port", "0", "--http-port", "0", "--control",
                   socketPath});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray out;
    // Reads until the first full line, which is the ready line with the bound address and the
    // device count. It gives up after 10 s with no new data.
    while (!out.contains('\n') && p.waitForReadyRead(10000))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.startsWith("ready 127.0.0.1:")) << out.toStdString();
    EXPECT_TRUE(out.contains(" 23 devices"));

    QLocalSocket control;
    control.connectToServer(socketPath);
    ASSERT_TRUE(control.waitForConnected(5000)) << control.errorString().toStdString();
    // The socket gets its own reply line, separate from standard output.
    control.write("silent all on\n");
    ASSERT_TRUE(control.waitForReadyRead(5000));
    EXPECT_EQ(control.readLine(), "ok 23 device(s) silent\n");

    // Control lines on stdin are answered on stdout, and "quit" ends the program with code 0 after
    // replying "ok bye".
    p.write("list\nquit\n");
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString text = QString::fromUtf8(out + p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("#0 MAC025257000001 11 192.168.1.1 SW-R1-01\n"));
    EXPECT_TRUE(text.contains("ok 23 devices\n"));
    EXPECT_TRUE(text.endsWith("ok bye\n"));
}

TEST(SimProgram, RunsOnWithoutWebPagesWhenTheirPortIsTaken)
{
    QTcpServer taken;
    // Holds a loopback TCP port so that the program's web listener cannot bind it.
    ASSERT_TRUE(taken.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const QString port = QString::number(taken.serverPort());
    QProcess p;
    p.start(kSim, {"--gen", "ring:3", "--bind", "127.0.0.1", "--port", "0", "--http-port", port});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray out;
    while (!out.contains('\n') && p.waitForReadyRead(10000))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.startsWith("ready 127.0.0.1:")) << out.toStdString();

    p.write("stats\nquit\n");
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString text = QString::fromUtf8(out + p.readAllStandardOutput());
    // The program keeps serving UDP, and stats reports http=0 for the missing web listener.
    EXPECT_TRUE(text.contains(" http=0\n")) << text.toStdString();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(
        err.contains("ringwatch-sim: warning: no web pages: cannot listen on TCP 127.0.0.1:" + port + ": "))
        << err.toStdString();
    // The lost web port gives exactly one warning and nothing else.
    EXPECT_EQ(err.count("warning"), 1) << err.toStdString();
}
