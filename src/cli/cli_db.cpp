/*
 * Runs db init or db check with a data module built from the home's [Database] settings. init
 * creates the schema without calling Connect. check connects and prints the driver, server,
 * location and row count. A non-empty reason from Connect, or any Error, gives exit 2.
 */
#include "cli/cli_db.h"

#include "cli/cli_session.h"
#include "common/errors.h"
#include "common/terminal_text.h"
#include "storage/settings.h"
#include "storage/untDM.h"

#include <cstdio>

namespace rw::cli {

namespace {

// The server's texts (its errors, its version) are quoted as they come:
// no control character of theirs reaches the terminal.
QByteArray safe(const QString &text)
{
    return TerminalSafe(text).toUtf8();
}

void fail(const QString &text)
{
    std::fprintf(stderr, "ringwatch-cli: %s\n", safe(text).constData());
}

} // namespace

int RunDb(Session &session)
{
    const AppHome home(session.options.home);
    const DatabaseSettings database = Settings(home, &session.clock).ReadDatabase();
    TfrmDM dm(home, session.messages, database, &session.clock);
    try {
        if (session.options.dbAction == QLatin1String("init")) {
            dm.CreateSchema();
            // where() names the database the driver works on; like the server's texts, it is
            // printed through TerminalSafe.
            std::printf("%s: the alarm log and the language table are ready\n",
                        safe(dm.driver().where()).constData());
            return 0;
        }
        // Connect reports failure as a non-empty reason rather than throwing; an empty one means
        // connected.
        const QString reason = dm.Connect();
        if (!reason.isEmpty()) {
            fail(reason);
            return 2;
        }
        const StoreSummary s = dm.Summary();
        std::printf("driver: %s\nserver: %s\ndatabase: %s\nrows: %lld\n", safe(s.driver).constData(),
                    safe(s.server).constData(), safe(dm.driver().where()).constData(),
                    static_cast<long long>(s.rows));
        return 0;
    } catch (const Error &e) {
        fail(e.message());
        return 2;
    }
}

} // namespace rw::cli
