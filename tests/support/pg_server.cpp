/*
 * Runs a private PostgreSQL server for tests through the pg-private script, keyed by a temporary
 * folder that also serves as the server's host. start() hands the script a random password through
 * an owner-only file, and settings() describes a connection to the server. admin() opens a one-off
 * connection to the postgres database to create or drop per-test databases. shared() starts one
 * server per process on first use and keeps it until exit, when the destructor removes it with
 * std::system.
 */
#include "pg_server.h"

#include "storage/profile_file.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdlib>

namespace rwtest {

QString PgPrivateScript()
{
    return QStringLiteral(RW_TEST_SOURCE_DIR "/scripts/pg-private");
}

// QTemporaryDir replaces XXXXXX with random characters; isValid() is false when the folder could
// not be made.
PgServer::PgServer() : m_dir(QDir::tempPath() + QStringLiteral("/rw-pg-XXXXXX"))
{
    // A random 64-bit number written in base 36 after pw-.
    m_password = QStringLiteral("pw-%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
}

PgServer::~PgServer()
{
    // Also runs at exit for the shared server, when Qt may be gone: no QProcess.
    const QByteArray command = "'" + PgPrivateScript().toUtf8() + "' remove '" + m_dir.path().toUtf8() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int rc = std::system(command.constData());
}

bool PgServer::script(const QStringList &args, QString *output) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(PgPrivateScript(), args);
    // A script still running after two minutes is killed, and output then says so instead of
    // carrying the script's text.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        *output = QStringLiteral("pg-private did not finish");
        return false;
    }
    *output = QString::fromUtf8(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PgServer::start(QString *error)
{
    QString out;
    if (!m_dir.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary folder");
        return false;
    }
    // The password reaches the script in a file of this process's own, never
    // on a command line, where ps shows it.
    QTemporaryDir secrets;
    // secrets and the file are deleted when start() returns, after the script has finished.
    QFile file(secrets.filePath(QStringLiteral("password")));
    if (!secrets.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(m_password.toUtf8() + '\n') < 0 ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        if (error)
            *error = QStringLiteral("cannot write the password file");
        return false;
    }
    file.close();
    const bool ok = script(
        {QStringLiteral("start"), m_dir.path(), QStringLiteral("--password-file"), file.fileName()}, &out);
    if (!ok && error)
        *error = out;
    return ok;
}

void PgServer::stop()
{
    QString ignored;
    script({QStringLiteral("stop"), m_dir.path()}, &ignored);
}

bool PgServer::running() const
{
    QString ignored;
    return script({QStringLiteral("status"), m_dir.path()}, &ignored);
}

rw::DatabaseSettings PgServer::settings(const QString &database) const
{
    rw::DatabaseSettings s;
    s.driver = rw::kPostgresDriver;
    // A host that is a folder path makes the PostgreSQL client connect through a Unix socket in
    // that folder.
    s.host = m_dir.path();
    s.name = database;
    s.user = QStringLiteral("ringwatch");
    s.password = m_password;
    return s;
}

namespace {

// Runs one statement on the server's maintenance database.
bool admin(const PgServer &server, const QString &sql, QString *error)
{
    static QAtomicInt counter;
    // Each call gets its own connection name because Qt registers connections globally by name;
    // the inner block drops db before removeDatabase(), which Qt requires.
    const QString name = QStringLiteral("rwtest_pg_admin_%1").arg(counter.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const rw::DatabaseSettings s = server.settings(QStringLiteral("postgres"));
        db.setHostName(s.host);
        db.setDatabaseName(s.name);
        db.setUserName(s.user);
        db.setPassword(s.password);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && error)
                *error = q.lastError().text();
        } else if (error) {
            *error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

QString PgServer::createDatabase(QString *error)
{
    static QAtomicInt counter;
    // For pid 4242, the first call gives t4242_0, made of letters, digits and an underscore, so it
    // needs no quoting in the SQL.
    const QString name = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
    if (!admin(*this, QStringLiteral("create database %1").arg(name), error))
        return {};
    return name;
}

void PgServer::dropDatabase(const QString &name)
{
    // if exists lets a missing name pass, with (force) ends other sessions on it first, and any
    // error is ignored.
    admin(*this, QStringLiteral("drop database if exists %1 with (force)").arg(name), nullptr);
}

void PgServer::useIn(const rw::AppHome &home, const rw::DatabaseSettings &s, const QString &consoleName)
{
    const QString db = QStringLiteral("Database");
    // The port is written as its decimal text; the Console section is touched only when a name is
    // given.
    QList<rw::ProfileEdit> entries{
        {db, QStringLiteral("Driver"), s.driver},   {db, QStringLiteral("Host"), s.host},
        {db, QStringLiteral("Port"), QString::number(s.port)}, {db, QStringLiteral("Name"), s.name},
        {db, QStringLiteral("User"), s.user},       {db, QStringLiteral("Password"), s.password}};
    if (!consoleName.isEmpty())
        entries.push_back({QStringLiteral("Console"), QStringLiteral("Name"), consoleName});
    rw::ProfileFile(home.settingsFile(), rw::ProfileFile::Privacy::Secret).apply(entries);
}

PgServer *PgServer::shared(QString *reason)
{
    // Initialized once: a failed start is kept as a null server, and problem keeps its reason for
    // every later call.
    static QString problem;
    static std::unique_ptr<PgServer> server = [] {
        auto s = std::make_unique<PgServer>();
        if (!s->start(&problem))
            s.reset();
        return s;
    }();
    if (!server && reason)
        *reason = QStringLiteral("no private PostgreSQL server: ") + problem;
    return server.get();
}

} // namespace rwtest
