/*
 * Tests CoreSession, the common start of the window and the command-line tool. The cases are: the
 * language taken from the settings and the database, the bind address and the manual address list,
 * a headless search against loopback devices, and the error-log note about a settings file that
 * others can read. Each test makes its own temporary home, message sink and clock, and writes its
 * profile entries before it constructs the session, so the session reads them from its start.
 */
#include "console/core_session.h"

#include "protocol/test_bytes.h"
#include "storage/profile_file.h"
#include "storage/untDM.h"
#include "support/fake_messages.h"
#include "support/loopback_device.h"
#include "support/temp_home.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace rw;
using rwtest::Placed;

namespace {

// An I/O report of 192.168.1.10: input 3 reported high.
QByteArray IoReport()
{
    // Placed(101, ...) gives a 101-byte datagram with each hex string written at its offset. As
    // the note above says, only input 3 is reported, so one alarm row follows.
    return Placed(101, {{0, "7F 30 01"}, {71, "00 11 22 33 44 AB"}, {77, "C0 A8 01 0A"}, {81, "00 00 00 01"},
                        {91, "00 00 00 01"}});
}

struct SessionRun
{
    // Writes the language id before anything reads the settings. When wanted, the database is
    // created and connected first, and the session receives its raw pointer, or nullptr without
    // one.
    explicit SessionRun(int langId, bool withDatabase = true)
    {
        ProfileFile(home.home().settingsFile()).writeInteger(QStringLiteral("Lang"), QStringLiteral("LangID"), langId);
        if (withDatabase) {
            dm = std::make_unique<TfrmDM>(home.home(), messages, QString(), &clock);
            EXPECT_TRUE(dm->ConnectDatabase());
        }
        session = std::make_unique<CoreSession>(CoreSession::Options{home.home(), QString()}, messages, clock,
                                                dm.get());
    }
    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    // Declared before session, so the session that holds dm.get() is destroyed before the database
    // it points to.
    std::unique_ptr<TfrmDM> dm;
    std::unique_ptr<CoreSession> session;
};

} // namespace

// Window and command-line tool alike get the language's texts: alarm rows
// made from reports carry them.
TEST(CoreSession, ReportRowsCarryTheTextsOfTheChosenLanguage)
{
    struct Case
    {
        int langId;
        bool database;
        const char *type, *description, *root;
    };
    // Without a database the chosen language 1 is not applied: langId falls back to 0, and the
    // rows carry the built-in texts.
    const Case cases[] = {
        {0, true, "IO告警", "IO3告警:1上电", "设备数量：0"},
        {1, true, "IO alarm", "IO3 alarm: 1 (power on)", "Devices: 0"},
        {1, false, "IO告警", "IO3告警:1上电", "设备数量：0"}, // no database: the built-in texts
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.langId);
        SessionRun run(c.langId, c.database);
        CoreSession &s = *run.session;
        EXPECT_EQ(s.console.langId, c.database ? c.langId : 0);
        EXPECT_EQ(s.tree.rootText(), QString::fromUtf8(c.root));
        // The report goes straight into the dispatcher with no socket involved, and its row takes
        // the session's language.
        s.dispatcher.UDPUDPRead(IoReport());
        ASSERT_EQ(s.alarms.count(), 1);
        EXPECT_EQ(s.alarms.at(0).MsgType, QString::fromUtf8(c.type));
        EXPECT_EQ(s.alarms.at(0).Device, "192.168.1.10");
        EXPECT_EQ(s.alarms.at(0).MsgDescription, QString::fromUtf8(c.description));
    }
}

TEST(CoreSession, TheBindAddressWinsOverTheSavedAdapterAndTheManualListIsRead)
{
    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    // The saved entry's leading blank is gone in ManualList, and the saved adapter MAC loses to
    // the bind address given in the options.
    ProfileFile(home.home().manualListFile()).writeString(QStringLiteral("IpList"), QStringLiteral("IP1"), " 10.0.0.5");
    ProfileFile(home.home().settingsFile()).writeString(QStringLiteral("Sys"), QStringLiteral("Mac"), "00-00-00-00-00-01");
    CoreSession session({home.home(), QStringLiteral("127.0.0.1")}, messages, clock);
    EXPECT_EQ(session.EndpointAddress(), "127.0.0.1");
    EXPECT_EQ(session.LocalAddress(), "127.0.0.1");
    EXPECT_EQ(session.ManualList(), QStringList({"10.0.0.5"}));
    EXPECT_EQ(session.endpoint.objectName(), "UDP");
    // The endpoint listens on 65534 unless told otherwise; the headless search test sets port 0
    // instead.
    EXPECT_EQ(session.endpoint.listenPort(), 65534);
}

// The devices are data: a search without a window needs no shape library,
// and only drawing them says that it is missing.
TEST(CoreSession, AHeadlessSearchWithAnEmptyShapeLibraryFindsEveryDevice)
{
    rwtest::TempHome home;
    // The library file exists but is empty.
    QFile library(home.sysFile(QStringLiteral("NewTarnwickLib.lib")));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
    library.close();
    rwtest::LoopbackDevice devices;
    devices.macs = {0xCC, 0xCD, 0xCE};
    ASSERT_TRUE(devices.open());
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session({home.home(), QStringLiteral("127.0.0.1")}, messages, clock);
    session.endpoint.setListenPort(0); // the devices answer whichever port asked
    // Search commands go to the loopback devices' port.
    session.console.commandPort = devices.port();
    ASSERT_NO_THROW(session.OpenEndpoint());
    // An empty address list with the Switch type. The search reaches all three devices without
    // touching the library.
    ASSERT_NO_THROW(session.SearchHeadless({}, DeviceType::Switch));
    EXPECT_EQ(session.registry.DeviceCount(), 3);
    for (const char *key : {"MAC001EC0AABBCC", "MAC001EC0AABBCD", "MAC001EC0AABBCE"})
        EXPECT_NE(session.registry.FindDevice(QString::fromLatin1(key)), nullptr) << key;
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();

    // Drawing them is what needs the library.
    EXPECT_FALSE(BuildTopologyHeadless(session.builder)["ok"].toBool());
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("系统文件丢失!")}));
    EXPECT_EQ(session.diagram.shapeCount(), 0);
}

// A settings file with the database password that others can read is said
// once in the error log when a session starts (the window's or the tool's).
TEST(CoreSession, AStartWithAReadablePasswordFileSaysSoOnceInTheErrorLog)
{
    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    // Starts with no log, so the count below covers only this test's starts.
    QFile::remove(home.home().errorLogFile());
    ProfileFile(home.home().settingsFile())
        .writeString(QStringLiteral("Database"), QStringLiteral("Password"), "pw");
    ASSERT_TRUE(QFile::setPermissions(home.home().settingsFile(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const auto log = [&] {
        QFile f(home.home().errorLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    {
        // The session lives only inside the braces, and its start is what writes the line.
        CoreSession session({home.home(), QStringLiteral("127.0.0.1")}, messages, clock);
    }
    EXPECT_EQ(log().count(QStringLiteral("holds a password and other users can read it")), 1)
        << log().toStdString();
    // Made the owner's alone: the next start says nothing.
    ASSERT_TRUE(
        QFile::setPermissions(home.home().settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    {
        CoreSession session({home.home(), QStringLiteral("127.0.0.1")}, messages, clock);
    }
    // The start with owner-only permissions adds no second line.
    EXPECT_EQ(log().count(QStringLiteral("holds a password and other users can read it")), 1);
}
