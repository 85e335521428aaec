#pragma once

#include "common/app_home.h"
#include "storage/store_driver.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace rwtest {

// A private PostgreSQL server (scripts/pg-private) in a temporary folder,
// listening on a unix socket there only; stopped and removed with the
// object. The superuser "ringwatch" needs the password.
class PgServer
{
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    // The server of this test process, started on first use and removed at
    // exit. Null, with the reason, when no PostgreSQL server is installed or
    // it does not start.
    static PgServer *shared(QString *reason = nullptr);

    bool start(QString *error = nullptr);
    void stop();
    bool running() const;

    QString socketDir() const { return m_dir.path(); }
    QString password() const { return m_password; }
    // Connection settings for one of its databases.
    rw::DatabaseSettings settings(const QString &database) const;

    // A new empty database; its name ("" with *error on failure).
    QString createDatabase(QString *error = nullptr);
    void dropDatabase(const QString &name);

    // Writes [Database] (and [Console] Name when given) into the home's
    // settings file.
    static void useIn(const rw::AppHome &home, const rw::DatabaseSettings &settings,
                      const QString &consoleName = QString());

private:
    bool script(const QStringList &args, QString *output) const;

    QTemporaryDir m_dir;
    QString m_password;
};

// The script every fixture runs.
QString PgPrivateScript();

} // namespace rwtest
