/*
 * Builds the alarm log's storage back end: MakeStoreDriver picks a SQLite driver on the shipped
 * file or a PostgreSQL driver from DatabaseSettings, and the caller then uses it through the
 * StoreDriver interface. Each driver prepares a QSqlDatabase in configure, lists tables, creates
 * or upgrades the msgInfo and LangFileInfo schema, supplies a case-insensitive match condition,
 * reports the server version and detects a lost connection. Schema changes run inside
 * InTransaction and refuse an existing table of the same name that lacks the expected columns. On
 * PostgreSQL, consoles sharing one database serialise schema work with an advisory lock, and
 * PostgresConnectOptions turns the settings into libpq's option string, refusing SSL values it
 * cannot pass on.
 */
#include "storage/store_driver.h"

#include "storage/untDM.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace rw {

namespace {

QString failure(const QSqlQuery &q)
{
    // An error with empty or blank text still yields a readable message, so a DatabaseError never
    // carries an empty reason.
    const QString text = q.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

void exec(QSqlQuery &q, const QString &sql)
{
    // Turns a failed statement into a DatabaseError, so the helpers below can chain statements
    // without checking each result.
    if (!q.exec(sql))
        throw DatabaseError(failure(q));
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    // Embedded double quotes are doubled: my"log becomes "my""log", so any table or column name
    // can be used as an identifier.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString scalarText(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    // A statement that succeeds but returns no row also throws, because the caller expects a
    // value.
    if (!q.exec(sql) || !q.next())
        throw DatabaseError(failure(q));
    return q.value(0).toString();
}

template <typename Body> void InTransaction(QSqlDatabase &db, Body &&body)
{
    // A failure to begin throws before body runs, so nothing is rolled back.
    if (!db.transaction())
        throw DatabaseError(db.lastError().text());
    try {
        body();
        // A commit that fails throws inside the try, so it is rolled back like a failure in body.
        if (!db.commit())
            throw DatabaseError(db.lastError().text());
    } catch (...) {
        // Any exception, not only DatabaseError, rolls back and is rethrown unchanged to the
        // caller.
        db.rollback();
        throw;
    }
}

// The columns (lower case) a table of ours must have; a table of that name
// without them belongs to something else.
const QStringList &requiredColumns(const QString &table)
{
    static const QStringList log{QStringLiteral("msgtype"), QStringLiteral("device"),
                                 QStringLiteral("msgdescription"), QStringLiteral("happen_t")};
    static const QStringList lang{QStringLiteral("langid"), QStringLiteral("langname"), QStringLiteral("langfile"),
                                  QStringLiteral("langtxtfile")};
    // Any name other than msgInfo, compared without regard to case, gets the language table's
    // list; the callers pass only msgInfo and LangFileInfo.
    return table.compare(QLatin1String("msgInfo"), Qt::CaseInsensitive) == 0 ? log : lang;
}

void refuseForeign(const QString &table, const QStringList &columns)
{
    QSet<QString> have;
    // Names are lower-cased before comparison, so a column named HAPPEN_T satisfies happen_t.
    for (const QString &c : columns)
        have.insert(c.toLower());
    QStringList missing;
    for (const QString &c : requiredColumns(table))
        if (!have.contains(c))
            missing << c;
    // Example: an existing msgInfo with only Id and Device lacks msgtype, msgdescription and
    // happen_t, and all three are named in the error.
    if (!missing.isEmpty())
        throw DatabaseError(QStringLiteral("the database already has a table %1 that is not the alarm log's "
                                           "(no column %2); use an empty database or another schema")
                                .arg(table, missing.join(QStringLiteral(", "))));
}

// Each row holds the language id, display name, message file and text file, as text; SQLite's
// INTEGER column converts the id text, and the PostgreSQL driver converts it with toInt before
// binding.
const char *const kLanguageRows[][4] = {
    {"0", "中文", "sys/LangCHN.MUL", "sys/LangCHN.txt"},
    {"1", "English", "sys/LangENG.MUL", "sys/LangENG.txt"},
};

// --- SQLite: the shipped file sys/TWdata.adt ---

class SqliteDriver final : public StoreDriver
{
public:
    SqliteDriver(AppHome home, QString password) : m_home(std::move(home)), m_password(std::move(password)) {}

    QString name() const override { return kSqliteDriver; }
    QString where() const override { return m_home.databaseFile(); }

    QString configure(QSqlDatabase &db) const override
    {
        const QString path = m_home.databaseFile();
        // The console only opens the shipped file: check first, then open in
        // read-write mode without the create flag so SQLite cannot make one.
        if (!QFileInfo(path).isFile())
            return QStringLiteral("Could not find file '%1'.").arg(path);
        // Without QSQLITE_OPEN_URI the "?mode=rw" suffix below would not be read as an option; the
        // busy time-out makes SQLite wait up to 5000 ms for a lock held by another connection
        // before failing.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        // The path is fully percent-encoded into a file URI, so spaces or '?' in the folder name
        // cannot end the path early or be taken as URI options.
        db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
        db.setPassword(m_password);
        // An empty text means success; any other text is the reason the database cannot be used
        // and is returned without touching db.
        return {};
    }

    QStringList tables(QSqlDatabase &db) const override
    {
        QSqlQuery q(db);
        // Lists every table, including ones that belong to other software, so createSchema can
        // check them for conflicts.
        exec(q, QStringLiteral("select name from sqlite_master where type = 'table'"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    static QStringList columnsOf(QSqlDatabase &db, const QString &table, QStringList *declarations = nullptr)
    {
        QSqlQuery q(db);
        // In table_info's rows, column 1 is the column name and column 2 its declared type; a
        // missing table gives an empty list, which EnsureId treats as an error.
        exec(q, QStringLiteral("pragma table_info(%1)").arg(quoteIdentifier(table)));
        QStringList out;
        while (q.next()) {
            out << q.value(1).toString();
            if (declarations)
                *declarations << quoteIdentifier(q.value(1).toString()) + QLatin1Char(' ') + q.value(2).toString();
        }
        return out;
    }

    void upgradeLog(QSqlDatabase &db) const override
    {
        // Runs before the Console check, because a rebuild by EnsureId drops the table's indexes,
        // and the index statements below then recreate them.
        EnsureId(db);
        QStringList columns = columnsOf(db, QStringLiteral("msgInfo"));
        QSqlQuery q(db);
        if (!columns.contains(QStringLiteral("Console"), Qt::CaseInsensitive))
            exec(q, QStringLiteral("alter table msgInfo add column Console TEXT"));
        // "if not exists" makes these statements harmless when the indexes are already present, so
        // the upgrade can run at every start.
        exec(q, QStringLiteral("create index if not exists idx_msgInfo_Happen_T on msgInfo (Happen_T)"));
        exec(q, QStringLiteral("create index if not exists idx_msgInfo_Device on msgInfo (Device)"));
    }

    void createSchema(QSqlDatabase &db) const override
    {
        const QStringList present = tables(db);
        // The check runs before the transaction, so a foreign table is rejected before any table
        // is created or row inserted.
        for (const QString &table : {QStringLiteral("msgInfo"), QStringLiteral("LangFileInfo")})
            if (present.contains(table, Qt::CaseInsensitive))
                refuseForeign(table, columnsOf(db, table));
        InTransaction(db, [&] {
            QSqlQuery q(db);
            exec(q, QStringLiteral("create table if not exists msgInfo (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "MsgType TEXT, Device TEXT, MsgDescription TEXT, Happen_T TEXT, Console TEXT)"));
            exec(q, QStringLiteral("create table if not exists LangFileInfo (LangID INTEGER PRIMARY KEY, "
                                   "LangName TEXT, LangFile TEXT, LangTxtFile TEXT)"));
            // "insert or ignore" keeps rows that already exist, so running createSchema again
            // neither fails nor overwrites an edited language row.
            if (!q.prepare(QStringLiteral(
                    "insert or ignore into LangFileInfo (LangID, LangName, LangFile, LangTxtFile) values (?, ?, ?, ?)")))
                throw DatabaseError(failure(q));
            for (const auto &row : kLanguageRows) {
                for (int i = 0; i < 4; ++i)
                    q.bindValue(i, QString::fromUtf8(row[i]));
                if (!q.exec())
                    throw DatabaseError(failure(q));
            }
        });
        // Runs after the commit: on a newly created table EnsureId finds Id at once, and on a
        // table that already existed the Console column and the indexes are added here.
        upgradeLog(db);
    }

    QString containsCondition(const QString &column) const override
    {
        // Callers must bind a pattern that uses '!' as its escape character, so a literal '%', '_'
        // or '!' in a search has to be written as "!%", "!_" or "!!".
        return column + QStringLiteral(" like ? escape '!'");
    }

    QString serverVersion(QSqlDatabase &db) const override
    {
        return QStringLiteral("SQLite ") + scalarText(db, QStringLiteral("select sqlite_version()"));
    }

    // A local file cannot lose a network link, so SQLite never reports a lost connection.
    bool connectionLost(QSqlDatabase &) const override { return false; }

    // Gives msgInfo its Id column when an older file lacks it. SQLite cannot
    // add a primary key column, so the table is rebuilt in one transaction
    // with every row and column kept; rows get their Id in stored order.
    static bool EnsureId(QSqlDatabase &db)
    {
        {
            // The query selects no rows, since 1>2 is never true; it succeeds only when the Id
            // column exists, and it is scoped so it is finished before the transaction starts.
            QSqlQuery probe(db);
            if (probe.exec(QStringLiteral("select Id from msgInfo where 1>2 limit 1")))
                return false;
        }
        InTransaction(db, [&] {
            QStringList declarations;
            const QStringList plain = columnsOf(db, QStringLiteral("msgInfo"), &declarations);
            if (plain.isEmpty())
                throw DatabaseError(QStringLiteral("no such table: msgInfo"));
            QStringList columns;
            for (const QString &c : plain)
                columns << quoteIdentifier(c);
            const QString list = columns.join(QStringLiteral(", "));
            QSqlQuery query(db);
            // A leftover msgInfo_rebuild from an interrupted attempt is dropped first, so the
            // create below cannot fail on it.
            exec(query, QStringLiteral("drop table if exists msgInfo_rebuild"));
            exec(query, QStringLiteral("create table msgInfo_rebuild (Id INTEGER PRIMARY KEY AUTOINCREMENT, %1)")
                            .arg(declarations.join(QStringLiteral(", "))));
            // Copying in rowid order hands out Ids in stored order: three old rows get Ids 1, 2
            // and 3.
            exec(query, QStringLiteral("insert into msgInfo_rebuild (%1) select %1 from msgInfo order by rowid")
                            .arg(list));
            exec(query, QStringLiteral("drop table msgInfo"));
            exec(query, QStringLiteral("alter table msgInfo_rebuild rename to msgInfo"));
            // Dropping the old table also dropped its indexes; only the time index is recreated
            // here, and upgradeLog adds the Device index later.
            if (plain.contains(QStringLiteral("Happen_T"), Qt::CaseInsensitive))
                exec(query, QStringLiteral("create index if not exists idx_msgInfo_Happen_T on msgInfo (Happen_T)"));
        });
        return true;
    }

private:
    AppHome m_home;
    QString m_password;
};

// --- PostgreSQL: one log shared by a site's consoles ---

class PostgresDriver final : public StoreDriver
{
public:
    explicit PostgresDriver(DatabaseSettings s) : m_s(std::move(s)) {}

    QString name() const override { return kPostgresDriver; }
    QString where() const override
    {
        // A host starting with '/' is a socket directory, so no port is shown for it. Example:
        // host "db1", port 5432, database "alarms", user "rw" gives "postgresql db1:5432 database
        // alarms as rw".
        const QString host = m_s.host.isEmpty() ? QStringLiteral("(default socket)") : m_s.host;
        const QString port = m_s.host.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral(":%1").arg(m_s.port);
        return QStringLiteral("postgresql %1%2 database %3 as %4")
            .arg(host, port, m_s.name.isEmpty() ? QStringLiteral("(default)") : m_s.name,
                 m_s.user.isEmpty() ? QStringLiteral("(default)") : m_s.user);
    }

    QString configure(QSqlDatabase &db) const override
    {
        db.setHostName(m_s.host);
        db.setPort(m_s.port);
        db.setDatabaseName(m_s.name);
        db.setUserName(m_s.user);
        // No password set: libpq looks in PGPASSFILE (or ~/.pgpass).
        db.setPassword(m_s.password);
        QString refused;
        // An empty return means success; when the options are refused, their text is returned as
        // the failure reason and db gets no connect options.
        const QString options = PostgresConnectOptions(m_s, &refused);
        if (!refused.isEmpty())
            return refused;
        // Connect options only take effect when the connection is opened, so configure has to run
        // before db is opened.
        db.setConnectOptions(options);
        return {};
    }

    QStringList tables(QSqlDatabase &db) const override
    {
        QSqlQuery q(db);
        // information_schema gives unquoted names folded to lower case, which is why createSchema
        // compares against table.toLower().
        exec(q, QStringLiteral("select table_name from information_schema.tables "
                               "where table_schema = current_schema()"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    static QStringList columnsOf(QSqlDatabase &db, const QString &table)
    {
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("select column_name from information_schema.columns "
                                      "where table_schema = current_schema() and table_name = ?")))
            throw DatabaseError(failure(q));
        // Unquoted identifiers are stored folded to lower case, so "msgInfo" is looked up as
        // "msginfo"; the returned names are lower case, which is why callers test for "console".
        q.addBindValue(table.toLower());
        if (!q.exec())
            throw DatabaseError(failure(q));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    void upgradeLog(QSqlDatabase &db) const override
    {
        const QStringList columns = columnsOf(db, QStringLiteral("msgInfo"));
        // Unlike SQLite, a missing table is not created here; the database has to be initialised
        // separately first.
        if (columns.isEmpty())
            throw DatabaseError(QStringLiteral("the database has no alarm log yet; run `ringwatch-cli db init`"));
        if (columns.contains(QStringLiteral("console")))
            return; // up to date; consoles connecting at once need no lock for this
        InTransaction(db, [&] {
            QSqlQuery q(db);
            exec(q, QStringLiteral("select pg_advisory_xact_lock(%1)").arg(kSchemaLock));
            // Checked again under the lock: another console may have added the column while this
            // one was waiting, and adding it twice would fail.
            if (!columnsOf(db, QStringLiteral("msgInfo")).contains(QStringLiteral("console")))
                exec(q, QStringLiteral("alter table msgInfo add column Console varchar(%1)").arg(kConsoleNameMax));
        });
    }

    void createSchema(QSqlDatabase &db) const override
    {
        InTransaction(db, [&] {
            QSqlQuery q(db);
            // Two consoles initialising at once wait for each other.
            exec(q, QStringLiteral("select pg_advisory_xact_lock(%1)").arg(kSchemaLock));
            const QStringList present = tables(db);
            for (const QString &table : {QStringLiteral("msgInfo"), QStringLiteral("LangFileInfo")})
                if (present.contains(table.toLower()))
                    refuseForeign(table, columnsOf(db, table));
            // Happen_T and Device compare by character code ("C"): text order
            // is time order, and a prefix search can use the index.
            exec(q, QStringLiteral("create table if not exists msgInfo ("
                                   "Id bigint generated by default as identity primary key, "
                                   "MsgType text, Device text collate \"C\", MsgDescription text, "
                                   "Happen_T varchar(19) collate \"C\", Console varchar(%1))")
                        .arg(kConsoleNameMax));
            // "create table if not exists" leaves an older table unchanged, so a table missing
            // Console gets it here, inside the same locked transaction.
            if (!columnsOf(db, QStringLiteral("msgInfo")).contains(QStringLiteral("console")))
                exec(q, QStringLiteral("alter table msgInfo add column Console varchar(%1)").arg(kConsoleNameMax));
            exec(q, QStringLiteral("create index if not exists idx_msgInfo_Happen_T on msgInfo (Happen_T)"));
            exec(q, QStringLiteral("create index if not exists idx_msgInfo_Device on msgInfo (Device)"));
            exec(q, QStringLiteral("create table if not exists LangFileInfo (LangID integer primary key, "
                                   "LangName text, LangFile text, LangTxtFile text)"));
            // "on conflict do nothing" keeps existing language rows, so initialising again neither
            // fails nor replaces them.
            if (!q.prepare(QStringLiteral("insert into LangFileInfo (LangID, LangName, LangFile, LangTxtFile) "
                                          "values (?, ?, ?, ?) on conflict (LangID) do nothing")))
                throw DatabaseError(failure(q));
            for (const auto &row : kLanguageRows) {
                // The id is bound as an integer because the column is an integer primary key; the
                // other three values are bound as text.
                q.bindValue(0, QString::fromUtf8(row[0]).toInt());
                for (int i = 1; i < 4; ++i)
                    q.bindValue(i, QString::fromUtf8(row[i]));
                if (!q.exec())
                    throw DatabaseError(failure(q));
            }
        });
    }

    // SQLite's like ignores the case of ASCII letters; the server's ilike
    // does the same for every letter.
    QString containsCondition(const QString &column) const override
    {
        return column + QStringLiteral(" ilike ? escape '!'");
    }

    QString serverVersion(QSqlDatabase &db) const override
    {
        // show server_version returns the server's version text as one row, which scalarText
        // reads.
        return QStringLiteral("PostgreSQL ") + scalarText(db, QStringLiteral("show server_version"));
    }

    bool connectionLost(QSqlDatabase &db) const override
    {
        // A closed handle counts as lost without a round trip; otherwise a trivial query tests the
        // link, and any failure, including a time-out, counts as lost.
        if (!db.isOpen())
            return true;
        QSqlQuery q(db);
        return !q.exec(QStringLiteral("select 1"));
    }

private:
    static constexpr qint64 kSchemaLock = 0x72770001; // any number of our own, the same in every console
    DatabaseSettings m_s;
};

// A value in libpq's quotes.
QString libpqQuoted(const QString &value)
{
    QString q = value;
    // Backslashes are doubled before apostrophes are escaped, so the added escape backslashes are
    // not doubled again: C:\ca's.pem becomes 'C:\\ca\'s.pem'.
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace

QString PostgresConnectOptions(const DatabaseSettings &s, QString *refused)
{
    static const QStringList sslModes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    // Compared in lower case, so "Require" is accepted and passed on as "sslmode=require".
    const QString mode = s.sslMode.trimmed().toLower();
    // On refusal the reason goes to *refused when it is given and an empty string is returned;
    // callers must check *refused, not the result, to detect a refusal.
    const auto refuse = [refused](const QString &why) {
        if (refused)
            *refused = why;
        return QString();
    };
    if (!mode.isEmpty() && !sslModes.contains(mode))
        return refuse(QStringLiteral("[Database] SslMode '%1' is none of %2")
                          .arg(s.sslMode, sslModes.join(QStringLiteral(", "))));
    // Qt hands the options to libpq with every ';' made a blank.
    if (s.sslRootCert.contains(QLatin1Char(';')))
        return refuse(QStringLiteral("[Database] SslRootCert may not contain ';'"));
    QStringList o;
    // The timeout is raised to at least 1, so a value of 0 here cannot turn the connect time-out
    // off.
    o << QStringLiteral("connect_timeout=%1").arg(std::max(1, s.connectTimeoutS))
      << QStringLiteral("application_name=ringwatch");
    // keepalives=1 is added only when at least one keep-alive value is positive; when all three
    // are 0, no keep-alive option is sent.
    if (s.keepAliveIdleS > 0 || s.keepAliveIntervalS > 0 || s.keepAliveCount > 0) {
        o << QStringLiteral("keepalives=1");
        if (s.keepAliveIdleS > 0)
            o << QStringLiteral("keepalives_idle=%1").arg(s.keepAliveIdleS);
        if (s.keepAliveIntervalS > 0)
            o << QStringLiteral("keepalives_interval=%1").arg(s.keepAliveIntervalS);
        if (s.keepAliveCount > 0)
            o << QStringLiteral("keepalives_count=%1").arg(s.keepAliveCount);
    }
    if (s.tcpUserTimeoutS > 0)
        o << QStringLiteral("tcp_user_timeout=%1").arg(qint64(s.tcpUserTimeoutS) * 1000);
    if (!mode.isEmpty())
        o << QStringLiteral("sslmode=") + mode;
    if (!s.sslRootCert.trimmed().isEmpty())
        o << QStringLiteral("sslrootcert=") + libpqQuoted(s.sslRootCert.trimmed());
    QString server = QStringLiteral("-c client_min_messages=warning");
    if (s.statementTimeoutS > 0)
        server += QStringLiteral(" -c statement_timeout=%1").arg(qint64(s.statementTimeoutS) * 1000);
    o << QStringLiteral("options='%1'").arg(server);
    // With every optional value 0 and no SSL settings, the result is
    // connect_timeout=<n>;application_name=ringwatch;options='-c client_min_messages=warning'.
    return o.join(QLatin1Char(';'));
}

bool EnsureSqliteLogId(QSqlDatabase &db)
{
    // Exposes the SQLite rebuild outside this file; it returns true only when a rebuild ran, and
    // it throws when msgInfo is missing.
    return SqliteDriver::EnsureId(db);
}

std::unique_ptr<StoreDriver> MakeStoreDriver(const AppHome &home, const DatabaseSettings &settings, QString *reason)
{
    const QString driver = settings.driver.trimmed().toUpper();
    // A blank driver name means SQLite, so a settings file without a Driver key still gets the
    // shipped file's driver. Only the home and password are passed on, because the file's path
    // comes from the app home.
    if (driver.isEmpty() || driver == kSqliteDriver)
        return std::make_unique<SqliteDriver>(home, settings.password);
    if (driver == kPostgresDriver)
        return std::make_unique<PostgresDriver>(settings);
    // An unknown name yields nullptr, with the reason written only when the caller passed a place
    // for it; the reason quotes the name as it was configured, before trimming.
    if (reason)
        *reason = QStringLiteral("unknown database driver '%1' (QSQLITE or QPSQL)").arg(settings.driver);
    return nullptr;
}

} // namespace rw
