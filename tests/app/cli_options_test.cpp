// ringwatch-cli's command line as a process: every command takes the options
// of its own and refuses the rest with the reason; alarms delete needs a
// filter or --all; long intervals are refused, not wrapped; texts from files,
// devices and the database reach the terminal without control characters.
// Nothing here reaches the network: a refused command line ends before the
// endpoint opens, and every command that would search is bound to loopback.
// (With the widget tests: ringwatch-cli is built with the window.)

#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// RW_TEST_BIN_DIR must expand to a quoted string literal, because it is joined with the file name
// by literal concatenation.
const QString kCli = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli");

// Result of one ringwatch-cli run; code stays -1 when the process failed to start, timed out or
// crashed, so a test expecting 0, 1, 2 or 3 fails instead of passing by accident.
struct CliRun
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

const QStringList kNetworkCommands{"search",          "topology", "monitor",      "set-ip",   "set-name",
                                   "reset",           "web",      "alarm-inputs", "batch-ip", "batch-restart",
                                   "batch-monitor-ip"};

CliRun RunCli(const QString &home, const QStringList &args, const QByteArray &input = {})
{
    // A command that could search must be bound to loopback.
    for (const QString &a : args)
        if (kNetworkCommands.contains(a) && !args.join(' ').contains(QLatin1String("--bind 127.0.0.1"))) {
            ADD_FAILURE() << "not bound to loopback: " << args.join(' ').toStdString();
            return {};
        }
    QProcess p;
    p.start(kCli, QStringList{QStringLiteral("--home"), home} + args);
    // If the process fails to start, the default CliRun is returned, with code -1 and both outputs
    // empty.
    if (!p.waitForStarted())
        return {};
    // Stdin is written in full and then closed, so a command that reads input sees end of file
    // instead of waiting for more.
    p.write(input);
    p.closeWriteChannel();
    // A run longer than 60 s is killed and reported as -1, so a hung command fails the test
    // instead of stalling it.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // A crash reports -1 instead of its exit code; both streams are read only after the process
    // has ended.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Builds one alarm row as a single compact JSON line, the form that alarms import reads from
// stdin; only Device and Happen_T vary between rows.
QByteArray Row(const char *device, const char *time)
{
    QJsonObject o;
    o.insert("MsgType", QStringLiteral("电源消息"));
    o.insert("Device", QString::fromUtf8(device));
    o.insert("MsgDescription", QStringLiteral("电源1掉电"));
    o.insert("Happen_T", QString::fromUtf8(time));
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// One refused command line: the exit code it must end with and the reason that must follow the
// "ringwatch-cli: " prefix on stderr.
struct RefusalCase
{
    QStringList args;
    int code;
    const char *says;
};

// Each case runs in its own process under a trace naming its arguments, so a failure shows which
// command line broke.
void ExpectRefusals(const QString &home, const std::vector<RefusalCase> &cases)
{
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = RunCli(home, c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        // The reason must fill the whole first stderr line; the newline stops a longer message
        // with the same beginning from passing.
        EXPECT_TRUE(r.err.startsWith(QByteArray("ringwatch-cli: ") + c.says + '\n')) << r.err.toStdString();
        // A refusal must print nothing on stdout.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST(CliOptions, EveryCommandRefusesTheOptionsItDoesNotTake)
{
    rwtest::TempHome home;
    // When a wrong option belongs to another command, the reason names that command after a colon;
    // an option that no command takes is reported as an unknown option.
    ExpectRefusals(
        home.path(),
        {
            {{"alarms", "delete", "--device", "10.1.", "--json"}, 1, "alarms delete does not take --json"},
            {{"alarms", "import", "--json"}, 1, "alarms import does not take --json"},
            {{"user", "clear", "--json"}, 1, "user clear does not take --json"},
            {{"user", "set", "op", "--json", "--password-stdin"}, 1, "user set does not take --json"},
            {{"db", "check", "--json"}, 1, "db does not take --json"},
            {{"alarms", "query", "--bind", "127.0.0.1"}, 1, "alarms query does not take --bind"},
            {{"user", "clear", "--bind", "127.0.0.1"}, 1, "user clear does not take --bind"},
            {{"db", "init", "--bind", "127.0.0.1"}, 1, "db does not take --bind"},
            {{"--bind", "127.0.0.1", "search", "--yes"},
             1,
             "search does not take --yes: it belongs to set-ip"},
            {{"--bind", "127.0.0.1", "monitor", "--yes"},
             1,
             "monitor does not take --yes: it belongs to set-ip"},
            {{"--bind", "127.0.0.1", "topology", "--duration", "5"},
             1,
             "topology does not take --duration: it belongs to monitor"},
            {{"--bind", "127.0.0.1", "search", "--password-stdin"},
             1,
             "search does not take --password-stdin: it belongs to user set"},
            {{"alarms", "query", "--dry-run"},
             1,
             "alarms query does not take --dry-run: it belongs to alarms delete"},
            {{"alarms", "import", "--device", "10.1."}, 1, "alarms import does not take --device"},
            {{"--bind", "127.0.0.1", "search", "--frob"}, 1, "unknown option '--frob'"},
            // A device or batch command's wrong command line is its input refused: 3.
            {{"--bind", "127.0.0.1", "reset", "001122334455", "--yes"},
             3,
             "reset does not take --yes: it belongs to set-ip"},
            {{"--bind", "127.0.0.1", "set-name", "001122334455", "n", "1", "--type", "11"},
             3,
             "set-name does not take --type"},
            {{"--bind", "127.0.0.1", "batch-monitor-ip", "--csv", "x.csv", "--retries", "2"},
             3,
             "batch-monitor-ip does not take --retries"},
            {{"--bind", "127.0.0.1", "batch-restart", "--csv", "x.csv", "--allow-duplicates"},
             3,
             "batch-restart does not take --allow-duplicates: it belongs to batch-ip"},
        });
}

TEST(CliOptions, DeletingTheWholeLogTakesAllAndADryRunOnlyCounts)
{
    rwtest::TempHome home;
    const QByteArray rows = Row("10.1.0.1", "2026-12-01 08:00:00") + Row("10.1.0.10", "2026-12-01 09:00:00") +
                            Row("10.2.0.1", "2026-12-02 08:00:00");
    // Every count below depends on these three rows being stored, so the test stops here if the
    // import fails.
    ASSERT_EQ(RunCli(home.path(), {"alarms", "import"}, rows).code, 0);
    // Counts the whole log without changing it: --all with --dry-run only prints how many rows
    // would go.
    const auto count = [&] {
        const CliRun r = RunCli(home.path(), {"alarms", "delete", "--all", "--dry-run"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out;
    };
    ASSERT_EQ(count(), "3 rows would be deleted\n");

    // The cases below show that an empty or blank value counts as no filter, and that --dry-run on
    // its own is not a filter.
    const char *const needsFilter =
        "alarms delete needs a filter (--from, --to, --device, --type, --console; an "
        "empty one is none) or --all to delete the whole log";
    ExpectRefusals(home.path(), {
                                    {{"alarms", "delete"}, 1, needsFilter},
                                    {{"alarms", "delete", "--device", ""}, 1, needsFilter},
                                    {{"alarms", "delete", "--type", " ", "--console", ""}, 1, needsFilter},
                                    {{"alarms", "delete", "--dry-run"}, 1, needsFilter},
                                    {{"alarms", "delete", "--all", "--device", "10.1."},
                                     1,
                                     "alarms delete --all deletes the whole log: give it no filter"},
                                });
    // None of the refused command lines deleted anything, so all 3 rows remain.
    EXPECT_EQ(count(), "3 rows would be deleted\n") << "nothing was deleted";

    CliRun r = RunCli(home.path(), {"alarms", "delete", "--device", "10.1.0.1", "--dry-run"});
    EXPECT_EQ(r.out, "2 rows would be deleted\n");
    EXPECT_EQ(count(), "3 rows would be deleted\n");
    // Only the first row's time is earlier than this bound, so 1 row goes and 2 remain for --all.
    r = RunCli(home.path(), {"alarms", "delete", "--to", "2026-12-01 08:30:00"});
    EXPECT_EQ(r.out, "1 rows deleted\n");
    r = RunCli(home.path(), {"alarms", "delete", "--all"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "2 rows deleted\n");
    // An empty log still answers with a count of 0, not an error.
    EXPECT_EQ(count(), "0 rows would be deleted\n");
}

TEST(CliOptions, IntervalsBeyondTheirLimitAreRefusedNotWrapped)
{
    rwtest::TempHome home;
    // Values past the range, values too large for any integer type, and negative values are all
    // refused, and the message quotes the text as given. --save-interval is refused without
    // --save, even when its value is valid.
    ExpectRefusals(
        home.path(),
        {
            {{"--bind", "127.0.0.1", "monitor", "--duration", "3000000"},
             1,
             "--duration needs seconds, 0 to 2000000, not '3000000'"},
            {{"--bind", "127.0.0.1", "monitor", "--duration", "99999999999999999999"},
             1,
             "--duration needs seconds, 0 to 2000000, not '99999999999999999999'"},
            {{"--bind", "127.0.0.1", "monitor", "--duration", "-1"},
             1,
             "--duration needs seconds, 0 to 2000000, not '-1'"},
            {{"--bind", "127.0.0.1", "monitor", "--save", "--save-interval", "86401"},
             1,
             "--save-interval needs seconds, 1 to 86400, not '86401'"},
            {{"--bind", "127.0.0.1", "monitor", "--stats-every", "0"},
             1,
             "--stats-every needs seconds, 1 to 86400, not '0'"},
            {{"--bind", "127.0.0.1", "monitor", "--save-interval", "60"}, 1, "--save-interval needs --save"},
        });
    // The largest duration is taken: --duration 0 with it ends at once after
    // the search on loopback, where nothing answers.
    const CliRun r = RunCli(home.path(), {"--bind", "127.0.0.1", "monitor", "--duration", "0"});
    // Exit 0 with --duration 0 shows that the lower bound is accepted.
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // On loopback nothing answers the search, so the count of watched devices is 0.
    EXPECT_TRUE(r.err.contains("watching 0 devices")) << r.err.toStdString();
}

// Texts that come from a file, the database or a device are quoted with
// their control characters escaped: an escape sequence in an imported row or
// a CSV field cannot drive the terminal.
TEST(CliOptions, QuotedTextsReachTheTerminalWithoutControlCharacters)
{
    rwtest::TempHome home;
    // The escape and bell bytes are put in Happen_T, which fails to parse as a time, so the
    // refusal has to quote them.
    CliRun r = RunCli(home.path(), {"alarms", "import"}, Row("10.1.0.1", "\x1b[2J\x07 08:00"));
    EXPECT_EQ(r.code, 3);
    // The bytes come back as the four-character text escapes \x1b and \x07, and the exit code is
    // 3.
    EXPECT_EQ(r.err,
              "ringwatch-cli: line 1: \"Happen_T\" is not a time: '\\x1b[2J\\x07 08:00'; nothing imported\n");

    QTemporaryDir dir;
    const QString csv = dir.filePath("rows.csv");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("MAC,IP\n\x1b[31mAA\x07,10.1.1.1\n");
    f.close();
    // The CSV is refused while it is being read, before anything is sent, and the command ends
    // with code 3.
    r = RunCli(home.path(), {"--bind", "127.0.0.1", "batch-monitor-ip", "--csv", csv});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err,
              "ringwatch-cli: " + csv.toUtf8() + ": line 2: '\\x1b[31mAA\\x07' is not a MAC; nothing sent\n");

    // A home with no database, inside which a directory whose name contains an escape sequence
    // becomes the home, so the path in the message must be escaped too.
    rwtest::TempHome noDatabase(rwtest::TempHome::EmptySys);
    const QString odd = noDatabase.path() + QStringLiteral("/\x1b[31mred");
    ASSERT_TRUE(QDir().mkpath(odd + QStringLiteral("/sys")));
    r = RunCli(odd, {"alarms", "query"});
    EXPECT_EQ(r.code, 2);
    // Exit code 2 reports the missing database; only the escape byte in the path is rewritten, and
    // the rest of the path is printed as given.
    EXPECT_EQ(r.err, "ringwatch-cli: no alarm database in " + noDatabase.path().toUtf8() + "/\\x1b[31mred\n");
}

} // namespace
