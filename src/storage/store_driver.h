#pragma once

// The two databases the alarm log and the language table can live in: the
// SQLite file shipped in sys/ (one console) and a PostgreSQL server (a site
// whose consoles share one alarm history). Everything that differs between
// them in SQL or in connecting is here; the code that stores and queries
// alarms speaks through this interface only.

#include "common/app_home.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

namespace rw {

inline const QString kSqliteDriver = QStringLiteral("QSQLITE");
inline const QString kPostgresDriver = QStringLiteral("QPSQL");

// [Database] of the settings.
struct DatabaseSettings
{
    QString driver = kSqliteDriver; // Driver: QSQLITE or QPSQL
    QString host;                   // Host: a name, an address or a unix socket folder (QPSQL)
    int port = 5432;                // Port (QPSQL)
    QString name;                   // Name: the database (QPSQL)
    QString user;                   // User (QPSQL)
    QString password;               // Password: handed to the driver, never logged
    int connectTimeoutS = 3;        // ConnectTimeout (QPSQL): how long a connect may wait
    // A server that vanishes without a reset (a cable pulled, a firewall
    // dropping packets) must not hold a save for the TCP retry time of about
    // a quarter of an hour (QPSQL, seconds; 0 leaves the system's default):
    int keepAliveIdleS = 30;     // KeepAliveIdle: an idle connection is probed after this
    int keepAliveIntervalS = 10; // KeepAliveInterval: between probes
    int keepAliveCount = 3;      // KeepAliveCount: probes unanswered before it counts as gone
    int tcpUserTimeoutS = 30;    // TcpUserTimeout: data sent and not acknowledged for this long
    int statementTimeoutS = 60;  // StatementTimeout: the server ends a statement that runs longer
    QString sslMode;             // SslMode: libpq's sslmode (disable ... verify-full); empty: libpq's default
    QString sslRootCert; // SslRootCert: the certificate authority verify-ca and verify-full check against
};

// The libpq connect options of a server connection (Qt's QPSQL connect
// options: key=value pairs separated by ';'). Empty with *refused set when
// a value cannot be handed over.
QString PostgresConnectOptions(const DatabaseSettings &settings, QString *refused = nullptr);

// What the log's database holds, for `db check`.
struct StoreSummary
{
    QString driver;
    QString server; // the server's version text
    qint64 rows = 0;
};

class StoreDriver
{
public:
    virtual ~StoreDriver() = default;

    // QSQLITE or QPSQL.
    virtual QString name() const = 0;
    // Readable place of the database, for messages (never with the password).
    virtual QString where() const = 0;

    // Sets up the connection's parameters; empty when it may be opened,
    // else the reason it may not (the SQLite file is missing).
    virtual QString configure(QSqlDatabase &db) const = 0;
    // The tables of the database (the schema in use on a server).
    virtual QStringList tables(QSqlDatabase &db) const = 0;

    // Brings an older table up to date: msgInfo's Id and Console columns and
    // the indexes. Throws DatabaseError.
    virtual void upgradeLog(QSqlDatabase &db) const = 0;
    // Creates the tables, indexes and language rows on an empty database;
    // running it again changes nothing. Throws DatabaseError, also when a
    // table of the same name is not one of ours.
    virtual void createSchema(QSqlDatabase &db) const = 0;

    // The condition "column contains the bound pattern" (case-insensitive,
    // '!' escapes the wildcards). A prefix is "like ? escape '!'" on both:
    // the server compares Device by character code, so its index serves.
    virtual QString containsCondition(const QString &column) const = 0;

    // The server's version text.
    virtual QString serverVersion(QSqlDatabase &db) const = 0;
    // True when the last failure means the connection itself is gone, so
    // the next use has to open it again.
    virtual bool connectionLost(QSqlDatabase &db) const = 0;
};

// The driver [Database] Driver names; nullptr with a reason for an unknown
// name.
std::unique_ptr<StoreDriver> MakeStoreDriver(const AppHome &home, const DatabaseSettings &settings,
                                             QString *reason = nullptr);

// Gives an older SQLite msgInfo its Id column (the table is rebuilt with
// every row kept). False when it has one already. Throws DatabaseError.
bool EnsureSqliteLogId(QSqlDatabase &db);

// The column definitions both drivers agree on, checked by createSchema
// before it touches a table of the same name.
inline const QStringList &LogColumns()
{
    static const QStringList columns{QStringLiteral("id"),       QStringLiteral("msgtype"),
                                     QStringLiteral("device"),   QStringLiteral("msgdescription"),
                                     QStringLiteral("happen_t"), QStringLiteral("console")};
    return columns;
}

// The console name of rows stored before consoles had names.
inline constexpr int kConsoleNameMax = 64;

} // namespace rw
