// make package: the .deb is built with cpack, unpacked into a temporary root
// and its programs are run from there with a fresh user data folder: they
// answer --help and --version, the installed console seeds its app home from
// /usr/share/ringwatch on the first start (and --home still wins).
// (With the widget tests: the package holds the window.)

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Builds a Debian package from the build tree with cpack once per test process, then unpacks it
// with dpkg-deb into a fresh temporary root for each test and runs the installed programs from
// there. SetUpTestSuite leaves the package path and the cpack log in static members that every
// test shares. SetUp fails the test with that log when no package was found, otherwise extracts it
// and prepares an environment with a per-test empty XDG_DATA_HOME and the offscreen Qt platform.
// run() starts every child process except the long-running console and returns its exit code and
// output. kBuildDir is the parent of the test binary folder, where CPackConfig.cmake is looked
// for.
const QString kBuildDir = QDir::cleanPath(QStringLiteral(RW_TEST_BIN_DIR "/.."));

// Result of run(); code stays -1 when the program did not start, timed out or crashed, and both
// texts are then empty.
struct Outcome
{
    int code = -1;
    QString out;
    QString err;
};

// Feeds input to the child's stdin and closes the channel, then waits up to timeoutMs (two minutes
// by default); output is read only after the child has ended, so it comes back whole.
Outcome run(const QString &program, const QStringList &args, const QProcessEnvironment &env, int timeoutMs = 120000,
        const QByteArray &input = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    // Without the closed channel a child that reads stdin to its end, as --password-stdin does,
    // would wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        // On timeout the child is killed and reaped before the empty Outcome is returned, so it
        // does not outlive the test.
        p.kill();
        p.waitForFinished();
        return {};
    }
    // A crash maps to -1, so a crashed child can never pass as exit code 0.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class Package : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Each test process packs into a folder of its own: ctest runs them side by side.
        static QTemporaryDir out;
        // cpack gets ten minutes; `out` is static so the folder and the .deb in it stay until the
        // process ends and every test can use them.
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const Outcome built = run(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("DEB"),
                                                             QStringLiteral("--config"),
                                                             kBuildDir + QStringLiteral("/CPackConfig.cmake"),
                                                             QStringLiteral("-B"), out.path()},
                                  env, 600000);
        // Kept for SetUp, which prints it when no package came out.
        s_buildLog = built.out + built.err;
        QDirIterator it(out.path(), {QStringLiteral("*.deb")}, QDir::Files);
        // Only the first .deb found is taken; s_deb stays empty when cpack failed or wrote none,
        // so every test then fails in SetUp.
        if (built.code == 0 && it.hasNext())
            s_deb = it.next();
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_deb.isEmpty()) << s_buildLog.toStdString();
        // Each test unpacks into its own root, so files one test changes are never seen by the
        // next.
        ASSERT_EQ(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), s_deb, root.path()},
                      QProcessEnvironment::systemEnvironment())
                      .code,
                  0);
        env = QProcessEnvironment::systemEnvironment();
        // The per-test empty data folder: userHome() is a folder inside it, so each test sees a
        // first start.
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        // Lets the window program start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    // Paths point into the unpacked root, so the tests run the installed copies and not the ones
    // in the build tree.
    QString bin(const char *program) const { return root.filePath(QStringLiteral("usr/bin/") + program); }
    QString userHome() const { return data.filePath(QStringLiteral("ringwatch")); }

    static QString s_deb;
    static QString s_buildLog;
    QTemporaryDir root;
    QTemporaryDir data;
    QProcessEnvironment env;
};

QString Package::s_deb;
QString Package::s_buildLog;

TEST_F(Package, HoldsTheProgramsTheSeedTheDesktopEntryAndTheManPages)
{
    // Each path is checked on its own, so a failure names the file that is missing.
    for (const char *path :
         {"usr/bin/ringwatch", "usr/bin/ringwatch-cli", "usr/bin/ringwatch-sim", "usr/share/ringwatch/sys/TWdata.adt",
          "usr/share/ringwatch/sys/LangCHN.MUL", "usr/share/ringwatch/sys/LangENG.MUL",
          "usr/share/ringwatch/sys/NewTarnwickLib.lib", "usr/share/applications/ringwatch.desktop",
          "usr/share/icons/hicolor/scalable/apps/ringwatch.svg", "usr/share/man/man1/ringwatch.1",
          "usr/share/man/man1/ringwatch-cli.1", "usr/share/man/man1/ringwatch-sim.1"})
        EXPECT_TRUE(QFileInfo(root.filePath(QString::fromLatin1(path))).isFile()) << path;
    // The libraries the programs link come from dpkg-shlibdeps; the drivers
    // loaded at run time are named by hand.
    const Outcome depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), s_deb, QStringLiteral("Depends")}, env);
    // dpkg-deb -f prints only the Depends field, so these checks look at nothing else in the
    // control file.
    EXPECT_TRUE(depends.out.contains(QStringLiteral("libqt6widgets6"))) << depends.out.toStdString();
    EXPECT_TRUE(depends.out.contains(QStringLiteral("libqt6sql6-sqlite"))) << depends.out.toStdString();
}

TEST_F(Package, EveryProgramAnswersHelpAndVersion)
{
    for (const char *program : {"ringwatch", "ringwatch-cli", "ringwatch-sim"}) {
        SCOPED_TRACE(program);
        const Outcome version = run(bin(program), {QStringLiteral("--version")}, env);
        EXPECT_EQ(version.code, 0) << version.err.toStdString();
        // The whole of stdout must match: program name, one space, the version and a newline.
        EXPECT_EQ(version.out, QString::fromLatin1(program) + QStringLiteral(" V1.4.7build190513R\n"));
        const Outcome help = run(bin(program), {QStringLiteral("--help")}, env);
        EXPECT_EQ(help.code, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: ") + QString::fromLatin1(program)))
            << help.out.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(userHome())) << "--help and --version write nothing";
}

TEST_F(Package, TheInstalledCliSeedsTheUsersDataFolderOnceAndHomeStillWins)
{
    // The first run in the fresh data folder; its output must name the database inside userHome(),
    // which shows the seeded copy is the one used.
    Outcome r = run(bin("ringwatch-cli"), {QStringLiteral("db"), QStringLiteral("check")}, env);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(userHome() + QStringLiteral("/sys/TWdata.adt"))) << r.out.toStdString();
    EXPECT_TRUE(QFileInfo(userHome() + QStringLiteral("/sys/LangENG.MUL")).isFile());
    // The copy must be writable by the user even though it was seeded from the package's shared
    // folder.
    EXPECT_TRUE(QFileInfo(userHome() + QStringLiteral("/sys/TWdata.adt")).isWritable());
    // sys/ will hold the passwords: the user's alone from the first start, and
    // so is the settings file once it is written.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Every group and other bit is masked out; the result must be empty.
    EXPECT_EQ(QFileInfo(userHome() + QStringLiteral("/sys")).permissions() & others,
              QFileDevice::Permissions());
    // The password reaches the child through run()'s input, ending in a newline.
    r = run(bin("ringwatch-cli"),
            {QStringLiteral("user"), QStringLiteral("set"), QStringLiteral("op"),
             QStringLiteral("--password-stdin")},
            env, 60000, "pw\n");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QFileInfo(userHome() + QStringLiteral("/sys/System.dt")).permissions() & others,
              QFileDevice::Permissions());

    // The seeded log is the user's: a row stored stays for the next run.
    r = run(bin("ringwatch-cli"), {QStringLiteral("alarms"), QStringLiteral("import")}, env, 60000,
            R"({"MsgType": "t", "Device": "10.0.0.1", "MsgDescription": "m", "Happen_T": "2026-12-13 10:00:00"})"
            "\n");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    r = run(bin("ringwatch-cli"), {QStringLiteral("db"), QStringLiteral("check")}, env);
    // One row after the import shows the second check used the same seeded database instead of
    // seeding it again.
    EXPECT_TRUE(r.out.contains(QStringLiteral("rows: 1"))) << r.out.toStdString();

    QTemporaryDir other;
    // An empty folder given with --home: the test expects exit code 2 and no sys folder created
    // there.
    r = run(bin("ringwatch-cli"), {QStringLiteral("--home"), other.path(), QStringLiteral("db"), QStringLiteral("check")},
            env);
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(QFileInfo::exists(other.filePath(QStringLiteral("sys")))) << "a home given is never seeded";
}

TEST_F(Package, TheInstalledConsoleStartsWithItsOwnDataFolder)
{
    // A runtime folder readable only by its owner keeps the console's runtime files inside this
    // test's own folder.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess console;
    console.setProcessEnvironment(env);
    console.start(bin("ringwatch"), {QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(console.waitForStarted());
    // Running a few seconds after seeding means the window is up.
    bool seeded = false;
    // Polls every 100 ms for up to 10 s until the seeded database appears.
    for (int i = 0; i < 100 && !seeded; ++i) {
        QThread::msleep(100);
        seeded = QFileInfo(userHome() + QStringLiteral("/sys/TWdata.adt")).isFile();
    }
    EXPECT_TRUE(seeded);
    // A false result means the console was still running after 3 s; when it did exit, its stderr
    // is printed.
    EXPECT_FALSE(console.waitForFinished(3000)) << console.readAllStandardError().toStdString();
    console.terminate();
    // Waits up to 10 s so the stderr read below holds everything the console wrote before it
    // ended.
    console.waitForFinished(10000);
    const QString errors = QString::fromUtf8(console.readAllStandardError());
    // Any stderr line with "cannot" fails the test.
    EXPECT_FALSE(errors.contains(QStringLiteral("cannot"))) << errors.toStdString();
}

} // namespace
