/*
 * Tests for rw::Settings, which keeps the program's options in one settings file of CRLF-ended key
 * lines grouped under bracketed sections, read with case-insensitive section names and in the
 * legacy Chinese text encoding. Each test gets a fresh temporary home, a fake clock and a Settings
 * bound to both, and helpers write raw bytes into the file or read them back so the exact on-disk
 * form can be asserted. Most reads leave the file untouched. The caption and language loaders
 * write back what they used, and writes also fix the file's and folder's permissions. Database
 * settings are turned into a libpq connect-options string, and language loading goes through a
 * connected TfrmDM.
 */
#include "common/errors.h"
#include "common/gbk.h"
#include "storage/settings.h"
#include "storage/untDM.h"
#include "support/fake_messages.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SettingsTest : public testing::Test
{
protected:
    SettingsTest()
    {
        // The copied sys/ may hold files left by a console run in the build tree.
        QFile::remove(settingsFile());
        // The error log is cleared too, so tests that expect an empty log or an exact log text see
        // only their own lines.
        QFile::remove(home.home().errorLogFile());
    }
    QString settingsFile() const { return home.home().settingsFile(); }
    // Bytes are written as given, with no encoding or line-ending conversion. An ASSERT inside
    // this void helper only returns from the helper, so the calling test goes on.
    void given(const QByteArray &bytes)
    {
        QFile f(settingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray onDisk() const { return readBytes(settingsFile()); }
    // The log is decoded from the same encoding as the settings file, so paths and messages
    // compare as QString.
    QString errorLog() const { return rw::fromGbk(readBytes(home.home().errorLogFile())); }

    rwtest::TempHome home;
    rwtest::FakeClock clock;
    // Declared after home and clock, so it is built after them; it takes both in its initialiser
    // and would get unbuilt objects if the order changed.
    rw::Settings settings{home.home(), &clock};
};

TEST_F(SettingsTest, WithoutAFileEveryKeyHasItsDefault)
{
    EXPECT_EQ(settings.ReadSearchType(), "00");
    EXPECT_EQ(settings.ReadAdapterMac(), "");
    EXPECT_EQ(settings.ReadSaveType(), 1);
    EXPECT_EQ(settings.ReadAutoSaveActive(), 0);
    EXPECT_EQ(settings.ReadSaveHH(), 0);
    EXPECT_EQ(settings.ReadSaveMM(), 0);
    EXPECT_EQ(settings.ReadSaveSS(), 0);
    EXPECT_EQ(settings.ReadSavePath(), home.home().sysDir() + "/");
    EXPECT_EQ(settings.ReadUserID(), "");
    EXPECT_EQ(settings.ReadUserPwd(), "");
    EXPECT_EQ(settings.ReadDatabasePassword(), "*&^9pelvqum4826");
    EXPECT_FALSE(QFile::exists(settingsFile())) << "reads never create the file";
}

// Unlike the plain readers, this one writes the values it used back. With no file it creates one
// under a lower-case [sys] section, ShowHelp=1 included.
TEST_F(SettingsTest, CaptionRuleWithoutAFileGivesDefaultsAndWritesThemBack)
{
    const rw::CaptionRule rule = settings.ReadCaptionRule();
    EXPECT_EQ(rule.applicationTitle, "Raduvedov_AD");
    EXPECT_EQ(rule.windowCaption, "Raduvedov_AD V1.4.7build190513R");
    EXPECT_EQ(rule.showHelp, "1");
    EXPECT_EQ(onDisk(), QByteArray("[sys]\r\nMainCaption=Raduvedov_AD\r\nShowVer=1\r\nShowHelp=1\r\n"));
}

// name becomes the test-name suffix, file is the starting content and caption the expected window
// caption.
struct CaptionCase
{
    const char *name;
    QByteArray file;
    QString caption;
};

class SettingsCaption : public SettingsTest, public testing::WithParamInterface<CaptionCase>
{
};

// Only the exact value 1 for ShowVer appends the version; 0, yes and an empty value leave the bare
// title. None of the files has ShowHelp, so the write-back appends ShowHelp=1 after the given
// lines.
TEST_P(SettingsCaption, VersionIsAddedOnlyForShowVerOne)
{
    given(GetParam().file);
    EXPECT_EQ(settings.ReadCaptionRule().windowCaption, GetParam().caption);
    EXPECT_EQ(onDisk(), GetParam().file + "ShowHelp=1\r\n") << "the values read are written back unchanged";
}

// The last case checks that a [SYS] section is matched and that the title bytes are decoded from
// the file's encoding before the version is appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsCaption,
    testing::Values(CaptionCase{"Zero", "[sys]\r\nMainCaption=Raduvedov_AD\r\nShowVer=0\r\n", "Raduvedov_AD"},
                    CaptionCase{"Yes", "[sys]\r\nMainCaption=Raduvedov_AD\r\nShowVer=yes\r\n",
                                "Raduvedov_AD"},
                    CaptionCase{"Empty", "[sys]\r\nMainCaption=Raduvedov_AD\r\nShowVer=\r\n", "Raduvedov_AD"},
                    CaptionCase{"One", "[sys]\r\nMainCaption=Raduvedov_AD\r\nShowVer=1\r\n",
                                "Raduvedov_AD V1.4.7build190513R"},
                    CaptionCase{"ChineseTitleInCapitalSection",
                                "[SYS]\r\nMainCaption=\xBB\xB7\xCD\xF8\r\nShowVer=1\r\n", // 环网
                                QStringLiteral("环网 V1.4.7build190513R")}),
    [](const testing::TestParamInfo<CaptionCase> &info) { return info.param.name; });

// The stored ShowHelp=1 is replaced by an empty value in place, and the other keys keep their
// order.
TEST_F(SettingsTest, SecondInstanceWritesShowHelpEmpty)
{
    given("[sys]\r\nMainCaption=Ring\r\nShowVer=0\r\nShowHelp=1\r\n");
    const rw::CaptionRule rule = settings.ReadCaptionRuleSecondInstance();
    EXPECT_EQ(rule.windowCaption, "Ring");
    EXPECT_EQ(onDisk(), QByteArray("[sys]\r\nMainCaption=Ring\r\nShowVer=0\r\nShowHelp=\r\n"));
}

// With the sys folder gone the write-back cannot happen, and the failure reaches the caller as a
// FileWriteError naming the file instead of going to the error log.
TEST_F(SettingsTest, CaptionRuleWithoutSysFolderThrowsTheWriteError)
{
    QDir(home.home().sysDir()).removeRecursively();
    try {
        settings.ReadCaptionRule();
        FAIL() << "no exception";
    } catch (const rw::FileWriteError &e) {
        EXPECT_EQ(e.message(), "Unable to write to " + settingsFile());
    }
}

struct SearchTypeCase
{
    const char *stored;
    const char *read;
};

class SettingsSearchType : public SettingsTest, public testing::WithParamInterface<SearchTypeCase>
{
};

// Every accepted value in the cases is a run of characters inside "00 11 12". For example, "0 1"
// spans the end of 00 and the start of 11, while "13", "21" and "abc" are not, so they read as the
// default "00", as does an empty value.
TEST_P(SettingsSearchType, ValueMustBeAPieceOfTheChoices)
{
    const QByteArray file = QByteArray("[Sys]\r\nSearchType=") + GetParam().stored + "\r\n";
    given(file);
    EXPECT_EQ(settings.ReadSearchType(), GetParam().read);
    // An invalid stored value is reported as "00" but left in the file.
    EXPECT_EQ(onDisk(), file) << "reading does not repair the file";
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsSearchType,
                         testing::Values(SearchTypeCase{"00", "00"}, SearchTypeCase{"11", "11"},
                                         SearchTypeCase{"12", "12"}, SearchTypeCase{"13", "00"},
                                         SearchTypeCase{"1", "1"}, SearchTypeCase{"0 1", "0 1"},
                                         SearchTypeCase{"00 11 12", "00 11 12"}, SearchTypeCase{"", "00"},
                                         SearchTypeCase{"21", "00"}, SearchTypeCase{"abc", "00"}),
                         [](const testing::TestParamInfo<SearchTypeCase> &info) {
                             // The index keeps names unique and non-empty, even for the empty
                             // stored value. Characters that gtest does not allow in names become
                             // underscores, so "0 1" at index 5 gives "5_0_1".
                             std::string name = std::to_string(info.index) + "_";
                             for (const char *c = info.param.stored; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Writing runs the same check as reading, so "13" is stored as "00". A second write replaces the
// value in place, and Mac is appended to the same [Sys] section.
TEST_F(SettingsTest, SearchTypeIsCheckedBeforeItIsWritten)
{
    settings.WriteSearchType("13");
    EXPECT_EQ(onDisk(), QByteArray("[Sys]\r\nSearchType=00\r\n"));
    settings.WriteSearchType("11");
    settings.WriteAdapterMac("00-1E-C0-12-34-56");
    EXPECT_EQ(onDisk(), QByteArray("[Sys]\r\nSearchType=11\r\nMac=00-1E-C0-12-34-56\r\n"));
    EXPECT_EQ(settings.ReadAdapterMac(), "00-1E-C0-12-34-56");
}

// Numbers are written as plain decimals and the user ID in the file's encoding, and every value
// reads back unchanged.
TEST_F(SettingsTest, AutoSaveAndUserKeysUseTheirSectionsAndNames)
{
    settings.WriteSaveType(0);
    settings.WriteAutoSaveActive(1);
    settings.WriteSaveHH(23);
    settings.WriteSaveMM(59);
    settings.WriteSaveSS(7);
    settings.WriteSavePath("/var/log/ring/");
    settings.WriteUserID(QStringLiteral("操作员"));
    settings.WriteUserPwd("qrs");
    EXPECT_EQ(onDisk(), QByteArray("[AutoSave]\r\nSaveType=0\r\nActive=1\r\nHH=23\r\nMM=59\r\nSS=7\r\n"
                                   "SavePath=/var/log/ring/\r\n"
                                   "[User]\r\nUserID=\xB2\xD9\xD7\xF7\xD4\xB1\r\nPWD=qrs\r\n"));
    EXPECT_EQ(settings.ReadSaveType(), 0);
    EXPECT_EQ(settings.ReadAutoSaveActive(), 1);
    EXPECT_EQ(settings.ReadSaveHH(), 23);
    EXPECT_EQ(settings.ReadSaveMM(), 59);
    EXPECT_EQ(settings.ReadSaveSS(), 7);
    EXPECT_EQ(settings.ReadSavePath(), "/var/log/ring/");
    EXPECT_EQ(settings.ReadUserID(), QStringLiteral("操作员"));
    EXPECT_EQ(settings.ReadUserPwd(), "qrs");
}

// The lower-case [autosave] section is still found. Values that do not parse fall back to each
// key's default: "db" gives 1, while "" and "5x" give 0.
TEST_F(SettingsTest, HandEditedNumbersThatAreNotNumbersGiveDefaults)
{
    given("[autosave]\r\nSaveType=db\r\nActive=1\r\nHH=\r\nMM=5x\r\nSS=-0\r\n");
    EXPECT_EQ(settings.ReadSaveType(), 1);
    EXPECT_EQ(settings.ReadAutoSaveActive(), 1);
    EXPECT_EQ(settings.ReadSaveHH(), 0);
    EXPECT_EQ(settings.ReadSaveMM(), 0);
    EXPECT_EQ(settings.ReadSaveSS(), 0);
}

TEST_F(SettingsTest, DatabasePasswordIsASetting)
{
    given("[Database]\r\nPassword=other\r\n");
    EXPECT_EQ(settings.ReadDatabasePassword(), "other");
}

// A server that vanishes without a reset must not hold a save for the TCP
// retry time: keepalives, a TCP user time-out and a statement time-out go to
// libpq with every connection, and the site's SSL choice with them.
TEST_F(SettingsTest, ServerTimeOutsAndSslAreSettingsHandedToLibpq)
{
    // With no file, the time-outs and empty SSL fields come from built-in defaults.
    rw::DatabaseSettings s = settings.ReadDatabase();
    EXPECT_EQ(s.keepAliveIdleS, 30);
    EXPECT_EQ(s.keepAliveIntervalS, 10);
    EXPECT_EQ(s.keepAliveCount, 3);
    EXPECT_EQ(s.tcpUserTimeoutS, 30);
    EXPECT_EQ(s.statementTimeoutS, 60);
    EXPECT_EQ(s.sslMode, "");
    EXPECT_EQ(s.sslRootCert, "");
    // TcpUserTimeout 9999 is cut to 3600, while StatementTimeout 0 is kept as given. The root
    // certificate path keeps its space.
    given("[Database]\r\nDriver=QPSQL\r\nKeepAliveIdle=5\r\nKeepAliveInterval=2\r\nKeepAliveCount=4\r\n"
          "TcpUserTimeout=9999\r\nStatementTimeout=0\r\nSslMode=verify-full\r\n"
          "SslRootCert=/etc/ringwatch/site ca.pem\r\n");
    s = settings.ReadDatabase();
    EXPECT_EQ(s.keepAliveIdleS, 5);
    EXPECT_EQ(s.keepAliveIntervalS, 2);
    EXPECT_EQ(s.keepAliveCount, 4);
    EXPECT_EQ(s.tcpUserTimeoutS, 3600) << "kept within an hour";
    EXPECT_EQ(s.statementTimeoutS, 0);
    EXPECT_EQ(s.sslMode, "verify-full");
    EXPECT_EQ(s.sslRootCert, "/etc/ringwatch/site ca.pem");

    // An empty options string means the settings were refused, and refused then holds the message.
    struct Case
    {
        const char *name;
        std::function<void(rw::DatabaseSettings &)> change;
        QString options; // empty: refused
        QString refused;
    };
    // Times go to libpq in the units it expects: the 30-second TCP user time-out becomes 30000,
    // and the 60-second statement time-out becomes 60000 inside options.
    const QString standard = "connect_timeout=3;application_name=ringwatch;keepalives=1;keepalives_idle=30;"
                             "keepalives_interval=10;keepalives_count=3;tcp_user_timeout=30000;";
    const Case cases[] = {
        {"the defaults",
         [](rw::DatabaseSettings &) {},
         standard + "options='-c client_min_messages=warning -c statement_timeout=60000'",
         {}},
        {"every time-out off",
         [](rw::DatabaseSettings &d) {
             // With every value at zero, the keepalive and tcp_user_timeout entries are dropped
             // and options keeps only client_min_messages.
             d.keepAliveIdleS = d.keepAliveIntervalS = d.keepAliveCount = d.tcpUserTimeoutS =
                 d.statementTimeoutS = 0;
         },
         "connect_timeout=3;application_name=ringwatch;options='-c client_min_messages=warning'",
         {}},
        {"verify-full with a certificate authority",
         [](rw::DatabaseSettings &d) {
             // The mode is trimmed and lower-cased. The path is single-quoted with quote and
             // backslash escaped by a backslash, so ca's \dir becomes 'ca\'s \\dir'.
             d.sslMode = " Verify-Full ";
             d.sslRootCert = "/etc/ca's \\dir/ca.pem";
         },
         standard + "sslmode=verify-full;sslrootcert='/etc/ca\\'s \\\\dir/ca.pem';"
                    "options='-c client_min_messages=warning -c statement_timeout=60000'",
         {}},
        {"require",
         [](rw::DatabaseSettings &d) { d.sslMode = "require"; },
         standard + "sslmode=require;options='-c client_min_messages=warning -c statement_timeout=60000'",
         {}},
        {"an unknown mode",
         [](rw::DatabaseSettings &d) { d.sslMode = "on"; },
         {},
         "[Database] SslMode 'on' is none of disable, allow, prefer, require, verify-ca, verify-full"},
        {"a ';' Qt would split at",
         [](rw::DatabaseSettings &d) { d.sslRootCert = "/a;b.pem"; },
         {},
         "[Database] SslRootCert may not contain ';'"},
    };
    // Each case starts from a default DatabaseSettings with only the Postgres driver set, so the
    // result depends only on its change.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rw::DatabaseSettings d;
        d.driver = rw::kPostgresDriver;
        c.change(d);
        QString refused;
        // On refusal the function returns an empty string and fills refused. A ';' is refused
        // because Qt splits its connect-options string at semicolons.
        EXPECT_EQ(rw::PostgresConnectOptions(d, &refused), c.options);
        EXPECT_EQ(refused, c.refused);
    }
}

// The file holds the database password and the login's hash: whatever the
// umask and whatever mode it had, a write leaves it its owner's alone, in a
// folder that is its owner's alone.
TEST_F(SettingsTest, EveryWriteMakesTheFileAndItsFolderTheOwnersAlone)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // A 022 umask and a 0755 folder would leave a plainly created file readable by others, so
    // passing shows the code sets the modes itself.
    const mode_t oldMask = ::umask(022);
    ASSERT_TRUE(QFile::setPermissions(
        home.home().sysDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                  QFileDevice::ExeOther));
    settings.WriteUser(QStringLiteral("op"), QStringLiteral("hash"));
    // Masking ignores the owner's execute bit and any special bits, so only read and write for the
    // owner may remain.
    EXPECT_EQ(QFileInfo(settingsFile()).permissions() & (ownerOnly | others), ownerOnly) << "created";
    EXPECT_EQ(QFileInfo(home.home().sysDir()).permissions() & others, QFileDevice::Permissions())
        << "created";

    // The second round starts from an existing 0644 file in a 0705 folder, so the rewrite must
    // tighten modes it did not create.
    ASSERT_TRUE(
        QFile::setPermissions(settingsFile(), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(
        home.home().sysDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
    settings.WriteSearchType(QStringLiteral("11"));
    ::umask(oldMask);
    EXPECT_EQ(QFileInfo(settingsFile()).permissions() & (ownerOnly | others), ownerOnly) << "rewritten";
    EXPECT_EQ(QFileInfo(home.home().sysDir()).permissions() & others, QFileDevice::Permissions())
        << "rewritten";
    // Rewriting the file for another key keeps the user written earlier.
    EXPECT_EQ(settings.ReadUserID(), "op");
}

// A warning needs a non-empty Password under [Database] or PWD under [User] in a file that group
// or others can read. It is logged once per call and returns true, and the file is left as it was.
TEST_F(SettingsTest, AReadableFileWithAPasswordIsSaidOnceInTheErrorLog)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    struct Case
    {
        const char *name;
        QByteArray file;
        QFileDevice::Permissions mode;
        bool warned;
    };
    const Case cases[] = {
        {"database password, world-readable", "[Database]\r\nPassword=pw\r\n",
         ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther, true},
        {"login hash, group-readable", "[User]\r\nUserID=op\r\nPWD=$argon2id$x\r\n",
         ownerOnly | QFileDevice::ReadGroup, true},
        {"login hash, owner only", "[User]\r\nUserID=op\r\nPWD=$argon2id$x\r\n", ownerOnly, false},
        {"no password, world-readable", "[Sys]\r\nSearchType=00\r\n", ownerOnly | QFileDevice::ReadOther,
         false},
        {"empty password, world-readable", "[Database]\r\nPassword=\r\n[User]\r\nPWD=\r\n",
         ownerOnly | QFileDevice::ReadOther, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed for each case, so the count covers one call only.
        QFile::remove(home.home().errorLogFile());
        given(c.file);
        ASSERT_TRUE(QFile::setPermissions(settingsFile(), c.mode));
        EXPECT_EQ(settings.WarnIfSecretsReadable(), c.warned);
        const QString log = errorLog();
        EXPECT_EQ(log.count(QStringLiteral("other users can read it")), c.warned ? 1 : 0)
            << log.toStdString();
        if (c.warned) {
            EXPECT_TRUE(log.contains(settingsFile() + QStringLiteral(" holds a password")))
                << log.toStdString();
        }
        EXPECT_EQ(onDisk(), c.file) << "the check changes nothing";
    }
    // With no file there is nothing to warn about.
    QFile::remove(settingsFile());
    EXPECT_FALSE(settings.WarnIfSecretsReadable());
}

// The text from [Test] PasswordText, or a built-in text without it, is followed by the date as
// four-digit year and two-digit month and day, so a one-digit month and day get leading zeros.
TEST_F(SettingsTest, TestPasswordIsTheSettingTextAndTheDate)
{
    EXPECT_EQ(settings.TestPassword(QDate(2026, 12, 13)), "Raduvedov20261213");
    given("[Test]\r\nPasswordText=plant7\r\n");
    EXPECT_EQ(settings.TestPassword(QDate(2027, 1, 2)), "plant720270102");
}

// An existing folder gets a trailing '/' unless it already ends in '/' or '\'. A relative value is
// resolved against the app home. A missing path, a plain file or an empty value falls back to the
// sys folder with '/'.
TEST_F(SettingsTest, SavePathCheck)
{
    const QString root = home.path();
    QDir(root).mkpath("logs");
    // On this platform the backslash is part of the folder name, so a value ending in it names a
    // real folder and is returned unchanged.
    QDir(root).mkpath("back\\");
    QFile plainFile(root + "/file.txt");
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    const QString fallback = home.home().sysDir() + "/";

    const std::vector<std::pair<QString, QString>> cases{
        {root + "/logs", root + "/logs/"},
        {root + "/logs/", root + "/logs/"},
        {root + "/back\\", root + "/back\\"},
        {"logs", root + "/logs/"}, // relative to the app home
        {root + "/missing", fallback},
        {root + "/file.txt", fallback},
        {"", fallback},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(settings.CheckSavePath(value), expected) << value.toStdString();
}

class SettingsLanguage : public SettingsTest
{
protected:
    // EXPECT rather than ASSERT, so a failed connection is reported while the test body still
    // runs.
    SettingsLanguage() { EXPECT_TRUE(dm.ConnectDatabase()); }
    rwtest::FakeMessages messages;
    // Declared after messages and clock, which it takes by reference and pointer.
    rw::TfrmDM dm{home.home(), messages, QString(), &clock};
};

struct LangCase
{
    const char *name;
    QByteArray file; // empty: no settings file
    quint16 id;
    QString langFile;
    QByteArray writtenBack;
};

class SettingsLoadLangID : public SettingsLanguage, public testing::WithParamInterface<LangCase>
{
};

// The ID is read from [Lang], written back in its parsed form, and applied to dm. The error log
// must stay empty in every case.
TEST_P(SettingsLoadLangID, ReadsWritesBackAndAppliesTheLanguage)
{
    if (!GetParam().file.isEmpty())
        given(GetParam().file);
    EXPECT_EQ(settings.LoadLangID(dm, 5), GetParam().id);
    EXPECT_EQ(dm.currentLangFile(), GetParam().langFile);
    EXPECT_EQ(onDisk(), GetParam().writtenBack);
    EXPECT_EQ(errorLog(), "");
}

// A non-number reads as 0 and is stored as 0. An ID with no language row is kept but sets no
// language file. 65537 wraps in sixteen bits to 65537 − 65536 = 1 and is stored as 1. An existing
// [lang] section keeps its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLoadLangID,
    testing::Values(
        LangCase{"NoFile", {}, 0, "sys/LangCHN.MUL", "[Lang]\r\nLangID=0\r\n"},
        LangCase{"English", "[lang]\r\nLangID=1\r\n", 1, "sys/LangENG.MUL", "[lang]\r\nLangID=1\r\n"},
        LangCase{"NotANumber", "[Lang]\r\nLangID=en\r\n", 0, "sys/LangCHN.MUL", "[Lang]\r\nLangID=0\r\n"},
        LangCase{"NoRow", "[Lang]\r\nLangID=7\r\n", 7, "", "[Lang]\r\nLangID=7\r\n"},
        LangCase{"WrapsToSixteenBits", "[Lang]\r\nLangID=65537\r\n", 1, "sys/LangENG.MUL",
                 "[Lang]\r\nLangID=1\r\n"}),
    [](const testing::TestParamInfo<LangCase> &info) { return info.param.name; });

// A folder at the file's path makes every write fail. Here the loader logs the failure instead of
// throwing and still applies language 0, and SaveLangID logs too. Each log line is the fake
// clock's time, a tab, the message, a tab and CRLF.
TEST_F(SettingsLanguage, UnwritableSettingsFileIsLoggedAndTheLanguageStillApplies)
{
    QDir().mkpath(settingsFile()); // a folder where the file should be
    EXPECT_EQ(settings.LoadLangID(dm, 5), 0);
    EXPECT_EQ(dm.currentLangFile(), "sys/LangCHN.MUL");
    settings.SaveLangID(1);
    EXPECT_EQ(errorLog(), "2026-12-13 08:30:00\tLoad system.dt error, reason: Unable to write to " +
                              settingsFile() +
                              "\t\r\n"
                              "2026-12-13 08:30:00\tSave LangID error, reason: Unable to write to " +
                              settingsFile() + "\t\r\n");
}

TEST_F(SettingsLanguage, SaveLangIdWritesTheId)
{
    // Only the LangID value changes; the other section and its keys stay as they were.
    given("[sys]\r\nMainCaption=x\r\n[Lang]\r\nLangID=0\r\n");
    settings.SaveLangID(1);
    EXPECT_EQ(onDisk(), QByteArray("[sys]\r\nMainCaption=x\r\n[Lang]\r\nLangID=1\r\n"));
}

} // namespace
