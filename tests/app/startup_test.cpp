/*
 * Starts the scripted console in a temporary app home and private runtime folder and checks its
 * first steps. Without a usable database it logs exactly one plain message box, exits non-zero and
 * never opens a window; without a settings file it starts and writes the defaults with CRLF line
 * ends; a caption set in a GBK settings file is used and the file stays in GBK. ConsoleRun owns
 * the home, runtime folder, environment and process: start() launches the child,
 * waitForMainWindow() polls for the caption's server file, and the destructor stops a child that
 * is still running.
 */
#include "app/single_instance.h"
#include "common/gbk.h"
#include "storage/profile_file.h"
#include "temp_home.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// Runs the console program in its own app home and runtime folder, with
// message boxes written to a log instead of shown.
class ConsoleRun
{
public:
    explicit ConsoleRun(rwtest::TempHome::Contents contents) : home(contents)
    {
        // Owner-only permissions for the runtime folder; the environment is fixed on proc before
        // start() is ever called.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("RW_MESSAGE_LOG", boxesLog());
        proc.setProcessEnvironment(env);
    }
    ~ConsoleRun()
    {
        // terminate, then kill after 5 s, then wait up to 2 s more so the child is reaped before
        // the folders go away.
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            if (!proc.waitForFinished(5000))
                proc.kill();
            proc.waitForFinished(2000);
        }
    }

    QString boxesLog() const { return home.path() + "/boxes.log"; }
    QString boxes() const
    {
        QFile f(boxesLog());
        // Empty when the log was never written, which the tests read as no message box at all.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void start()
    {
        proc.start(QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-scripted"),
                   {"--home", home.path(), "--bind", "127.0.0.1"});
        ASSERT_TRUE(proc.waitForStarted());
    }

    // True once the main window answers on its caption.
    bool waitForMainWindow(const QString &caption)
    {
        // Set in this test process before serverNameFor, so the name computed here lies in the
        // same runtime folder the child was given.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        const QString name = SingleInstance::serverNameFor(caption);
        QElapsedTimer t;
        t.start();
        // Stops as soon as the child has ended, so a console that quits at start returns false
        // without waiting 20 s.
        while (t.elapsed() < 20000 && proc.state() == QProcess::Running) {
            if (QFile::exists(name))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    QTemporaryDir runtime;
    rwtest::TempHome home;
    QProcessEnvironment env;
    QProcess proc;
};

} // namespace

TEST(Startup, WithoutADatabaseTheConsoleShowsTheReasonAndEndsWithoutAWindow)
{
    // One way to spoil the database: `create` false removes the file altogether, true writes
    // `content` (possibly zero bytes) in its place.
    struct Case
    {
        const char *what;
        QByteArray content; // empty: no file at all
        bool create;
    };
    const Case cases[] = {
        {"missing", {}, false},
        {"empty", {}, true},
        {"foreign", "this is not a database\r\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleRun run(rwtest::TempHome::WithSys);
        const QString db = run.home.sysFile("TWdata.adt");
        // WithSys gives a home that already holds the database, so it is removed first in every
        // case.
        QFile::remove(db);
        if (c.create) {
            QFile f(db);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        ASSERT_NO_FATAL_FAILURE(run.start());
        ASSERT_TRUE(run.proc.waitForFinished(20000));
        EXPECT_NE(run.proc.exitCode(), 0);
        // One line per box; the console must have shown exactly one.
        const QStringList lines = run.boxes().split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << run.boxes().toStdString();
        EXPECT_TRUE(lines[0].startsWith("plain\t")) << lines[0].toStdString();
        // Fields are tab-separated and section 2 takes the third field to the end, so
        // "plain\tX\tConnect to database error, ..." passes.
        EXPECT_TRUE(lines[0].section('\t', 2).startsWith("Connect to database error, "))
            << lines[0].toStdString();
        // The database exists afterwards exactly when the case wrote one.
        EXPECT_EQ(QFile::exists(db), c.create); // never created by the console
        qputenv("XDG_RUNTIME_DIR", run.runtime.path().toLocal8Bit());
        // With no window the caption's server name must not exist in this run's runtime folder.
        EXPECT_FALSE(QFile::exists(SingleInstance::serverNameFor("Raduvedov_AD V1.4.7build190513R")));
    }
}

TEST(Startup, WithoutASettingsFileTheConsoleStartsWithDefaultsAndWritesThemBack)
{
    ConsoleRun run(rwtest::TempHome::WithSys);
    const QString ini = run.home.sysFile("System.dt");
    QFile::remove(ini);
    ASSERT_NO_FATAL_FAILURE(run.start());
    ASSERT_TRUE(run.waitForMainWindow("Raduvedov_AD V1.4.7build190513R")) << run.boxes().toStdString();
    // A missing settings file alone must not raise any message box.
    EXPECT_TRUE(run.boxes().isEmpty()) << run.boxes().toStdString();

    ProfileFile f(ini);
    // The defaults read back from the file the console wrote; LangID 0 is the first language.
    EXPECT_EQ(f.readString("sys", "MainCaption", "?"), "Raduvedov_AD");
    EXPECT_EQ(f.readString("sys", "ShowVer", "?"), "1");
    EXPECT_EQ(f.readString("sys", "ShowHelp", "?"), "1");
    EXPECT_EQ(f.readString("Lang", "LangID", "?"), "0");
    QFile raw(ini);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The settings file is written with CRLF line ends.
    EXPECT_TRUE(raw.readAll().contains("\r\n"));
}

TEST(Startup, ACaptionSetInTheSettingsFileIsUsedAndWrittenInGbk)
{
    ConsoleRun run(rwtest::TempHome::WithSys);
    const QString ini = run.home.sysFile("System.dt");
    QFile::remove(ini);
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written as GBK bytes with ShowVer=yes, a value unlike the default 1, to see that it is
        // kept.
        f.write(toGbk(u"[SYS]\r\nMainCaption=环网监控\r\nShowVer=yes\r\n"));
    }
    ASSERT_NO_FATAL_FAILURE(run.start());
    // The window answers under the caption taken from the file, not the default.
    ASSERT_TRUE(run.waitForMainWindow(QStringLiteral("环网监控")));
    QFile raw(ini);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Decoded as GBK after the console ran: the caption and ShowVer=yes must still read back
    // unchanged.
    const QString text = fromGbk(raw.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("MainCaption=环网监控"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ShowVer=yes")));
}
