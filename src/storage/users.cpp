/*
 * Handles the console user's password in two stored forms: an older one that shifts every GBK
 * byte, and libsodium's Argon2id string. PasswordMatches tells the two apart by the "$argon2id$"
 * prefix. UserStore reads and writes UserID and PWD through Settings, and CheckLogin replaces an
 * old-form value with a hash after a successful match.
 */
#include "storage/users.h"

#include "common/errors.h"
#include "common/gbk.h"
#include "storage/settings.h"

#include <QFile>
#include <QFileInfo>
#include <sodium.h>

namespace rw {

namespace {

// Adds `by` to each byte and wraps modulo 256 through quint8. Unscrambling adds 256 - 5 = 251, so
// the two shifts together add 256, which wraps to 0: byte 0x41 becomes 0x46 and then 0x41 again.
QString shifted(const QString &text, int by)
{
    QByteArray bytes = toGbk(text);
    for (char &c : bytes)
        c = char(quint8(quint8(c) + by));
    return fromGbk(bytes);
}

void initSodium()
{
    // sodium_init() returns a negative value only on failure, and calling it again after it has
    // succeeded is harmless, so it runs before every hash and every check.
    if (sodium_init() < 0)
        throw Error(QStringLiteral("the password library cannot start"));
}

} // namespace

QString ScramblePassword(const QString &password)
{
    return shifted(password, kPasswordScrambleShift);
}

QString UnscramblePassword(const QString &stored)
{
    return shifted(stored, 256 - kPasswordScrambleShift);
}

bool IsPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

QString HashPassword(const QString &password)
{
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Uses libsodium's interactive limits. A non-zero result means the hash could not be computed,
    // and no string is returned.
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(QStringLiteral("not enough memory to protect the password"));
    // crypto_pwhash_str writes a NUL-terminated ASCII string into the buffer, and it is read up to
    // that NUL.
    return QString::fromLatin1(out);
}

bool PasswordMatches(const QString &typed, const QString &stored)
{
    if (!IsPasswordHash(stored))
        return !stored.isEmpty() && typed == UnscramblePassword(stored);
    initSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    // The salt and the cost settings are stored inside the hash string; verify recomputes with
    // them and returns 0 on a match.
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

Credentials UserStore::LoadCredentials() const
{
    const QString file = m_settings.fileName();
    // Only a file that exists is test-opened, so a missing settings file is not an error here.
    if (QFileInfo::exists(file)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Unable to read %1").arg(file));
    }
    return Credentials{m_settings.ReadUserID(), m_settings.ReadUserPwd()};
}

UserStore::Login UserStore::CheckLogin(const QString &typedUser, const QString &typedPassword)
{
    const Credentials stored = LoadCredentials();
    // The typed name is trimmed and compared exactly with the stored one; the password is used
    // exactly as typed.
    if (typedUser.trimmed() != stored.userId || !PasswordMatches(typedPassword, stored.storedPassword))
        return Login::Mismatch;
    if (!IsPasswordHash(stored.storedPassword)) {
        try {
            m_settings.WriteUserPwd(HashPassword(typedPassword));
        } catch (const Error &) {
            // The old value stays and logs in again next time.
        }
    }
    return Login::Ok;
}

void UserStore::SetUser(const QString &name, const QString &password)
{
    // The password is trimmed before it is hashed, so blanks around it at SetUser time are not
    // part of the stored password.
    m_settings.WriteUser(name.trimmed(), HashPassword(password.trimmed()));
}

void UserStore::ClearUser()
{
    m_settings.WriteUser(QString(), QString());
}

} // namespace rw
