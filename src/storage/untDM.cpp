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

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("rw_TfrmDM_%1").arg(++counter);
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void execOrThrow(QSqlQuery &query, const QString &statement)
{
    if (!query.exec(statement))
        throw DatabaseError(query.lastError().text());
}

} // namespace

TfrmDM::TfrmDM(AppHome home, MessageService &messages, QString databasePassword, const Clock *clock)
    : m_home(std::move(home)), m_messages(messages), m_password(std::move(databasePassword)),
      m_log(m_home, clock), m_connectionName(nextConnectionName())
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
}

TfrmDM::~TfrmDM()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool TfrmDM::ConnectDatabase()
{
    if (m_db.isOpen())
        m_db.close();
    const QString reason = openAndCheck();
    if (reason.isEmpty())
        return true;
    m_db.close();
    m_messages.plain(QStringLiteral("Connect to database error, ") + reason);
    return false;
}

QString TfrmDM::openAndCheck()
{
    const QString path = m_home.databaseFile();
    if (!m_db.isValid())
        return QStringLiteral("the SQLite driver is not available");
    // The console only opens the shipped file: check first, then open in
    // read-write mode without the create flag so SQLite cannot make one.
    if (!QFileInfo(path).isFile())
        return QStringLiteral("Could not find file '%1'.").arg(path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    m_db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    m_db.setPassword(m_password);
    if (!m_db.open())
        return m_db.lastError().text();

    // SQLite opens anything lazily; the first read tells a database from an
    // empty or foreign file.
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("select name from sqlite_master where type = 'table'")))
        return query.lastError().text();
    QStringList tables;
    while (query.next())
        tables << query.value(0).toString();
    QStringList missing;
    for (const QString &required : {QStringLiteral("msgInfo"), QStringLiteral("LangFileInfo")})
        if (!tables.contains(required, Qt::CaseInsensitive))
            missing << required;
    if (!missing.isEmpty())
        return QStringLiteral("table not found: %1").arg(missing.join(QStringLiteral(", ")));
    return {};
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
    for (const QString &name : {langFile, langTxtFile}) {
        if (!IsPathInsideHome(name)) {
            m_log.LogError(QStringLiteral("Get LangFile error: refused '%1' of LangID %2, a language file must "
                                          "be a relative path inside the program's folder")
                               .arg(name)
                               .arg(langId));
            return {};
        }
    }
    m_langFile = langFile;
    m_langTxtFile = langTxtFile;
    return m_langFile;
}

bool TfrmDM::IsPathInsideHome(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return true; // no file: nothing is read or written
    // Both separators count: the database may come from a Windows console.
    QString path = trimmed;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('/')) ||
        (path.size() > 1 && path.at(1) == QLatin1Char(':')))
        return false;
    const QString clean = QDir::cleanPath(path);
    return clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../"));
}

bool TfrmDM::EnsureMsgInfoId()
{
    {
        QSqlQuery probe(m_db);
        if (probe.exec(QStringLiteral("select Id from msgInfo where 1>2 limit 1")))
            return false;
    }

    // SQLite cannot add a primary key column to a table, so the table is
    // rebuilt: the old columns as they are declared, with Id in front.
    if (!m_db.transaction())
        throw DatabaseError(m_db.lastError().text());
    try {
        QSqlQuery query(m_db);
        execOrThrow(query, QStringLiteral("pragma table_info(msgInfo)"));
        QStringList declarations;
        QStringList columns;
        bool hasHappenT = false;
        while (query.next()) {
            const QString plain = query.value(1).toString();
            hasHappenT = hasHappenT || plain.compare(QStringLiteral("Happen_T"), Qt::CaseInsensitive) == 0;
            const QString name = quoteIdentifier(plain);
            columns << name;
            declarations << name + QLatin1Char(' ') + query.value(2).toString();
        }
        query.finish();
        if (columns.isEmpty())
            throw DatabaseError(QStringLiteral("no such table: msgInfo"));
        const QString list = columns.join(QStringLiteral(", "));
        execOrThrow(query, QStringLiteral("drop table if exists msgInfo_rebuild"));
        execOrThrow(query,
                    QStringLiteral("create table msgInfo_rebuild (Id INTEGER PRIMARY KEY AUTOINCREMENT, %1)")
                        .arg(declarations.join(QStringLiteral(", "))));
        execOrThrow(query,
                    QStringLiteral("insert into msgInfo_rebuild (%1) select %1 from msgInfo order by rowid")
                        .arg(list));
        execOrThrow(query, QStringLiteral("drop table msgInfo"));
        execOrThrow(query, QStringLiteral("alter table msgInfo_rebuild rename to msgInfo"));
        if (hasHappenT)
            execOrThrow(query, QStringLiteral(
                                   "create index if not exists idx_msgInfo_Happen_T on msgInfo (Happen_T)"));
        query.finish();
        if (!m_db.commit())
            throw DatabaseError(m_db.lastError().text());
    } catch (...) {
        m_db.rollback();
        throw;
    }
    return true;
}

QSqlDatabase TfrmDM::database() const
{
    return m_db;
}

} // namespace rw
