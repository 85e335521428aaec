/*
 * Tests the single-instance guard: its lock, its local server named from a window caption, and the
 * runtime folder that holds them. PrivateRuntimeDir points XDG_RUNTIME_DIR at an owner-only
 * temporary folder for one test and restores the old value afterwards. The tests check that
 * runtimeDir() never falls back to the shared temp folder, that a second holder is refused and can
 * reach the first only by its exact caption, and that starting the program twice leaves the first
 * process running.
 */
#include "app/single_instance.h"
#include "temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// Gives the lock and the socket a folder of their own, so this test does not
// meet a console that happens to run on the machine.
class PrivateRuntimeDir
{
public:
    // The previous value is saved before it is replaced, so the destructor can put it back.
    PrivateRuntimeDir() : m_old(qgetenv("XDG_RUNTIME_DIR"))
    {
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
    }
    ~PrivateRuntimeDir() { qputenv("XDG_RUNTIME_DIR", m_old); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

} // namespace

TEST(SingleInstance, TheLockNeverLivesInTheSharedTempFolder)
{
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // Two unusable settings: a path under /proc that cannot be created, and, with the empty
    // marker, the variable removed altogether.
    for (const char *unusable : {"/proc/nonexistent/x", ""}) {
        if (*unusable)
            qputenv("XDG_RUNTIME_DIR", unusable);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QString dir = SingleInstance::runtimeDir();
        // Whatever runtimeDir() falls back to, it must not be the shared temp folder; an empty
        // result is accepted.
        EXPECT_NE(QDir::cleanPath(dir), QDir::cleanPath(QDir::tempPath())) << unusable;
        if (!dir.isEmpty()) { // a folder of this user's own, closed to others
            // Only group and other read and write bits are checked; execute bits may stay.
            EXPECT_EQ(QFileInfo(dir).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup |
                                                       QFile::WriteGroup),
                      QFileDevice::Permissions());
        }
    }
    // Restores the variable by hand, since this test does not use PrivateRuntimeDir.
    qputenv("XDG_RUNTIME_DIR", old);
}

TEST(SingleInstance, SecondHolderIsRefusedAndActivatesTheFirstByCaption)
{
    PrivateRuntimeDir rt;
    SingleInstance first;
    ASSERT_TRUE(first.acquire());
    ASSERT_TRUE(first.listen(QStringLiteral("Raduvedov_AD V1.4.7build190513R")));
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    SingleInstance second;
    // The lock is held by `first`, so this acquire must fail.
    EXPECT_FALSE(second.acquire());
    // No server listens under another caption, so nothing is activated and false comes back.
    EXPECT_FALSE(SingleInstance::activateRunning(QStringLiteral("another caption")));

    // The request is answered by the first instance's event loop.
    bool sent = false;
    // Deferred with a zero timer so the call runs while QTRY_COMPARE_WITH_TIMEOUT spins events for
    // up to 5 s.
    QTimer::singleShot(0, [&] {
        sent = SingleInstance::activateRunning(QStringLiteral("Raduvedov_AD V1.4.7build190513R"));
    });
    QTRY_COMPARE_WITH_TIMEOUT(activations, 1, 5000);
    EXPECT_TRUE(sent);

    first.release();
    // Once the first lock is released a new holder can take it.
    EXPECT_TRUE(second.acquire());
}

TEST(SingleInstance, SecondStartOfTheProgramLeavesOneProcess)
{
    PrivateRuntimeDir rt;
    rwtest::TempHome home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", rt.path());
    // Message boxes are written to this log, so a box cannot block the offscreen child.
    env.insert("RW_MESSAGE_LOG", home.path() + "/boxes.log");
    const QString program = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-scripted");
    const QStringList args{"--home", home.path(), "--bind", "127.0.0.1"};

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, args);
    ASSERT_TRUE(first.waitForStarted());
    // Wait until the first instance answers on its caption.
    QElapsedTimer t;
    t.start();
    const QString caption = QStringLiteral("Raduvedov_AD V1.4.7build190513R");
    // The caption's server name exists as a file once the first instance listens; polls every 50
    // ms for up to 20 s.
    while (!QFile::exists(SingleInstance::serverNameFor(caption)) && t.elapsed() < 20000)
        QTest::qWait(50);
    ASSERT_TRUE(QFile::exists(SingleInstance::serverNameFor(caption)));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, args);
    // The second start must end on its own with exit code 0 while the first keeps running.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    // Killed if it has not ended 5 s after terminate.
    if (!first.waitForFinished(5000))
        first.kill();
}
