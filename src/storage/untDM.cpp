/*
 * Wraps one named Qt SQL connection whose back end is picked by a StoreDriver. The constructors
 * choose the driver from the settings; an unknown name falls back to the SQLite driver and keeps
 * the reason, so every open reports it instead of connecting. open() configures, opens and, when
 * asked, checks that the two required tables are there. Connect() and ensureOpen() close the
 * connection after any failed open, so the next call tries again, and dropIfLost() does the same
 * after a statement has failed. The language lookup accepts a row's file names only after
 * LanguageFileName() has checked them.
 */
#include "storage/untDM.h"

#include <QFileInfo>
#include <QSqlError>
#include <QDir>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <atomic>

namespace rw {

namespace {

// Every instance takes its own connection name from a process-wide counter, so two TfrmDM objects
// never share or replace one Qt connection: the first gets rw_TfrmDM_1, the next rw_TfrmDM_2. The
// counter is atomic, so objects built on different threads still get different numbers.
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("rw_TfrmDM_%1").arg(++counter);
}

// Default settings, which means the SQLite driver, with only the password filled in; the
// password-only constructor builds on this.
DatabaseSettings sqliteWithPassword(QString password)
{
    DatabaseSettings s;
    s.password = std::move(password);
    return s;
}

} // namespace

TfrmDM::TfrmDM(AppHome home, MessageService &messages, QString databasePassword, const Clock *clock)
    : TfrmDM(std::move(home), messages, sqliteWithPassword(std::move(databasePassword)), clock)
{
}

TfrmDM::TfrmDM(AppHome home, MessageService &messages, const DatabaseSettings &settings, const Clock *clock)
    : m_home(std::move(home)), m_messages(messages), m_log(m_home, clock), m_connectionName(nextConnectionName())
{
    // The reason for an unknown driver name goes into m_driverProblem, and open() returns it
    // before it tries anything else.
    m_driver = MakeStoreDriver(m_home, settings, &m_driverProblem);
    if (!m_driver) // the problem is said on connecting; the SQLite file stays the fallback for the name
        m_driver = MakeStoreDriver(m_home, DatabaseSettings{});
    // If Qt has no plugin for this driver name, m_db is invalid; open() turns that into a readable
    // reason.
    m_db = QSqlDatabase::addDatabase(m_driver->name(), m_connectionName);
}

TfrmDM::~TfrmDM()
{
    // Closes, then releases this object's handle, then removes the named connection, because Qt
    // wants no handle still using a connection when it is removed.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool TfrmDM::ConnectDatabase()
{
    const QString reason = Connect();
    if (reason.isEmpty())
        return true;
    m_messages.plain(QStringLiteral("Connect to database error, ") + reason);
    return false;
}

QString TfrmDM::Connect()
{
    // Each call starts from a closed connection, so configure() sets the parameters again before
    // the open.
    if (m_db.isOpen())
        m_db.close();
    const QString reason = open(true);
    // A connection that opened but failed the table check is closed as well, so isConnected()
    // reports false and ensureOpen() will try again.
    if (!reason.isEmpty())
        m_db.close();
    return reason;
}

QString TfrmDM::open(bool checkTables)
{
    if (!m_driverProblem.isEmpty())
        return m_driverProblem;
    if (!m_db.isValid())
        return QStringLiteral("the %1 driver is not available").arg(m_driver->name());
    // configure() runs before the open; for SQLite a missing file is refused here, so opening
    // never creates it.
    const QString refused = m_driver->configure(m_db);
    if (!refused.isEmpty())
        return refused;
    if (!m_db.open()) {
        const QString text = m_db.lastError().text().trimmed();
        return QStringLiteral("%1 (%2)").arg(text.isEmpty() ? QStringLiteral("cannot connect") : text,
                                             m_driver->where());
    }
    if (!checkTables)
        return {};

    // SQLite opens anything lazily; the first read tells a database from an
    // empty or foreign file.
    QStringList tables;
    try {
        tables = m_driver->tables(m_db);
    } catch (const DatabaseError &e) {
        // A DatabaseError thrown while listing the tables becomes the returned reason, so callers
        // of open() only ever get text back.
        return e.message();
    }
    QStringList missing;
    // The match ignores case, so msginfo or MSGINFO also counts. For example, tables {msginfo}
    // gives the reason "table not found: LangFileInfo".
    for (const QString &required : {QStringLiteral("msgInfo"), QStringLiteral("LangFileInfo")})
        if (!tables.contains(required, Qt::CaseInsensitive))
            missing << required;
    if (!missing.isEmpty()) {
        QString reason = QStringLiteral("table not found: %1").arg(missing.join(QStringLiteral(", ")));
        // Only PostgreSQL connections get the hint about `db init`.
        if (m_driver->name() == kPostgresDriver)
            reason += QStringLiteral(" (run `ringwatch-cli db init` once on a new database)");
        return reason;
    }
    return {};
}

QSqlDatabase &TfrmDM::ensureOpen()
{
    // Reopens only when the connection is closed. An open connection is returned as it is, even if
    // it has stopped working; dropIfLost() is what closes such a connection, and after that this
    // call connects again.
    if (!m_db.isOpen()) {
        const QString reason = open(true);
        if (!reason.isEmpty()) {
            m_db.close();
            throw DatabaseError(reason);
        }
    }
    return m_db;
}

bool TfrmDM::dropIfLost()
{
    // Returns true when the connection is already closed, since either way the next ensureOpen()
    // reconnects. False means the connection is still there and only the statement failed.
    if (!m_db.isOpen())
        return true;
    if (!m_driver->connectionLost(m_db))
        return false;
    m_db.close();
    return true;
}

std::vector<std::pair<int, QString>> TfrmDM::Languages()
{
    // ensureOpen() throws before any query is built when no connection can be made.
    QSqlQuery query(ensureOpen());
    if (!query.exec(QStringLiteral("select LangID, LangName from LangFileInfo order by LangID")))
        throw DatabaseError(query.lastError().text());
    std::vector<std::pair<int, QString>> out;
    while (query.next())
        out.emplace_back(query.value(0).toInt(), query.value(1).toString());
    return out;
}

void TfrmDM::PrepareLog()
{
    m_driver->upgradeLog(ensureOpen());
}

void TfrmDM::CreateSchema()
{
    if (!m_db.isOpen()) {
        // open(false) skips the table check, because `db init` runs on a database that does not
        // have the tables yet. An open connection is used as it is.
        const QString reason = open(false);
        if (!reason.isEmpty()) {
            m_db.close();
            throw DatabaseError(reason);
        }
    }
    m_driver->createSchema(m_db);
}

StoreSummary TfrmDM::Summary()
{
    QSqlDatabase &db = ensureOpen();
    StoreSummary out;
    out.driver = m_driver->name();
    out.server = m_driver->serverVersion(db);
    QSqlQuery q(db);
    // On an empty table count(*) still returns one row holding 0; the !next() test covers the case
    // where no row comes back at all.
    if (!q.exec(QStringLiteral("select count(*) from msgInfo")) || !q.next())
        throw DatabaseError(q.lastError().text());
    out.rows = q.value(0).toLongLong();
    return out;
}

bool TfrmDM::isConnected() const
{
    return m_db.isOpen();
}

QString TfrmDM::GetLangFile(int langId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("select LangFile, LangTxtFile from LangFileInfo where LangID = ?"));
    query.addBindValue(langId);
    // A failed statement or a missing row returns "" and leaves the current file names as they
    // were.
    if (!query.exec()) {
        m_log.LogError(QStringLiteral("Get LangFile error: ") + query.lastError().text());
        return {};
    }
    if (!query.next())
        return {};
    const QString langFile = query.value(0).toString();
    const QString langTxtFile = query.value(1).toString();
    // The names are joined with the program's folder and the translators
    // write into the language file: a name that leads elsewhere would let a
    // database row choose which file gets written.
    std::optional<QString> accepted[2];
    const std::pair<const QString *, QLatin1String> names[] = {{&langFile, QLatin1String(".MUL")},
                                                               {&langTxtFile, QLatin1String(".txt")}};
    // Both names are checked before either is stored, so the two current names change together or
    // not at all.
    for (int i = 0; i < 2; ++i) {
        const auto &[name, extension] = names[i];
        accepted[i] = LanguageFileName(*name, extension);
        if (!accepted[i]) {
            m_log.LogError(
                QStringLiteral("Get LangFile error: refused '%1' of LangID %2, a language file must "
                               "be a relative path inside the program's folder: sys/NAME%3")
                    .arg(*name)
                    .arg(langId)
                    .arg(extension));
            return {};
        }
    }
    m_langFile = *accepted[0];
    m_langTxtFile = *accepted[1];
    return m_langFile;
}

std::optional<QString> TfrmDM::LanguageFileName(const QString &name, QLatin1String extension)
{
    // A name of only blanks counts as empty. It gives "" rather than nullopt, so GetLangFile
    // stores an empty name for that column.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QString(); // no file: nothing is read or written
    // Both separators count: the database may come from a Windows console.
    QString path = trimmed;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A ':' anywhere in the name is refused, which also covers drive letters such as C:/ whichever
    // platform is running.
    if (QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char(':')))
        return std::nullopt;
    // cleanPath first resolves "." and "..": "sys/../sys/a.MUL" becomes "sys/a.MUL" and is
    // accepted, "sys/sub/a.MUL" has three parts and is refused, and "../sys/a.MUL" stays as it is,
    // so its first part is ".." and it is refused.
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'));
    if (parts.size() != 2 || parts.at(0) != QLatin1String("sys"))
        return std::nullopt;
    const QString &file = parts.at(1);
    // The name needs at least one character before the extension: "sys/.MUL" has the file ".MUL",
    // four characters against an extension of four, and is refused. The extension is matched
    // without case, so "sys/a.mul" is accepted and keeps the case it was written in.
    if (file.size() <= extension.size() || file.startsWith(QLatin1Char('.')) ||
        !file.endsWith(extension, Qt::CaseInsensitive))
        return std::nullopt;
    // The result always uses '/', so "sys\A.MUL" is returned as "sys/A.MUL".
    return parts.join(QLatin1Char('/'));
}

bool TfrmDM::EnsureMsgInfoId()
{
    // For any driver other than SQLite nothing is rebuilt and the answer is false.
    if (m_driver->name() != kSqliteDriver)
        return false; // a server's table is made with its Id
    return EnsureSqliteLogId(ensureOpen());
}

QSqlDatabase TfrmDM::database() const
{
    return m_db;
}

} // namespace rw
