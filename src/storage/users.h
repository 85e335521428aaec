#pragma once

#include <QString>

namespace rw {

class Settings;

// The one user that may protect the console: [User] UserID and PWD of the
// settings file. Both empty (or a user name of blanks) means no login.
//
// PWD holds a salted Argon2id hash of the password (libsodium's
// crypto_pwhash_str form, "$argon2id$..."). An older file holds the password
// scrambled (each GBK byte raised by kPasswordScrambleShift): such a value
// still logs in, once; the login replaces it by the hash.

// The shift of the old scrambled form.
constexpr int kPasswordScrambleShift = 5;
QString ScramblePassword(const QString &password);
QString UnscramblePassword(const QString &stored);

// True for a value in the hash form.
bool IsPasswordHash(const QString &stored);
// A new salted hash of the password. Throws Error when it cannot be made.
QString HashPassword(const QString &password);
// Whether the typed password is the one the stored value stands for (hash
// or old form). Case-sensitive and exact: nothing is trimmed here.
bool PasswordMatches(const QString &typed, const QString &stored);

struct Credentials
{
    QString userId;
    QString storedPassword; // as in the file: hash or old form
    bool loginRequired() const { return !userId.trimmed().isEmpty(); }
};

class UserStore
{
public:
    explicit UserStore(Settings &settings) : m_settings(settings) {}

    // [User] UserID and PWD. Throws Error when the settings file exists but
    // cannot be read.
    Credentials LoadCredentials() const;

    enum class Login { Ok, Mismatch };
    // Reads the credentials again and compares: the typed name trimmed, the
    // typed password as typed. A match with a value in the old form writes
    // the hash in its place (a failed write leaves the old value; the login
    // still succeeds). Throws Error when the file cannot be read.
    Login CheckLogin(const QString &typedUser, const QString &typedPassword);

    // Stores the trimmed name and the hash of the trimmed password. Throws
    // FileWriteError (or Error when no hash can be made).
    void SetUser(const QString &name, const QString &password);
    // Empties UserID and PWD: no login from the next start.
    void ClearUser();

private:
    Settings &m_settings;
};

} // namespace rw
