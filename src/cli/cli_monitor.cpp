/*
 * Runs the monitor command. After the topology is built headless, it prints each new alarm row and
 * each connector line the link monitor removes, as JSON or TAB lines on stdout, until a duration
 * timer or a signal calls stop. With --save, an AlarmSaveService writes rows to the alarm log on
 * an interval and once more at the end, and the exit code says whether rows were left unsaved.
 * Signals reach the event loop through a self-pipe read by a QSocketNotifier, and the hooks set on
 * the shared core are cleared before returning.
 */
#include "cli/cli_monitor.h"

#include "alarms/alarm_journal.h"
#include "alarms/alarm_save_service.h"
#include "alarms/alarm_store.h"
#include "cli/cli_session.h"
#include "common/errors.h"
#include "common/terminal_bell.h"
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
// The handler writes to end [1] and the notifier reads end [0]. Both stay -1 until pipe succeeds.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // The handler only writes one byte, because write is async-signal-safe and Qt calls are not.
    // Its result is ignored, since a full pipe already has a wake-up pending.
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
    // The beep is set only when stderr is a terminal; otherwise the monitor gets none.
    if (::isatty(STDERR_FILENO))
        core.monitor.setBeep(&bell);
#endif
    // What the search raised goes with the messages; watching starts now.
    std::fputs(session.AlarmLines().toUtf8().constData(), stderr);

    // This first hook prints each row. The later setAfterAdd wraps it by taking it back through
    // afterAdd(), so this one must be installed first.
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

    // --save: the rows go into the alarm log through the console's save
    // service (off this thread), every interval and once more at the end;
    // the journal keeps them meanwhile, through a kill. Without --save the
    // watch keeps no rows: each is printed and gone.
    std::unique_ptr<AlarmSaveService> saves;
    bool stopping = false;
    const auto sayResult = [&](const AlarmSaveResult &r) {
        if (r.backOnline)
            std::fprintf(stderr, "ringwatch-cli: the alarm log is back online\n");
        if (r.ok() && r.carried > 0)
            std::fprintf(stderr, "ringwatch-cli: %d rows of the previous run saved to the alarm log\n",
                         r.carried);
        if (r.ok() && r.rows > 0)
            std::fprintf(stderr, "ringwatch-cli: %d rows saved to the alarm log\n", r.rows);
        if (r.wentOffline)
            std::fprintf(
                stderr, "ringwatch-cli: %s\n",
                TerminalSafe(QStringLiteral("alarm log offline (%1); the rows are kept and saved when it "
                                            "is back")
                                 .arg(r.failure))
                    .toUtf8()
                    .constData());
        std::fflush(stderr);
    };
    if (session.options.save) {
        if (!session.dataModule) {
            std::fprintf(stderr, "ringwatch-cli: --save needs the alarm database of %s\n",
                         TerminalSafe(session.options.home).toUtf8().constData());
            // Each early return clears the print hook, as the normal end does, so the list keeps
            // no hook from this run.
            core.alarms.setAfterAdd({});
            return 2;
        }
        try {
            AlarmStore(*session.dataModule, core.console.consoleName).prepareTable();
        } catch (const Error &e) {
            std::fprintf(stderr, "ringwatch-cli: %s\n", TerminalSafe(e.message()).toUtf8().constData());
            core.alarms.setAfterAdd({});
            return 2;
        }
        AlarmSaveService::Options o;
        o.source = {core.console.home, core.settings.ReadDatabase(), core.console.consoleName};
        o.journalFile = MonitorAlarmJournal(core.console.home);
        // The journal holds as many rows as the intake may keep, plus its notice reserve.
        o.journalMaxRows = core.intake.limits().maxRows + AlarmIntake::kNoticeReserve;
        saves = std::make_unique<AlarmSaveService>(core.alarms, core.catalog, *core.console.clock,
                                                   core.errorLog, o);
        if (!saves->journal())
            std::fprintf(stderr,
                         "ringwatch-cli: no alarm journal (see %s): rows not saved yet are lost in a "
                         "crash\n",
                         TerminalSafe(core.console.home.errorLogFile()).toUtf8().constData());
        TimedSaveSettings every;
        every.active = true;
        every.toDatabase = true;
        every.intervalS = session.options.saveIntervalS;
        saves->configure(every);
        // While stopping, a finished save quits only if no other save is still running, so the
        // final save is not cut short.
        QObject::connect(saves.get(), &AlarmSaveService::saveFinished, [&](const AlarmSaveResult &r) {
            sayResult(r);
            if (stopping && !saves->busy())
                QCoreApplication::quit();
        });
        saves->start();
    }
    // The end (the duration, a signal): the last rows are saved first; a
    // second signal stops waiting for that (they stay in the journal).
    const auto stop = [&] {
        // A second stop, or any stop without --save, quits at once.
        if (stopping || !saves) {
            QCoreApplication::quit();
            return;
        }
        stopping = true;
        // If the final save cannot be requested and none is running, there is nothing to wait for.
        // Otherwise saveFinished quits once the saves are done.
        if (!saves->request(AlarmSaveKind::Final, AlarmSaveTarget{true, QString()}) && !saves->busy())
            QCoreApplication::quit();
    };
    if (!saves)
        core.alarms.clear(); // the search's rows went to standard error above

    // --stats-every: one line of counters for soak runs and dashboards.
    QTimer statsTimer;
    quint64 rowsRaised = 0;
    // The counting hook wraps the printing hook, captured by value through afterAdd(). Without
    // --save it removes the row just added by its seq, so the list does not grow during the watch.
    core.alarms.setAfterAdd([&rowsRaised, &core, keep = bool(saves), printRow = core.alarms.afterAdd()] {
        ++rowsRaised;
        if (printRow)
            printRow();
        if (!keep) {
            const quint64 seq = core.alarms.rows().last().seq;
            core.alarms.removeSeqRange(seq, seq);
        }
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
    QObject::connect(&duration, &QTimer::timeout, stop);
    // A negative durationS starts no timer, and then the watch ends only by a signal.
    if (session.options.durationS >= 0)
        duration.start(int(session.options.durationS * 1000)); // at most kMaxDurationS: within int

#ifdef Q_OS_UNIX
    // Ctrl+C and a polite kill end the watch through the event loop.
    std::unique_ptr<QSocketNotifier> signals;
    // If pipe fails, no handler is installed and SIGINT and SIGTERM keep their current action.
    if (::pipe(g_signalPipe) == 0) {
        ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
        signals = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signals.get(), &QSocketNotifier::activated, [stop] {
            char drained[16];
            // Reading up to 16 bytes drains several queued signals in one wake-up. stop's stopping
            // flag turns a later signal into an immediate quit.
            [[maybe_unused]] const auto n = ::read(g_signalPipe[0], drained, sizeof drained);
            stop();
        });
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
    // The loop ends through QCoreApplication::quit, called from stop or from the saveFinished
    // handler.
    QCoreApplication::exec();
    if (session.options.statsEveryS > 0)
        printStats();
    core.alarms.setAfterAdd({});
    core.monitor.setBeep(nullptr);
#ifdef Q_OS_UNIX
    // Once the pipe is no longer read, signals get the default action again.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
#endif
    // The unsaved count is the rows still in the list plus those carried from a previous run. Any
    // unsaved row makes the exit code 2.
    const bool unsaved = saves && saves->hasUnsaved();
    if (unsaved)
        std::fprintf(
            stderr,
            "ringwatch-cli: %d rows could not be saved (%s); the journal keeps them for the next start\n",
            core.alarms.count() + saves->carriedRows(),
            TerminalSafe(saves->availability().reason()).toUtf8().constData());
    saves.reset(); // the journal is synced
    return unsaved ? 2 : 0;
}

} // namespace rw::cli
