// The alarm log on one database file, in one run:
//  1. saving 100 000 rows of the alarm list into msgInfo as the window and
//     the watcher do (the save service: one transaction on the saver's
//     thread), with a 1 ms timer measuring how long the caller's thread
//     could not answer;
//  2. filling the table to 1 000 000 rows (100 days) and querying one day
//     through the console's query and through the sqlite3 shell running the
//     same statement with the same values;
//  3. exporting 65 000 and 200 000 rows to .xls and .xlsx.
// A plain program: make bench.
//
//   bench_alarm_log [ROWS_TO_SAVE] [TABLE_ROWS]   (defaults: 100000 1000000)

#include "alarms/alarm_export.h"
#include "alarms/alarm_log.h"
#include "alarms/alarm_save_service.h"
#include "alarms/alarm_store.h"
#include "bench_memory.h"
#include "common/silent_messages.h"
#include "i18n/message_catalog.h"
#include "storage/error_log.h"
#include "storage/untDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace rw;

namespace {

QString TypeOf(int i)
{
    static const QString types[] = {QStringLiteral("普通端口消息"), QStringLiteral("环路端口消息"),
                                    QStringLiteral("电源消息"), QStringLiteral("IO告警")};
    return types[i % 4];
}

// The statement with its values as ?N parameters for the shell.
QString ShellScript(const AlarmStore &store, const AlarmFilter &filter)
{
    QVariantList values;
    QString sql = store.statement(filter, &values);
    QString script = QStringLiteral(".timer on\n");
    int n = 0;
    qsizetype from = 0;
    for (const QVariant &v : values) {
        ++n;
        const qsizetype at = sql.indexOf(QLatin1Char('?'), from);
        const QString numbered = QStringLiteral("?%1").arg(n);
        sql.replace(at, 1, numbered);
        from = at + numbered.size();
        QString text = v.toString();
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        script += QStringLiteral(".parameter set ?%1 \"'%2'\"\n").arg(n).arg(text);
    }
    return script + sql + QStringLiteral(";\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // std::atoi yields 0 for a non-numeric argument, so a mistyped count runs the step with zero
    // rows rather than failing.
    const int toSave = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int tableRows = argc > 2 ? std::atoi(argv[2]) : 1000000;

    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("sys"));
    // The database is copied into a temporary home so the fill and exports never touch the file
    // under RW_BENCH_APP_HOME. The copy keeps the source's permissions, so owner read/write is set
    // explicitly to let the store write to it.
    QFile::copy(QStringLiteral(RW_BENCH_APP_HOME "/sys/TWdata.adt"), home.filePath(QStringLiteral("sys/TWdata.adt")));
    QFile(home.filePath(QStringLiteral("sys/TWdata.adt"))).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    SilentMessages messages;
    TfrmDM dm(AppHome(home.path()), messages);
    if (!dm.ConnectDatabase()) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    AlarmStore store(dm, QStringLiteral("bench"));
    // Both the save in step 1 and the fill in step 2 write to this table, so it has to exist
    // before either starts.
    store.prepareTable();
    std::printf("database %s\n", qPrintable(home.filePath(QStringLiteral("sys/TWdata.adt"))));

    // 1. The save, as the window runs it.
    {
        ErrorLog errorLog{AppHome(home.path())};
        MessageCatalog catalog;
        SystemClock systemClock;
        AlarmList list;
        for (int i = 0; i < toSave; ++i)
            list.AddAlarm(AlarmType::Port, TypeOf(i),
                          QStringLiteral("10.1.%1.%2").arg(i / 250 % 250).arg(i % 250 + 1),
                          QStringLiteral("端口%1掉线").arg(i % 10 + 1),
                          QDateTime(QDate(2026, 12, 13), QTime(0, 0)).addSecs(i % 86400));
        QElapsedTimer clock;
        // lastBeat stays -1 until the first tick, so the gap from the start to that tick is never
        // counted as a stall.
        qint64 lastBeat = -1, longest = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        // Each timeout records the gap since the previous tick. A gap well above 1 ms means the
        // thread running done.exec() could not process events for that long.
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (lastBeat >= 0)
                longest = std::max(longest, now - lastBeat);
            lastBeat = now;
        });
        AlarmSaveService::Options options;
        options.source = {AppHome(home.path()), DatabaseSettings{}, QStringLiteral("bench")};
        AlarmSaveService saves(list, catalog, systemClock, errorLog, options);
        int saved = 0;
        QEventLoop done;
        QObject::connect(&saves, &AlarmSaveService::saveFinished, [&](const AlarmSaveResult &r) {
            saved = r.rows;
            done.quit();
        });
        // RSS is sampled only when a progress signal arrives, so a peak between two signals is not
        // seen.
        const long rss0 = CurrentRssKiB();
        long rssPeak = rss0;
        QObject::connect(&saves, &AlarmSaveService::progress,
                         [&](AlarmSaveKind, int, int) { rssPeak = std::max(rssPeak, CurrentRssKiB()); });
        heartbeat.start(1);
        clock.start();
        saves.request(AlarmSaveKind::Manual, AlarmSaveTarget{});
        // Heartbeat and progress only fire while this loop runs. It returns when saveFinished
        // quits it.
        done.exec();
        const qint64 took = clock.elapsed();
        heartbeat.stop();
        // std::max(1, saved) avoids dividing by zero when the save reports no rows.
        std::printf("save: %d rows in %.3f s (%.1f us/row), longest event-loop stall %lld ms, RSS +%ld KiB\n", saved,
                    took / 1000.0, took * 1000.0 / std::max(1, saved), static_cast<long long>(longest),
                    rssPeak - rss0);
    }

    // 2. Fill to the table size: 100 days, the rows of a day spread over it.
    const int days = 100;
    {
        QElapsedTimer clock;
        clock.start();
        // Integer division drops the remainder. For example, 1 050 000 rows gives 10 500 per day,
        // and only perDay * days rows are written and printed.
        const int perDay = tableRows / days;
        std::vector<StoredAlarm> batch;
        batch.reserve(size_t(perDay));
        const QDate first(2026, 9, 1);
        for (int d = 0; d < days; ++d) {
            batch.clear();
            const QString day = first.addDays(d).toString(QStringLiteral("yyyy-MM-dd"));
            for (int i = 0; i < perDay; ++i) {
                // Spreads the day's rows evenly over 86 400 seconds. With perDay 10 000, i = 5 000
                // gives s = 43 200, which is 12:00:00. The qint64 product keeps i * 86400 from
                // overflowing int once perDay exceeds about 24 800.
                const int s = int(qint64(i) * 86400 / perDay);
                batch.push_back({0, TypeOf(i), QStringLiteral("10.2.%1.%2").arg(i / 250 % 250).arg(i % 250 + 1),
                                 QStringLiteral("端口%1掉线").arg(i % 10 + 1),
                                 day + QStringLiteral(" %1:%2:%3")
                                           .arg(s / 3600, 2, 10, QLatin1Char('0'))
                                           .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                                           .arg(s % 60, 2, 10, QLatin1Char('0'))});
            }
            // Each day's batch goes to the store in its own import call.
            store.import(batch);
        }
        std::printf("fill: %d rows over %d days in %.1f s; file %.1f MiB\n", perDay * days, days,
                    clock.elapsed() / 1000.0,
                    QFileInfo(home.filePath(QStringLiteral("sys/TWdata.adt"))).size() / 1048576.0);
    }
    // This selects the 46th day of the fill, starting 2026-09-01, so it should match about perDay
    // rows.
    const std::optional<AlarmFilter> oneDay =
        QueryRange(QDate(2026, 10, 15), QStringLiteral("00:00:00"), QDate(2026, 10, 15), QStringLiteral("23:59:59"));
    {
        size_t rows = 0;
        qint64 best = -1;
        // Five runs are made and the fastest in microseconds is kept, so the first, cold run does
        // not decide the figure.
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer clock;
            clock.start();
            rows = store.query(*oneDay).size();
            const qint64 us = clock.nsecsElapsed() / 1000;
            best = best < 0 ? us : std::min(best, us);
        }
        std::printf("query one day (console): %zu rows, best of 5 %.1f ms\n", rows, best / 1000.0);

        QProcess shell;
        // All five scripts go to one sqlite3 process through stdin, and closing the write channel
        // lets it finish. A missing sqlite3, a run past 120 s or a nonzero exit prints "not run"
        // with its stderr.
        shell.start(QStringLiteral("sqlite3"), {home.filePath(QStringLiteral("sys/TWdata.adt"))});
        QString script;
        for (int run = 0; run < 5; ++run)
            script += ShellScript(store, *oneDay);
        shell.write(script.toUtf8());
        shell.closeWriteChannel();
        if (!shell.waitForFinished(120000) || shell.exitCode() != 0) {
            std::printf("query one day (sqlite3 shell): not run (%s)\n",
                        qPrintable(QString::fromUtf8(shell.readAllStandardError())));
        } else {
            const QString out = QString::fromUtf8(shell.readAllStandardOutput());
            double bestShell = -1;
            // ".timer on" makes the shell print a "Run Time: real" line after each statement. The
            // smallest of these is taken, and it stays -1 if none appear.
            const QRegularExpression timer(QStringLiteral("Run Time: real ([0-9.]+)"));
            for (auto it = timer.globalMatch(out); it.hasNext();) {
                const double s = it.next().captured(1).toDouble();
                bestShell = bestShell < 0 ? s : std::min(bestShell, s);
            }
            // The line count covers every line of output, timer lines included, divided by the
            // five runs.
            std::printf("query one day (sqlite3 shell, same statement): %lld lines, best of 5 %.1f ms\n",
                        static_cast<long long>(out.count(QLatin1Char('\n')) / 5), bestShell * 1000.0);
        }
        QSqlQuery plan(dm.database());
        QVariantList values;
        // The console's own statement is prefixed with "explain query plan" and its values are
        // bound by position. Column 3 of each result row is SQLite's detail text, which shows
        // whether an index is used.
        plan.prepare(QStringLiteral("explain query plan ") + store.statement(*oneDay, &values));
        for (int i = 0; i < values.size(); ++i)
            plan.bindValue(i, values.at(i));
        plan.exec();
        while (plan.next())
            std::printf("  plan: %s\n", qPrintable(plan.value(3).toString()));
    }

    // 3. Exports.
    for (int n : {65000, 200000}) {
        // The rows are reloaded for each size. The other fields of the filter are left empty, and
        // only the start time of the first filled day is given.
        const std::vector<StoredAlarm> rows = store.query({QStringLiteral("2026-09-01 00:00:00"), {}, {}, {}});
        // The loop stops if the table holds fewer rows than n, so with a small TABLE_ROWS the 200
        // 000-row export and any larger size are skipped.
        if (int(rows.size()) < n)
            break;
        ExportTable table;
        table.titles = QStringList{QStringLiteral("消息类型"), QStringLiteral("关联设备"), QStringLiteral("消息描述"),
                                   QStringLiteral("发生时间")};
        table.rows = n;
        // The cell callback reads row r from the loaded vector. Columns 0 to 3 follow the order of
        // the titles, and any other column falls through to the time.
        table.cell = [&rows](int r, int c) {
            const StoredAlarm &a = rows[size_t(r)];
            return c == 0 ? a.MsgType : c == 1 ? a.Device : c == 2 ? a.MsgDescription : a.Happen_T;
        };
        for (const char *ext : {"xls", "xlsx"}) {
            const QString path = home.filePath(QStringLiteral("export_%1.%2").arg(n).arg(QLatin1String(ext)));
            const long rss0 = CurrentRssKiB();
            QElapsedTimer clock;
            clock.start();
            // A failure in WriteExcel is printed, and the loop goes on to the next format.
            try {
                WriteExcel(path, table);
            } catch (const Error &e) {
                std::printf("export %d rows .%s: failed: %s\n", n, ext, qPrintable(e.message()));
                continue;
            }
            std::printf("export %d rows .%s: %.3f s, %.1f MiB file, RSS now +%ld KiB\n", n, ext,
                        clock.elapsed() / 1000.0, QFileInfo(path).size() / 1048576.0, CurrentRssKiB() - rss0);
        }
    }
    return 0;
}
