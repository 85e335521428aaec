#pragma once

#include "common/app_home.h"
#include "common/services.h"
#include "common/switch_model_markers.h"
#include "storage/error_log.h"
#include "storage/profile_file.h"
#include "storage/store_driver.h"

#include <QString>

namespace rw {

class TfrmDM;

// Bounds on what the network can make the console keep ([Limits]).
struct NetworkLimits
{
    int alarmRowsPerSecond = 200; // AlarmRowsPerSecond: alarm rows a second per sender
    int alarmBurst = 1000;        // AlarmBurst: rows a sender may send at once
    int alarmMaxRows = 200000;    // AlarmMaxRows: rows the current alarm list holds
    int searchMaxDevices = 50000; // SearchMaxDevices: new devices one search accepts
};

struct CaptionRule
{
    QString applicationTitle; // MainCaption
    QString windowCaption;    // MainCaption, plus " " and the version text when ShowVer is "1"
    QString showHelp;         // kept in the file only: the help menu is hidden whatever it holds
};

// The console's settings in sys/System.dt. Every function reads or writes the
// file at the moment it is called; nothing is kept in memory. Writes throw
// rw::FileWriteError("Unable to write to <path>") unless said otherwise.
class Settings
{
public:
    // The clock only stamps the entries LoadLangID and SaveLangID log.
    explicit Settings(AppHome home, const Clock *clock = nullptr);

    QString fileName() const { return m_home.settingsFile(); }

    static QString VersionText();

    // [sys] MainCaption, ShowVer, ShowHelp: read, then all three written back.
    CaptionRule ReadCaptionRule();
    // The same for a second instance: it reads only the caption keys and so
    // writes ShowHelp empty.
    CaptionRule ReadCaptionRuleSecondInstance();

    // [Sys] SearchType: "00" all devices, "11" switches, "12" serial servers.
    // Read and written through CheckSearchType.
    QString ReadSearchType() const;
    void WriteSearchType(const QString &searchType);
    // A value that is not a non-empty piece of "00 11 12" becomes "00".
    static QString CheckSearchType(const QString &value);

    // [Sys] Mac: the adapter to bind to, "AA-BB-CC-DD-EE-FF"; empty for none.
    QString ReadAdapterMac() const;
    void WriteAdapterMac(const QString &mac);

    // [Lang] LangID. Reads the id (default 0), writes it back and asks the
    // data module for the language's file names. Returns the new current id;
    // when reading fails the current one. A failure is logged as
    // "Load system.dt error, reason: " + message and does not stop the
    // language from being applied. Never throws.
    quint16 LoadLangID(TfrmDM &dm, quint16 currentId = 0);
    // Failures are logged as "Save LangID error, reason: " + message. Never throws.
    void SaveLangID(quint16 langId);

    // [AutoSave]
    int ReadSaveType() const; // 1 database, 0 text files; default 1
    void WriteSaveType(int saveType);
    int ReadAutoSaveActive() const; // 1: save every day at HH:MM:SS; default 0
    void WriteAutoSaveActive(int active);
    int ReadSaveHH() const;
    void WriteSaveHH(int hour);
    int ReadSaveMM() const;
    void WriteSaveMM(int minute);
    int ReadSaveSS() const;
    void WriteSaveSS(int second);
    // The raw value; default the sys folder with a trailing "/".
    QString ReadSavePath() const;
    void WriteSavePath(const QString &path);
    // An existing folder gets a trailing "/" (a trailing "\" counts as one);
    // anything else becomes the sys folder with a trailing "/". A relative
    // path is taken in the app home and comes back absolute.
    QString CheckSavePath(const QString &value) const;

    // [User] UserID and PWD exactly as stored (the login code scrambles).
    QString ReadUserID() const;
    void WriteUserID(const QString &userId);
    QString ReadUserPwd() const;
    void WriteUserPwd(const QString &pwd);
    // Both with one write of the file: either both land or neither.
    void WriteUser(const QString &userId, const QString &pwd);

    // [Database] Password: handed to the database driver.
    QString ReadDatabasePassword() const;
    // [Database] Driver (QSQLITE or QPSQL), Host, Port, Name, User, Password,
    // ConnectTimeout, KeepAliveIdle, KeepAliveInterval, KeepAliveCount,
    // TcpUserTimeout, StatementTimeout (seconds, 0 off), SslMode and
    // SslRootCert. The SQLite file's password has its default; a server's
    // has none, so libpq may take it from PGPASSFILE.
    DatabaseSettings ReadDatabase() const;
    // [Console] Name: the name this console's rows carry in a shared alarm
    // log; the host name when unset. At most 64 characters.
    QString ReadConsoleName() const;

    // The hidden test menu's password: a fixed text ([Test] PasswordText,
    // default "Raduvedov") followed by today's date as yyyyMMdd.
    QString ReadTestPasswordText() const;
    QString TestPassword(const QDate &today) const;

    // [Switch] EightPortMarker / TwentyEightPortMarker: the texts that pick the
    // port layout out of a switch's reported model (defaults "-8" and "-28").
    SwitchModelMarkers ReadSwitchModelMarkers() const;

    // [Limits]: values that are not positive numbers give the defaults.
    NetworkLimits ReadNetworkLimits() const;

    // The file holds a password ([Database] Password or the login's [User]
    // PWD) and its group or others may read it: one line in the error log
    // says so. True when it did. Every write makes the file 0600 again.
    bool WarnIfSecretsReadable() const;

private:
    CaptionRule readCaption(bool secondInstance);
    ProfileFile profile() const;

    AppHome m_home;
    ErrorLog m_log;
};

} // namespace rw
