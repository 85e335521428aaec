/*
 * Checks ErrorLog against a temporary home and a fake clock. Each entry is appended to the home's
 * error log file as time, tab, text, tab and CRLF, with the text in GBK, after whatever the file
 * held before. Entries are dropped silently when the sys folder is missing, and nothing gets
 * created. For an application exception, the entry text joins the class, the message and a code;
 * logging one takes the code from errno.
 */
#include "common/gbk.h"
#include "storage/error_log.h"
#include "support/fake_messages.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Returns empty when the file can't be opened, so a missing log compares as empty.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ErrorLogTest : public testing::Test
{
protected:
    // Members are built in declaration order, so home and clock exist before log, which is given
    // both.
    rwtest::TempHome home{rwtest::TempHome::EmptySys};
    rwtest::FakeClock clock;
    rw::ErrorLog log{home.home(), &clock};
    QString logFile() const { return home.home().errorLogFile(); }
};

TEST_F(ErrorLogTest, EntryIsTimeTabTextTabCrLfInGbk)
{
    clock.t = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    log.LogError(QStringLiteral("设备 error"));
    // Only the Chinese characters change into GBK bytes; the ASCII text passes through unchanged.
    EXPECT_EQ(readBytes(logFile()), QByteArray("2026-01-02 03:04:05\t\xC9\xE8\xB1\xB8 error\t\r\n"));
}

TEST_F(ErrorLogTest, EntriesOfOneSecondFollowInCallOrderAfterEarlierContent)
{
    QFile f(logFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier line\r\n");
    f.close();
    // clock.t is left at its default, so both entries carry the same second and must keep the call
    // order.
    log.LogError("first");
    log.LogError("second");
    EXPECT_EQ(readBytes(logFile()), QByteArray("earlier line\r\n"
                                               "2026-12-13 08:30:00\tfirst\t\r\n"
                                               "2026-12-13 08:30:00\tsecond\t\r\n"));
}

// Uses the NoSys home, which has no sys folder.
TEST(ErrorLogWithoutSys, EntryIsLostSilentlyAndNoFolderAppears)
{
    rwtest::TempHome home(rwtest::TempHome::NoSys);
    rwtest::FakeClock clock;
    const rw::ErrorLog log(home.home(), &clock);
    EXPECT_NO_THROW(log.LogError("lost"));
    EXPECT_NO_THROW(log.LogApplicationException("TFrmMain", "lost too"));
    // Logging must not create the sys folder; the home stays completely empty, hidden entries
    // included.
    EXPECT_FALSE(QFileInfo::exists(home.home().sysDir()));
    EXPECT_TRUE(
        QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(ErrorLogTest, ApplicationExceptionTextCarriesClassMessageAndCode)
{
    EXPECT_EQ(rw::ApplicationExceptionText("TFrmMain", "Unable to write to /x/sys/System.dt", 2),
              "Application Exception class: TFrmMain error msg: Unable to write to /x/sys/System.dt,2");

    const QString className = QStringLiteral("TFrmAllIp");
    const QString message = QStringLiteral("boom");
    // errno is set right before the call; its numeric value is the code expected at the end of the
    // entry.
    errno = ENOENT;
    log.LogApplicationException(className, message);
    EXPECT_EQ(
        rw::fromGbk(readBytes(logFile())),
        QStringLiteral("2026-12-13 08:30:00\tApplication Exception class: TFrmAllIp error msg: boom,%1\t\r\n")
            .arg(ENOENT));
}

} // namespace
