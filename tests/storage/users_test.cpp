/*
 * Tests how UserStore keeps the single login in the settings file: it hashes on SetUser, trims the
 * name but not the typed password, treats a blank name as no login, and turns a legacy scrambled
 * password into a hash on its first good login. Each test gets a fresh temporary home, a Settings
 * on it and a UserStore over that Settings. fileBytes reads the raw file so tests can check what
 * is actually on disk.
 */
#include "storage/users.h"

#include "common/errors.h"
#include "fake_messages.h"
#include "storage/profile_file.h"
#include "storage/settings.h"
#include "temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// Members are built in declaration order, so settings is built on home and users on settings.
struct Users : ::testing::Test
{
    rwtest::TempHome home;
    rwtest::FakeClock clock;
    Settings settings{home.home(), &clock};
    UserStore users{settings};

    QByteArray fileBytes()
    {
        QFile f(settings.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

// The name is stored trimmed, and the password only as an Argon2id string. Neither the plain text
// nor its scrambled form appears in the file, and a second SetUser with the same password stores a
// different hash.
TEST_F(Users, ThePasswordIsStoredAsAnArgon2idHashNeverAsItself)
{
    users.SetUser(QStringLiteral("  admin "), QStringLiteral(" s3cret-Pass "));
    const Credentials stored = users.LoadCredentials();
    EXPECT_EQ(stored.userId, "admin");
    EXPECT_TRUE(stored.storedPassword.startsWith("$argon2id$")) << stored.storedPassword.toStdString();
    EXPECT_TRUE(stored.loginRequired());
    const QByteArray file = fileBytes();
    EXPECT_FALSE(file.contains("s3cret")) << file.constData();
    EXPECT_FALSE(file.contains(ScramblePassword(QStringLiteral("s3cret-Pass")).toLatin1()));
    // Salted: the same password twice gives two different values.
    users.SetUser(QStringLiteral("admin"), QStringLiteral("s3cret-Pass"));
    EXPECT_NE(users.LoadCredentials().storedPassword, stored.storedPassword);
}

TEST_F(Users, TheNameIsTrimmedAtLoginThePasswordIsNot)
{
    users.SetUser(QStringLiteral("admin"), QStringLiteral("s3cret "));
    struct Case
    {
        const char *user;
        const char *password;
        UserStore::Login expected;
    };
    // SetUser trimmed "s3cret " before hashing, so only "s3cret" matches. At login the password is
    // compared as typed, and the name is compared case-sensitively after trimming.
    const Case cases[] = {
        {"admin", "s3cret", UserStore::Login::Ok}, // stored trimmed
        {"  admin  ", "s3cret", UserStore::Login::Ok},
        {"admin", "s3cret ", UserStore::Login::Mismatch},
        {"admin", " s3cret", UserStore::Login::Mismatch},
        {"Admin", "s3cret", UserStore::Login::Mismatch},
        {"admin", "S3cret", UserStore::Login::Mismatch},
        {"adm", "s3cret", UserStore::Login::Mismatch},
        {"admin", "", UserStore::Login::Mismatch},
    };
    for (const Case &c : cases)
        EXPECT_EQ(users.CheckLogin(QString::fromUtf8(c.user), QString::fromUtf8(c.password)), c.expected)
            << "'" << c.user << "' '" << c.password << "'";
}

// A name of spaces written straight through Settings counts as no user; ClearUser also empties the
// stored password.
TEST_F(Users, ABlankOrClearedUserMeansNoLogin)
{
    EXPECT_FALSE(users.LoadCredentials().loginRequired());
    settings.WriteUser(QStringLiteral("   "), ScramblePassword(QStringLiteral("x")));
    EXPECT_FALSE(users.LoadCredentials().loginRequired());
    users.SetUser(QStringLiteral("op"), QStringLiteral("pw"));
    EXPECT_TRUE(users.LoadCredentials().loginRequired());
    users.ClearUser();
    const Credentials cleared = users.LoadCredentials();
    EXPECT_FALSE(cleared.loginRequired());
    EXPECT_TRUE(cleared.storedPassword.isEmpty());
}

TEST_F(Users, AnOldScrambledPasswordLogsInOnceAndIsReplacedByTheHash)
{
    // Each byte raised by five: "abc" was kept as "fgh".
    EXPECT_EQ(ScramblePassword(QStringLiteral("abc")), "fgh");
    EXPECT_EQ(UnscramblePassword(QStringLiteral("fgh")), "abc");
    // Writes the legacy form straight into the profile file, as an older console left it.
    ProfileFile(settings.fileName()).writeString("User", "UserID", "op");
    ProfileFile(settings.fileName()).writeString("User", "PWD", "fgh");

    // Typing the stored scrambled text fails, and a failed login leaves the stored value
    // unchanged.
    EXPECT_EQ(users.CheckLogin(QStringLiteral("op"), QStringLiteral("fgh")), UserStore::Login::Mismatch);
    EXPECT_EQ(users.LoadCredentials().storedPassword, "fgh") << "a failed login changes nothing";
    EXPECT_EQ(users.CheckLogin(QStringLiteral("op"), QStringLiteral("abc")), UserStore::Login::Ok);
    const QString now = users.LoadCredentials().storedPassword;
    EXPECT_TRUE(IsPasswordHash(now)) << now.toStdString();
    EXPECT_EQ(users.CheckLogin(QStringLiteral("op"), QStringLiteral("abc")), UserStore::Login::Ok);
    // Once a hash is stored, further good logins keep exactly that hash.
    EXPECT_EQ(users.LoadCredentials().storedPassword, now) << "a hash is not replaced again";
    EXPECT_EQ(users.CheckLogin(QStringLiteral("op"), QStringLiteral("fgh")), UserStore::Login::Mismatch);
}

// A folder at the settings path makes reading fail, and the load, the login check and the set all
// throw Error instead of acting as if no user existed.
TEST_F(Users, ASettingsFileThatCannotBeReadIsAnError)
{
    QFile::remove(settings.fileName());
    ASSERT_TRUE(QDir().mkdir(settings.fileName())); // a folder where the file should be
    EXPECT_THROW(users.LoadCredentials(), Error);
    EXPECT_THROW(users.CheckLogin(QStringLiteral("op"), QStringLiteral("pw")), Error);
    EXPECT_THROW(users.SetUser(QStringLiteral("op"), QStringLiteral("pw")), Error);
}
