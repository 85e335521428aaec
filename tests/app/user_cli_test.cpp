// ringwatch-cli user set | clear as a process.
// (With the widget tests: ringwatch-cli is built with the window.)

#include "fake_messages.h"
#include "storage/settings.h"
#include "storage/users.h"
#include "temp_home.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// Path of the command-line binary under test, joined at compile time from the RW_TEST_BIN_DIR
// macro.
const QString kCli = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli");

// exitCode keeps -1 when the process does not finish within the wait, so a run that hangs fails
// the exit-code checks instead of passing them.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the binary against the temporary home, with --home put before the given arguments, feeds
// input on standard input and reads both output streams as UTF-8; after 60 seconds without an end
// it returns the default run.
CliRun cli(const rwtest::TempHome &home, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(kCli, QStringList{QStringLiteral("--home"), home.path()} + args);
    p.write(input);
    // Closing standard input gives the program end of file, so a read for --password-stdin ends
    // even on empty input instead of waiting out the 60 seconds.
    p.closeWriteChannel();
    CliRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

TEST(UserCli, SetAndClearTheConsolesUser)
{
    rwtest::TempHome home;
    rwtest::FakeClock clock;
    Settings settings(home.home(), &clock);
    UserStore users(settings);

    // The name " op " is stored as "op", and the piped "pa ss \n" later logs in as "pa ss", so the
    // inner blank is kept while the line ending and the trailing blank are not.
    CliRun r = cli(home, {"user", "set", " op ", "--password-stdin"}, "pa ss \n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(users.LoadCredentials().userId, "op");
    EXPECT_TRUE(IsPasswordHash(users.LoadCredentials().storedPassword));
    EXPECT_EQ(users.CheckLogin("op", "pa ss"), UserStore::Login::Ok);

    struct Case
    {
        QStringList args;
        QByteArray input;
        int exitCode;
        const char *says;
    };
    // Exit code 3 marks refused input and 1 a misused command; each case also names a phrase
    // stderr must contain. Empty input and a line of blanks must both read as an empty password,
    // and 19 x's are one over the limit of 18.
    const Case cases[] = {
        {{"user", "set", "op"}, "pw\npw\n", 3, "use --password-stdin"}, // no terminal to ask on
        {{"user", "set", "op", "--password-stdin"}, "  \n", 3, "the password is empty"},
        {{"user", "set", "op", "--password-stdin"}, "", 3, "the password is empty"},
        {{"user", "set", "  ", "--password-stdin"}, "pw\n", 3, "the user name is empty"},
        {{"user", "set", "op", "--password-stdin"}, QByteArray(19, 'x') + "\n", 3, "longer than 18"},
        {{"user", "frob"}, {}, 1, "unknown user action"},
        {{"user", "set"}, {}, 1, "needs the user name"},
        {{"search", "--password-stdin"}, {}, 1, "belongs to user set"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        r = cli(home, c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // Every refused run must leave the earlier user and password in place, so a refused
        // command writes nothing over them.
        EXPECT_EQ(users.CheckLogin("op", "pa ss"), UserStore::Login::Ok) << "the stored user stays";
    }

    // Clearing removes the user, so loginRequired turns false.
    r = cli(home, {"user", "clear"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(users.LoadCredentials().loginRequired());
}
