#include "cli/cli_monitor.h"

#include "alarms/alarm_log.h"
#include "alarms/alarm_store.h"
#include "common/terminal_bell.h"
#include "common/errors.h"
#include "cli/cli_session.h"
#include "common/terminal_text.h"
#include "console/diagram_build.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace rw::cli {

namespace {

#ifdef Q_OS_UNIX
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}
#endif

// The process's resident set (VmRSS), 0 where it cannot be read.
long CurrentRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

void printLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout); // a pipe reader sees each event as it happens
}

QByteArray tabbed(const QStringList &fields)
{
    QStringList safe;
    for (const QString &f : fields)
        safe << TerminalSafe(f);
    return safe.join(QLatin1Char('\t')).toUtf8();
}

} // namespace

int RunMonitor(Session &session)
{
    CoreSession &core = session.Core();
    const bool json = session.options.json;
    BuildTopologyHeadless(core.builder);
    // The losses ring the terminal's bell where a person watches.
    TerminalBell bell;
#ifdef Q_OS_UNIX
    if (::isatty(STDERR_FILENO))
        core.monitor.setBeep(&bell);
#endif
    // What the search raised goes with the messages; watching starts now.
    std::fputs(session.AlarmLines().toUtf8().constData(), stderr);

    core.alarms.setAfterAdd([&core, json] {
        const TAlarmMessage &row = core.alarms.rows().last();
        if (json)
            printLine("{\"kind\": \"alarm\", \"MsgType\": " + JsonString(row.MsgType) +
                      ", \"Device\": " + JsonString(row.Device) + ", \"MsgDescription\": " +
                      JsonString(row.MsgDescription) + ", \"Happen_T\": " + JsonString(core.alarms.timeText(row)) + "}");
        else
            printLine(tabbed({QStringLiteral("alarm"), row.MsgType, row.Device, row.MsgDescription, core.alarms.timeText(row)}));
    });
    QObject::connect(&core.monitor, &LinkMonitor::lineRemoved,
                     [json](const QString &key, const QString &maca, const QString &porta, const QString &macb,
                            const QString &portb) {
                         if (json)
                             printLine("{\"kind\": \"lineRemoved\", \"key\": " + JsonString(key) +
                                       ", \"maca\": " + JsonString(maca) + ", \"porta\": " + JsonString(porta) +
                                       ", \"macb\": " + JsonString(macb) + ", \"portb\": " + JsonString(portb) +
                                       "}");
                         else
                             printLine(tabbed({QStringLiteral("lineRemoved"), key, maca, porta, macb, portb}));
                     });

    // --save: the rows go into the alarm log, one transaction per interval
    // and a last one at the end; a failed save keeps them for the next.
    std::unique_ptr<AlarmStore> store;
    QTimer saveTimer;
    // A log that stays away (a server restarting) is said once when it goes
    // and once when it is back, not on every interval.
    LogAvailability availability;
    const auto saveNow = [&] {
        try {
            const int n = SaveListToDatabase(core.alarms, *store);
            if (availability.succeeded())
                std::fprintf(stderr, "ringwatch-cli: the alarm log is back online\n");
            if (n > 0)
                std::fprintf(stderr, "ringwatch-cli: %d rows saved to the alarm log\n", n);
        } catch (const Error &e) {
            if (availability.failed(e.message())) {
                const QString text = QStringLiteral("alarm log offline (%1); the rows are kept and saved when it is "
                                                    "back")
                                         .arg(e.message());
                std::fprintf(stderr, "ringwatch-cli: %s\n", TerminalSafe(text).toUtf8().constData());
                session.Core().errorLog.LogError(text);
            }
        }
        std::fflush(stderr);
    };
    if (session.options.save) {
        if (!session.dataModule) {
            std::fprintf(stderr, "ringwatch-cli: --save needs the alarm database of %s\n",
                         TerminalSafe(session.options.home).toUtf8().constData());
            core.alarms.setAfterAdd({});
            return 2;
        }
        store = std::make_unique<AlarmStore>(*session.dataModule, core.console.consoleName);
        try {
            store->prepareTable();
        } catch (const Error &e) {
            std::fprintf(stderr, "ringwatch-cli: %s\n", TerminalSafe(e.message()).toUtf8().constData());
            core.alarms.setAfterAdd({});
            return 2;
        }
        QObject::connect(&saveTimer, &QTimer::timeout, saveNow);
        saveTimer.start(session.options.saveIntervalS * 1000); // at most a day: within int
    }

    // --stats-every: one line of counters for soak runs and dashboards.
    QTimer statsTimer;
    quint64 rowsRaised = 0;
    core.alarms.setAfterAdd([&rowsRaised, printRow = core.alarms.afterAdd()] {
        ++rowsRaised;
        if (printRow)
            printRow();
    });
    QElapsedTimer watching;
    watching.start();
    const auto printStats = [&] {
        std::fprintf(stderr,
                     "stats\t{\"seconds\": %lld, \"rssKiB\": %ld, \"rowsRaised\": %llu, \"repeats\": %llu, "
                     "\"rowsLost\": %llu, \"reportsSkipped\": %llu, \"listRows\": %d, \"devices\": %d}\n",
                     static_cast<long long>(watching.elapsed() / 1000), CurrentRssKiB(),
                     static_cast<unsigned long long>(rowsRaised),
                     static_cast<unsigned long long>(core.intake.repeats()),
                     static_cast<unsigned long long>(core.intake.lostRows()),
                     static_cast<unsigned long long>(core.monitor.skipped()), core.alarms.count(),
                     core.registry.DeviceCount());
        std::fflush(stderr);
    };
    if (session.options.statsEveryS > 0) {
        QObject::connect(&statsTimer, &QTimer::timeout, printStats);
        statsTimer.start(session.options.statsEveryS * 1000);
    }

    QTimer duration;
    duration.setSingleShot(true);
    QObject::connect(&duration, &QTimer::timeout, QCoreApplication::instance(), &QCoreApplication::quit);
    if (session.options.durationS >= 0)
        duration.start(int(session.options.durationS * 1000)); // at most kMaxDurationS: within int

#ifdef Q_OS_UNIX
    // Ctrl+C and a polite kill end the watch through the event loop.
    std::unique_ptr<QSocketNotifier> signals;
    if (::pipe(g_signalPipe) == 0) {
        ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
        signals = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signals.get(), &QSocketNotifier::activated, QCoreApplication::instance(),
                         &QCoreApplication::quit);
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
    }
#endif
    // Scripts wait for this line before they change the plant.
    std::fprintf(stderr, "ringwatch-cli: watching %d devices\n", core.registry.DeviceCount());
    std::fflush(stderr);
    if (session.options.durationS != 0)
        QCoreApplication::exec();
    if (store) {
        saveTimer.stop();
        saveNow();
    }
    if (session.options.statsEveryS > 0)
        printStats();
    core.alarms.setAfterAdd({});
    core.monitor.setBeep(nullptr);
#ifdef Q_OS_UNIX
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
#endif
    if (store && availability.offline())
        std::fprintf(stderr, "ringwatch-cli: %d rows could not be saved (%s)\n", core.alarms.count(),
                     TerminalSafe(availability.reason()).toUtf8().constData());
    return store && availability.offline() ? 2 : 0;
}

} // namespace rw::cli
