#pragma once

#include "common/app_home.h"
#include "common/errors.h"
#include "common/services.h"
#include "storage/error_log.h"
#include "storage/store_driver.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace rw {

// A statement on the alarm database failed where the caller has to know.
class DatabaseError : public Error
{
public:
    using Error::Error;
};

// The data module: owns the connection to the alarm and language database
// (sys/TWdata.adt, or the site's PostgreSQL server) and the current language
// file names.
class TfrmDM
{
public:
    // The shipped SQLite file. The password is handed to the driver; SQLite
    // ignores it, server back ends use it. It is never logged or shown.
    TfrmDM(AppHome home, MessageService &messages, QString databasePassword = QString(),
           const Clock *clock = nullptr);
    // The database [Database] of the settings names.
    TfrmDM(AppHome home, MessageService &messages, const DatabaseSettings &settings, const Clock *clock = nullptr);
    ~TfrmDM();
    TfrmDM(const TfrmDM &) = delete;
    TfrmDM &operator=(const TfrmDM &) = delete;

    // Opens sys/TWdata.adt (never creates it) and checks that it is a
    // database with the tables msgInfo and LangFileInfo. On failure shows the
    // plain message "Connect to database error, " + reason and returns false.
    bool ConnectDatabase();
    // The same without a message box: empty when connected, else the reason.
    QString Connect();
    bool isConnected() const;
    // Open, or opened again when a failure has closed it. Throws
    // DatabaseError with the reason when it cannot be opened.
    QSqlDatabase &ensureOpen();
    // After a failed statement: when the connection itself is gone it is
    // closed, so the next ensureOpen() connects again. True then.
    bool dropIfLost();

    // The installed languages (LangID, LangName) by LangID. Throws DatabaseError.
    std::vector<std::pair<int, QString>> Languages();

    // The LangFile of the row with this LangID, also made the current
    // language file (and its LangTxtFile the current text file). No row: ""
    // and the current names stay. A failing statement is logged as
    // "Get LangFile error: " + reason and gives "". So is a row whose file
    // names are not language files in the app home's sys/ folder: LangFile
    // "sys/NAME.MUL", LangTxtFile "sys/NAME.txt" (the translators write into
    // the language file, so a row must not choose another file).
    QString GetLangFile(int langId);
    // The name as the console uses it ("sys/NAME.MUL") for "sys/NAME" +
    // extension (case aside) naming a file directly in sys/, written with
    // either separator or a detour that ends there; "" for an empty name;
    // nullopt for anything else.
    static std::optional<QString> LanguageFileName(const QString &name, QLatin1String extension);
    QString currentLangFile() const { return m_langFile; }
    QString currentLangTxtFile() const { return m_langTxtFile; }

    // Gives msgInfo its Id column (INTEGER PRIMARY KEY AUTOINCREMENT) when an
    // older database lacks it. The table is rebuilt in one transaction with
    // every row and column kept; rows get their Id in their stored order.
    // Returns true when it rebuilt the table. Throws DatabaseError (after a
    // rollback) when the rebuild fails.
    bool EnsureMsgInfoId();
    // Brings msgInfo up to date (Id and Console columns, indexes). Throws
    // DatabaseError.
    void PrepareLog();
    // Creates the tables, indexes and language rows (`db init`); the
    // connection is made without the table check. Throws DatabaseError.
    void CreateSchema();
    // Driver, server and the number of rows in the log. Throws DatabaseError.
    StoreSummary Summary();

    const StoreDriver &driver() const { return *m_driver; }
    // The connection, for the alarm storage and query code.
    QSqlDatabase database() const;
    const QString &connectionName() const { return m_connectionName; }
    const AppHome &home() const { return m_home; }
    const ErrorLog &errorLog() const { return m_log; }

private:
    QString open(bool checkTables); // empty when the connection is good, else the reason

    AppHome m_home;
    MessageService &m_messages;
    std::unique_ptr<StoreDriver> m_driver;
    QString m_driverProblem; // an unknown driver name
    ErrorLog m_log;
    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_langFile;
    QString m_langTxtFile;
};

} // namespace rw
