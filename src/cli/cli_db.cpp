#include "cli/cli_db.h"

#include "cli/cli_session.h"
#include "common/errors.h"
#include "storage/settings.h"
#include "storage/untDM.h"

#include <cstdio>

namespace rw::cli {

namespace {

void fail(const QString &text)
{
    std::fprintf(stderr, "ringwatch-cli: %s\n", text.toUtf8().constData());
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
            std::printf("%s: the alarm log and the language table are ready\n",
                        dm.driver().where().toUtf8().constData());
            return 0;
        }
        const QString reason = dm.Connect();
        if (!reason.isEmpty()) {
            fail(reason);
            return 2;
        }
        const StoreSummary s = dm.Summary();
        std::printf("driver: %s\nserver: %s\ndatabase: %s\nrows: %lld\n", s.driver.toUtf8().constData(),
                    s.server.toUtf8().constData(), dm.driver().where().toUtf8().constData(),
                    static_cast<long long>(s.rows));
        return 0;
    } catch (const Error &e) {
        fail(e.message());
        return 2;
    }
}

} // namespace rw::cli
