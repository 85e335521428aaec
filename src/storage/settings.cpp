/*
 * Reads and writes the console's sectioned settings file through ProfileFile: caption, search type
 * and adapter, language, auto-save, login, database connection, console name, test password,
 * switch markers and network limits. Each reader and writer builds a fresh ProfileFile through
 * profile() and touches the file at once, so the methods share no cached state and may be called
 * in any order. Readers pass their own defaults, and several normalise what they read by clamping,
 * validating or falling back. The language methods catch every failure and report it through the
 * ErrorLog built from the same app home.
 */
#include "storage/settings.h"

#include <QDate>

#include "common/errors.h"
#include "storage/profile_file.h"
#include "storage/untDM.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <algorithm>

#ifndef RW_VERSION_TEXT
#error "RW_VERSION_TEXT must be defined by the build"
#endif

namespace rw {

namespace {

const QString kSys = QStringLiteral("sys");
// Search and adapter keys use this constant and the caption keys use kSys, so moving a key between
// the two constants changes which section it is read from.
const QString kSysSearch = QStringLiteral("Sys"); // spelled like this where the search and adapter keys live
const QString kLang = QStringLiteral("Lang");
const QString kAutoSave = QStringLiteral("AutoSave");
const QString kUser = QStringLiteral("User");
const QString kDatabase = QStringLiteral("Database");

const QString kDefaultCaption = QStringLiteral("Raduvedov_AD");
const QString kDefaultDatabasePassword = QStringLiteral("*&^9pelvqum4826");

} // namespace

// m_log is built from m_home and not from home, because home has already been moved from by then;
// this works only while m_home is declared before m_log.
Settings::Settings(AppHome home, const Clock *clock) : m_home(std::move(home)), m_log(m_home, clock) {}

// Each call returns a new ProfileFile on the current settings file name, so a change to the app
// home's settings path applies to the next call.
ProfileFile Settings::profile() const
{
    // It holds the database password and the login's hash.
    return ProfileFile(fileName(), ProfileFile::Privacy::Secret);
}

bool Settings::WarnIfSecretsReadable() const
{
    // Returns false early when the file does not exist, so a first start without settings never
    // logs a warning.
    const QFileInfo info(fileName());
    if (!info.exists())
        return false;
    // Only the group and other read bits are tested; the owner's bits and any write bits do not
    // matter here.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!(info.permissions() & others))
        return false;
    const ProfileFile file = profile();
    // Both keys are read without the fallback that ReadDatabasePassword uses, so only what is
    // actually stored decides whether the file holds a secret.
    if (file.readString(kDatabase, QStringLiteral("Password")).isEmpty() &&
        file.readString(kUser, QStringLiteral("PWD")).isEmpty())
        return false;
    m_log.LogError(QStringLiteral("%1 holds a password and other users can read it: make it readable by its "
                                  "owner only (chmod 600), and its folder (chmod 700)")
                       .arg(fileName()));
    return true;
}

QString Settings::VersionText()
{
    // The macro comes from the build, and the #error above stops compilation when it is missing,
    // so this never returns an undefined text.
    return QStringLiteral(RW_VERSION_TEXT);
}

CaptionRule Settings::ReadCaptionRule()
{
    return readCaption(false);
}

CaptionRule Settings::ReadCaptionRuleSecondInstance()
{
    return readCaption(true);
}

// secondInstance leaves rule.showHelp default-constructed, and the write-back below then stores
// that value in ShowHelp.
CaptionRule Settings::readCaption(bool secondInstance)
{
    ProfileFile file = profile();
    CaptionRule rule;
    rule.applicationTitle = file.readString(kSys, QStringLiteral("MainCaption"), kDefaultCaption);
    const QString showVer = file.readString(kSys, QStringLiteral("ShowVer"), QStringLiteral("1"));
    if (!secondInstance)
        rule.showHelp = file.readString(kSys, QStringLiteral("ShowHelp"), QStringLiteral("1"));
    // Example: MainCaption "Alarms", ShowVer "1" and version text "2.1" give windowCaption "Alarms
    // 2.1"; any other ShowVer value leaves it as "Alarms".
    rule.windowCaption = rule.applicationTitle;
    if (showVer == QLatin1String("1"))
        rule.windowCaption += QLatin1Char(' ') + VersionText();

    // Writing back even unchanged values puts all three keys into the file, defaults included, so
    // a first run leaves them there for the operator to edit.
    file.writeString(kSys, QStringLiteral("MainCaption"), rule.applicationTitle);
    file.writeString(kSys, QStringLiteral("ShowVer"), showVer);
    file.writeString(kSys, QStringLiteral("ShowHelp"), rule.showHelp);
    return rule;
}

QString Settings::CheckSearchType(const QString &value)
{
    // The test is substring containment, so "11" is kept as it stands, while an empty value or
    // text not found in the list becomes "00".
    if (value.isEmpty() || !QStringLiteral("00 11 12").contains(value))
        return QStringLiteral("00");
    return value;
}

QString Settings::ReadSearchType() const
{
    // Validated on read as well as on write, so a value edited by hand in the file cannot reach
    // the caller unchecked.
    return CheckSearchType(
        profile().readString(kSysSearch, QStringLiteral("SearchType"), QStringLiteral("00")));
}

void Settings::WriteSearchType(const QString &searchType)
{
    profile().writeString(kSysSearch, QStringLiteral("SearchType"), CheckSearchType(searchType));
}

QString Settings::ReadAdapterMac() const
{
    return profile().readString(kSysSearch, QStringLiteral("Mac"));
}

void Settings::WriteAdapterMac(const QString &mac)
{
    profile().writeString(kSysSearch, QStringLiteral("Mac"), mac);
}

quint16 Settings::LoadLangID(TfrmDM &dm, quint16 currentId)
{
    try {
        // One ProfileFile is used for both the read and the write-back, so both act on the same
        // file name.
        ProfileFile file = profile();
        // The id is a 16-bit value: out-of-range numbers wrap, as they always have.
        currentId = static_cast<quint16>(file.readInteger(kLang, QStringLiteral("LangID"), 0));
        // The write-back normalises what is stored: a stored 65537 wraps to 1 and is saved as 1. A
        // failure here is caught apart, so the language is still applied below.
        try {
            file.writeInteger(kLang, QStringLiteral("LangID"), currentId);
        } catch (const std::exception &e) {
            // A settings file we cannot write must not cost the operator the
            // chosen language: log it and go on to the language's files.
            m_log.LogError(QStringLiteral("Load system.dt error, reason: ") + ErrorText(e));
        }
        // Reached even when the write-back failed; only an exception from the read or from
        // GetLangFile skips it and lands in the outer handlers.
        dm.GetLangFile(currentId);
    } catch (const std::exception &e) {
        // When the read throws, currentId still holds the caller's value, which is what this
        // method then returns; when GetLangFile throws, the id already read is returned.
        m_log.LogError(QStringLiteral("Load system.dt error, reason: ") + ErrorText(e));
    } catch (...) {
        m_log.LogError(QStringLiteral("Load system.dt error, reason: unknown error"));
    }
    return currentId;
}

void Settings::SaveLangID(quint16 langId)
{
    try {
        // Only this write is guarded; both handlers log the failure and return normally, so the
        // caller never sees an exception.
        profile().writeInteger(kLang, QStringLiteral("LangID"), langId);
    } catch (const std::exception &e) {
        m_log.LogError(QStringLiteral("Save LangID error, reason: ") + ErrorText(e));
    } catch (...) {
        m_log.LogError(QStringLiteral("Save LangID error, reason: unknown error"));
    }
}

int Settings::ReadSaveType() const
{
    // Returned unvalidated: any integer stored under SaveType reaches the caller.
    return profile().readInteger(kAutoSave, QStringLiteral("SaveType"), 1);
}

void Settings::WriteSaveType(int saveType)
{
    profile().writeInteger(kAutoSave, QStringLiteral("SaveType"), saveType);
}

int Settings::ReadAutoSaveActive() const
{
    return profile().readInteger(kAutoSave, QStringLiteral("Active"), 0);
}

void Settings::WriteAutoSaveActive(int active)
{
    profile().writeInteger(kAutoSave, QStringLiteral("Active"), active);
}

int Settings::ReadSaveHH() const
{
    // HH, MM and SS are stored and returned unclamped; an out-of-range hour such as 25 is passed
    // through as 25.
    return profile().readInteger(kAutoSave, QStringLiteral("HH"), 0);
}

void Settings::WriteSaveHH(int hour)
{
    profile().writeInteger(kAutoSave, QStringLiteral("HH"), hour);
}

int Settings::ReadSaveMM() const
{
    return profile().readInteger(kAutoSave, QStringLiteral("MM"), 0);
}

void Settings::WriteSaveMM(int minute)
{
    profile().writeInteger(kAutoSave, QStringLiteral("MM"), minute);
}

int Settings::ReadSaveSS() const
{
    return profile().readInteger(kAutoSave, QStringLiteral("SS"), 0);
}

void Settings::WriteSaveSS(int second)
{
    profile().writeInteger(kAutoSave, QStringLiteral("SS"), second);
}

QString Settings::ReadSavePath() const
{
    // The default is built from m_home each time, so it follows the sys folder of the current app
    // home.
    return profile().readString(kAutoSave, QStringLiteral("SavePath"), m_home.sysDir() + '/');
}

void Settings::WriteSavePath(const QString &path)
{
    profile().writeString(kAutoSave, QStringLiteral("SavePath"), path);
}

QString Settings::CheckSavePath(const QString &value) const
{
    // QDir::filePath returns an absolute value unchanged and joins a relative one onto the app
    // root: with root "/opt/rw", "logs" becomes "/opt/rw/logs".
    const QString path = value.isEmpty() ? value : QDir(m_home.root()).filePath(value);
    // Only a path that exists as a directory now is kept; a missing folder, a file or an empty
    // value all fall through to the sys folder.
    if (!value.isEmpty() && QFileInfo(path).isDir()) {
        if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
            return path;
        // Example: "/opt/rw/logs" is returned as "/opt/rw/logs/", while "C:\data\" already ends in
        // a separator and is returned unchanged.
        return path + QLatin1Char('/');
    }
    return m_home.sysDir() + QLatin1Char('/');
}

QString Settings::ReadUserID() const
{
    return profile().readString(kUser, QStringLiteral("UserID"));
}

void Settings::WriteUserID(const QString &userId)
{
    profile().writeString(kUser, QStringLiteral("UserID"), userId);
}

QString Settings::ReadUserPwd() const
{
    return profile().readString(kUser, QStringLiteral("PWD"));
}

void Settings::WriteUserPwd(const QString &pwd)
{
    profile().writeString(kUser, QStringLiteral("PWD"), pwd);
}

void Settings::WriteUser(const QString &userId, const QString &pwd)
{
    // A single apply call carries both entries, in place of two separate writeString calls that
    // each write the file.
    profile().apply({{kUser, QStringLiteral("UserID"), userId}, {kUser, QStringLiteral("PWD"), pwd}});
}

QString Settings::ReadDatabasePassword() const
{
    return profile().readString(kDatabase, QStringLiteral("Password"), kDefaultDatabasePassword);
}

DatabaseSettings Settings::ReadDatabase() const
{
    const ProfileFile file = profile();
    DatabaseSettings s;
    // Trimmed and upper-cased before any comparison, so " qsqlite " counts as the SQLite driver; a
    // value that is blank after trimming also falls back to it below.
    s.driver = file.readString(kDatabase, QStringLiteral("Driver"), kSqliteDriver).trimmed().toUpper();
    if (s.driver.isEmpty())
        s.driver = kSqliteDriver;
    // Any driver name other than SQLite's counts as a server here; MakeStoreDriver decides later
    // whether that name is known.
    const bool server = s.driver != kSqliteDriver;
    s.host = file.readString(kDatabase, QStringLiteral("Host")).trimmed();
    // The port is taken as read, without clamping, unlike the time-outs below.
    s.port = file.readInteger(kDatabase, QStringLiteral("Port"), 5432);
    s.name = file.readString(kDatabase, QStringLiteral("Name")).trimmed();
    s.user = file.readString(kDatabase, QStringLiteral("User")).trimmed();
    // The built-in password is the fallback only for SQLite; a server gets an empty fallback, so a
    // missing key leaves the password unset.
    s.password = file.readString(kDatabase, QStringLiteral("Password"), server ? QString() : kDefaultDatabasePassword);
    // Example: ConnectTimeout 0 becomes 1 and 120 becomes 60, so a connection attempt can neither
    // be unbounded nor wait longer than a minute.
    s.connectTimeoutS = std::clamp(file.readInteger(kDatabase, QStringLiteral("ConnectTimeout"), 3), 1, 60);
    // 0 turns a time-out off; anything else is kept within sane bounds.
    const auto seconds = [&file](const char *key, int fallback, int max) {
        // The fallback is the DatabaseSettings field's own default, so a missing key keeps it; a
        // negative value clamps to 0, which switches that setting off.
        return std::clamp(file.readInteger(kDatabase, QString::fromLatin1(key), fallback), 0, max);
    };
    s.keepAliveIdleS = seconds("KeepAliveIdle", s.keepAliveIdleS, 3600);
    s.keepAliveIntervalS = seconds("KeepAliveInterval", s.keepAliveIntervalS, 600);
    s.keepAliveCount = seconds("KeepAliveCount", s.keepAliveCount, 100);
    s.tcpUserTimeoutS = seconds("TcpUserTimeout", s.tcpUserTimeoutS, 3600);
    // The upper bound of 86400 seconds is one day; for example 100000 is clamped to 86400.
    s.statementTimeoutS = seconds("StatementTimeout", s.statementTimeoutS, 86400);
    s.sslMode = file.readString(kDatabase, QStringLiteral("SslMode")).trimmed();
    s.sslRootCert = file.readString(kDatabase, QStringLiteral("SslRootCert")).trimmed();
    return s;
}

QString Settings::ReadConsoleName() const
{
    // A name that is only blanks counts as unset, because it is trimmed before the emptiness
    // check.
    QString name = profile().readString(QStringLiteral("Console"), QStringLiteral("Name")).trimmed();
    if (name.isEmpty())
        name = QSysInfo::machineHostName();
    if (name.isEmpty())
        name = QStringLiteral("console");
    // Cut to kConsoleNameMax characters, which is also the varchar width of the PostgreSQL Console
    // column, so a stored name always fits.
    return name.left(kConsoleNameMax);
}

QString Settings::ReadTestPasswordText() const
{
    return profile().readString(QStringLiteral("Test"), QStringLiteral("PasswordText"),
                                QStringLiteral("Raduvedov"));
}

QString Settings::TestPassword(const QDate &today) const
{
    // The date is formatted as eight digits, year then month then day, each zero-padded, and is
    // appended directly after the stored text with no separator.
    return ReadTestPasswordText() + today.toString(QStringLiteral("yyyyMMdd"));
}

SwitchModelMarkers Settings::ReadSwitchModelMarkers() const
{
    const ProfileFile file = profile();
    SwitchModelMarkers m;
    // Each marker's default is the value the SwitchModelMarkers field was built with.
    m.eightPort = file.readString(QStringLiteral("Switch"), QStringLiteral("EightPortMarker"), m.eightPort);
    m.twentyEightPort =
        file.readString(QStringLiteral("Switch"), QStringLiteral("TwentyEightPortMarker"), m.twentyEightPort);
    return m;
}

NetworkLimits Settings::ReadNetworkLimits() const
{
    const ProfileFile file = profile();
    NetworkLimits l;
    const auto read = [&file](const char *key, int &value) {
        // The current field value is passed as the fallback, so a missing key also leaves the
        // default in place.
        const int v = file.readInteger(QStringLiteral("Limits"), QString::fromLatin1(key), value);
        // Zero and negative values are ignored: AlarmBurst=0 keeps 1000, while AlarmBurst=50
        // replaces it.
        if (v > 0)
            value = v;
    };
    read("AlarmRowsPerSecond", l.alarmRowsPerSecond);
    read("AlarmBurst", l.alarmBurst);
    read("AlarmMaxRows", l.alarmMaxRows);
    read("SearchMaxDevices", l.searchMaxDevices);
    return l;
}

} // namespace rw
