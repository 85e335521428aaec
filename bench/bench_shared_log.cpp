// The alarm log shared by several consoles, on a private PostgreSQL server
// (scripts/pg-private: unix socket, default settings, fsync on) next to the
// SQLite file, in one run:
//  1. WATCHERS consoles, each with its own connection, save ROWS_EACH rows
//     at the same moment (one transaction each, as `monitor --save` does):
//     total time, rows per second, rows lost or stored twice;
//  2. the table filled to TABLE_ROWS rows over 100 days and one day queried
//     through the console's query (best of 5) with the server's plan.
// A plain program: make bench.
//
//   bench_shared_log [WATCHERS] [ROWS_EACH] [TABLE_ROWS]   (defaults: 10 10000 1000000)

#include "alarms/alarm_log.h"
#include "alarms/alarm_store.h"
#include "common/silent_messages.h"
#include "pg_server.h"
#include "storage/untDM.h"
#include "temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

using namespace rw;

namespace {

// Measures the alarm log on PostgreSQL when the private server starts, then on SQLite in a new
// temporary home. SaveAtOnce gives each watcher thread its own TfrmDM and AlarmStore, builds its
// rows and opens its connection, then parks all threads on one condition variable so the timed
// inserts start together; afterwards it reads every row back to count lost and doubled rows, and
// deletes every row of msgInfo. FillAndQuery starts from that empty table, imports rows over 100
// days, times one day's query and prints the plan for the same statement.
void SaveAtOnce(const AppHome &home, const DatabaseSettings &settings, int watchers, int rowsEach)
{
    std::mutex mutex;
    std::condition_variable go;
    // started is read and written only under mutex, which the wait predicate relies on.
    bool started = false;
    std::atomic<int> ready{0};
    // Each thread writes only its own slot, so these vectors need no lock.
    std::vector<qint64> doneAt(size_t(watchers), 0);
    std::vector<QString> failures(static_cast<size_t>(watchers));
    QElapsedTimer clock;
    std::vector<std::thread> threads;
    for (int w = 0; w < watchers; ++w)
        threads.emplace_back([&, w] {
            SilentMessages messages;
            TfrmDM dm(home, messages, settings);
            AlarmStore store(dm, QStringLiteral("watcher %1").arg(w));
            QVector<TAlarmMessage> rows;
            rows.reserve(rowsEach);
            for (int i = 0; i < rowsEach; ++i)
                rows.push_back({quint64(i), QDateTime(QDate(2026, 12, 13), QTime(10, 0)), AlarmType::Port,
                                AlarmTimeForm::Console, QStringLiteral("普通端口消息"),
                                QStringLiteral("10.%1.%2.%3").arg(w).arg(i / 250 % 250).arg(i % 250 + 1),
                                QStringLiteral("row %1").arg(i)});
            try {
                // Opening before the barrier keeps connection setup out of the timing; a failure
                // is recorded, and the insert still runs and may record a later failure over it.
                dm.ensureOpen();
            } catch (const Error &e) {
                failures[size_t(w)] = e.message();
            }
            {
                std::unique_lock lock(mutex);
                ++ready;
                // ready is raised under the mutex and wait releases it atomically, so once main
                // holds the mutex every counted thread is waiting.
                go.wait(lock, [&] { return started; });
            }
            try {
                store.insert(rows);
            } catch (const Error &e) {
                failures[size_t(w)] = e.message();
            }
            doneAt[size_t(w)] = clock.nsecsElapsed();
        });
    while (ready.load() < watchers)
        std::this_thread::yield();
    {
        std::lock_guard lock(mutex);
        // The clock starts under the lock just before release, so zero is the moment the watchers
        // may proceed.
        clock.start();
        started = true;
    }
    go.notify_all();
    for (std::thread &t : threads)
        t.join();
    // The batch time is the latest finish, so the slowest watcher sets the rate.
    const qint64 last = *std::max_element(doneAt.begin(), doneAt.end());
    for (int w = 0; w < watchers; ++w)
        if (!failures[size_t(w)].isEmpty())
            std::printf("  watcher %d failed: %s\n", w, qPrintable(failures[size_t(w)]));

    SilentMessages messages;
    TfrmDM dm(home, messages, settings);
    AlarmStore store(dm);
    const std::vector<StoredAlarm> stored = store.query({});
    std::set<QString> distinct;
    // Each watcher's descriptions are unique per console, so the distinct count should be watchers
    // × rowsEach; e.g. 10 × 10000 stored once each gives lost 0 and stored twice 0.
    for (const StoredAlarm &a : stored)
        distinct.insert(a.Console + QLatin1Char('/') + a.MsgDescription);
    const qint64 expected = qint64(watchers) * rowsEach;
    std::printf("  %d watchers x %d rows at once: %.3f s, %.0f rows/s; stored %zu, lost %lld, stored twice %lld\n",
                watchers, rowsEach, last / 1e9, expected / (last / 1e9), stored.size(),
                static_cast<long long>(expected - qint64(distinct.size())),
                static_cast<long long>(qint64(stored.size()) - qint64(distinct.size())));
    // Empty again for the fill.
    QSqlQuery q(dm.database());
    // Leaves the table empty for FillAndQuery.
    q.exec(QStringLiteral("delete from msgInfo"));
}

void FillAndQuery(const AppHome &home, const DatabaseSettings &settings, int tableRows)
{
    SilentMessages messages;
    TfrmDM dm(home, messages, settings);
    AlarmStore store(dm, QStringLiteral("bench"));
    const int days = 100;
    // Integer division, so 1000050 rows give 10000 per day and 1000000 rows in all; the printed
    // total is perDay × days.
    const int perDay = tableRows / days;
    QElapsedTimer clock;
    clock.start();
    static const QString types[] = {QStringLiteral("普通端口消息"), QStringLiteral("环路端口消息"),
                                    QStringLiteral("电源消息"), QStringLiteral("IO告警")};
    std::vector<StoredAlarm> batch;
    const QDate first(2026, 9, 1);
    for (int d = 0; d < days; ++d) {
        batch.clear();
        const QString day = first.addDays(d).toString(QStringLiteral("yyyy-MM-dd"));
        for (int i = 0; i < perDay; ++i) {
            // Spreads the rows evenly over the day: with 10000 per day, i = 5000 gives s = 43200,
            // printed as 12:00:00.
            const int s = int(qint64(i) * 86400 / perDay);
            batch.push_back({0, types[i % 4], QStringLiteral("10.2.%1.%2").arg(i / 250 % 250).arg(i % 250 + 1),
                             QStringLiteral("端口%1掉线").arg(i % 10 + 1),
                             day + QStringLiteral(" %1:%2:%3")
                                       .arg(s / 3600, 2, 10, QLatin1Char('0'))
                                       .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                                       .arg(s % 60, 2, 10, QLatin1Char('0')),
                             QStringLiteral("watcher %1").arg(i % 10)});
        }
        // One import call per day's batch.
        store.import(batch);
    }
    std::printf("  fill: %d rows over %d days in %.1f s\n", perDay * days, days, clock.elapsed() / 1000.0);
    // Refreshes PostgreSQL's planner statistics after the fill, so the printed plan reflects the
    // full table.
    if (dm.driver().name() == kPostgresDriver) {
        QSqlQuery analyze(dm.database());
        analyze.exec(QStringLiteral("analyze msgInfo"));
    }

    const std::optional<AlarmFilter> oneDay =
        QueryRange(QDate(2026, 10, 15), QStringLiteral("00:00:00"), QDate(2026, 10, 15), QStringLiteral("23:59:59"));
    size_t rows = 0;
    qint64 best = -1;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        rows = store.query(*oneDay).size();
        const qint64 us = t.nsecsElapsed() / 1000;
        // Keeps the smallest time of the five runs; rows comes from the last run.
        best = best < 0 ? us : std::min(best, us);
    }
    std::printf("  query one day of %d rows: %zu rows, best of 5 %.1f ms\n", perDay * days, rows, best / 1000.0);
    QVariantList values;
    const bool postgres = dm.driver().name() == kPostgresDriver;
    QString sql = store.statement(*oneDay, &values);
    // A server explains no statement with parameters: the bench's own fixed
    // values go in as literals.
    for (const QVariant &v : values)
        sql.replace(sql.indexOf(QLatin1Char('?')), 1, QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
    QSqlQuery plan(dm.database());
    // PostgreSQL's explain returns one text column; SQLite's explain query plan returns rows whose
    // fourth column holds the detail text.
    plan.exec((postgres ? QStringLiteral("explain ") : QStringLiteral("explain query plan ")) + sql);
    while (plan.next())
        std::printf("    plan: %s\n", qPrintable(plan.value(postgres ? 0 : 3).toString()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int watchers = argc > 1 ? std::atoi(argv[1]) : 10;
    const int rowsEach = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int tableRows = argc > 3 ? std::atoi(argv[3]) : 1000000;

    // If the server does not start, the PostgreSQL part is skipped with its reason and SQLite
    // still runs.
    rwtest::PgServer server;
    QString error;
    if (!server.start(&error)) {
        std::printf("PostgreSQL: not run (%s)\n", qPrintable(error));
    } else {
        rwtest::TempHome home;
        const DatabaseSettings settings = server.settings(QStringLiteral("ringwatch"));
        {
            SilentMessages messages;
            TfrmDM dm(home.home(), messages, settings);
            // The schema is created once, before the timed parts.
            dm.CreateSchema();
        }
        std::printf("PostgreSQL (private server, %s)\n", qPrintable(server.socketDir()));
        SaveAtOnce(home.home(), settings, watchers, rowsEach);
        FillAndQuery(home.home(), settings, tableRows);
    }

    // A separate temporary home, so the SQLite file starts new.
    rwtest::TempHome home;
    std::printf("SQLite (%s)\n", qPrintable(home.home().databaseFile()));
    SaveAtOnce(home.home(), DatabaseSettings{}, watchers, rowsEach);
    FillAndQuery(home.home(), DatabaseSettings{}, tableRows);
    std::printf("  file %.1f MiB\n", QFileInfo(home.home().databaseFile()).size() / 1048576.0);
    // Returns 0 even when a watcher failed or rows were lost; those appear only in the output.
    return 0;
}
