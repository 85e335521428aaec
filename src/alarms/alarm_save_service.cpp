/*
 * Runs the alarm log's saves through an AlarmSaver one at a time, and ties them to a TimedSave and
 * to a journal of unsaved rows. request() and timedDue() either start a save through startSave(),
 * or park its target in m_waiting, one slot per kind. startSave() snapshots the list and the
 * journal into a job and records that job's seq range. When the saver reports finished, saveDone()
 * removes that range and rewrites the journal. It then updates availability and the timer and
 * starts a parked save before emitting the result. Rows the journal refuses while full are
 * reported one second later as a notice row and an error log entry.
 */
#include "alarms/alarm_save_service.h"

#include "common/services.h"
#include "i18n/message_catalog.h"
#include "storage/error_log.h"

namespace rw {

AlarmSaveService::AlarmSaveService(AlarmList &list, const MessageCatalog &catalog, const Clock &clock,
                                   const ErrorLog &errorLog, Options options, QTimer *timer, QObject *parent)
    : QObject(parent), m_list(list), m_catalog(catalog), m_clock(clock), m_errorLog(errorLog),
      m_consoleName(options.source.consoleName), m_saver(options.source),
      m_timed(
          clock, [this](const TimedSaveSettings &s) { timedDue(s); }, timer)
{
    connect(&m_saver, &AlarmSaver::finished, this, &AlarmSaveService::saveDone);
    connect(&m_saver, &AlarmSaver::progress, this, [this](int done, int total) {
        // Progress is forwarded only while a save is recorded as running; progress arriving after
        // saveDone() reset it is dropped.
        if (m_running)
            Q_EMIT progress(*m_running, done, total);
    });
    // The single-shot delay gathers refusals into one report, at most once per second.
    m_refusedNotice.setSingleShot(true);
    m_refusedNotice.setInterval(1000);
    connect(&m_refusedNotice, &QTimer::timeout, this, &AlarmSaveService::reportRefused);

    // Without a journal file, rows are not journaled and carriedRows() stays 0.
    if (options.journalFile.isEmpty())
        return;
    m_journal = std::make_unique<AlarmJournal>(options.journalFile, options.journalMaxRows);
    QString error;
    // The journal opens with the rows the list already holds; if opening fails, the service keeps
    // running without a journal.
    if (!m_journal->open(m_list.rows(), &error)) {
        m_errorLog.LogError(
            QStringLiteral("Alarm journal unavailable (%1): alarms not saved yet are lost if the "
                           "program ends without saving them")
                .arg(error));
        m_journal.reset();
        return;
    }
    if (m_journal->droppedAtOpen() > 0)
        m_errorLog.LogError(
            QStringLiteral("Alarm journal: %1 rows of an earlier run dropped, it keeps %2 rows")
                .arg(m_journal->droppedAtOpen())
                .arg(m_journal->maxRows()));
    connect(m_journal.get(), &AlarmJournal::writeFailed, this, [this](const QString &reason) {
        m_errorLog.LogError(QStringLiteral("Alarm journal: ") + reason);
    });
    connect(&m_list, &AlarmList::rowAdded, this, [this](const TAlarmMessage &row) {
        m_journal->append(row);
        // The notice starts once the journal holds maxRows rows and is not restarted while it is
        // pending.
        if (!m_refusedNotice.isActive() && m_journal->rows() >= m_journal->maxRows())
            m_refusedNotice.start();
    });
    connect(&m_list, &AlarmList::cleared, this, [this] {
        QString reason;
        // Clearing the list also empties the journal, so cleared rows do not come back as rows of
        // an earlier run.
        if (!m_journal->rewrite({}, true, &reason))
            m_errorLog.LogError(QStringLiteral("Alarm journal: ") + reason);
    });
}

AlarmSaveService::~AlarmSaveService() = default;

void AlarmSaveService::configure(const TimedSaveSettings &settings)
{
    m_timed.setup(settings);
}

void AlarmSaveService::start()
{
    // Only the first call starts anything.
    if (m_timed.started())
        return;
    m_timed.start();
    // Rows left by an earlier run are saved at once, as Recovery, to the configured target.
    if (carriedRows() > 0)
        request(AlarmSaveKind::Recovery, configuredTarget());
}

AlarmSaveTarget AlarmSaveService::configuredTarget() const
{
    const TimedSaveSettings &s = m_timed.settings();
    return {s.toDatabase, s.folder};
}

bool AlarmSaveService::hasUnsaved() const
{
    return m_list.count() > 0 || carriedRows() > 0;
}

bool AlarmSaveService::request(AlarmSaveKind kind, const AlarmSaveTarget &target)
{
    // With nothing unsaved, nothing is parked and the caller gets false.
    if (!hasUnsaved())
        return false;
    if (busy()) {
        // Each kind has one slot: a second request of the same kind replaces the target of the
        // first, and both callers get true.
        m_waiting[size_t(kind)] = target;
        return true;
    }
    return startSave(kind, target);
}

void AlarmSaveService::timedDue(const TimedSaveSettings &settings)
{
    const AlarmSaveTarget target{settings.toDatabase, settings.folder};
    if (busy()) {
        // Waits for the running save and answers the timer only once it has
        // run: a save that did not happen is no success.
        m_waiting[size_t(AlarmSaveKind::Timed)] = target;
        return;
    }
    // startSave() is false only when there is nothing to save; reporting success here keeps the
    // timer from retrying.
    if (!startSave(AlarmSaveKind::Timed, target))
        m_timed.saveSucceeded(); // nothing to save: nothing said
}

bool AlarmSaveService::startSave(AlarmSaveKind kind, const AlarmSaveTarget &target)
{
    AlarmSaveJob job;
    job.rows = m_list.rows();
    if (m_journal) {
        job.carried = m_journal->carried();
        job.droppedBefore = m_journal->droppedAtOpen();
    }
    if (job.rows.isEmpty() && job.carried.isEmpty())
        return false;
    job.now = m_clock.now();
    job.toDatabase = target.toDatabase;
    // File name, titles and time format are filled in only for a text target; the file is named
    // after the save's start day.
    if (!target.toDatabase) {
        job.textFile = TextLogFileName(target.folder, job.now.date());
        job.titles = m_list.columnTitles();
        job.timeFormat = m_list.timeFormat();
        job.locale = m_list.locale();
    }
    if (!job.carried.isEmpty()) {
        job.carriedType = m_catalog.GetMsgText("N_AlarmJournal");
        job.carriedDevice = m_consoleName;
        job.carriedText = m_catalog.GetMsgText("N_PrevRunAlarms_Pd");
        job.droppedText = m_catalog.GetMsgText("N_PrevRunDropped_Pd");
    }
    // When only carried rows are saved, the recorded range is 1..0, with the first seq above the
    // last.
    m_first = job.rows.isEmpty() ? 1 : job.rows.constFirst().seq; // const: the rows stay shared
    m_last = job.rows.isEmpty() ? 0 : job.rows.constLast().seq;
    m_tookCarried = !job.carried.isEmpty();
    // The announced count includes the journal's carried rows alongside the list snapshot.
    const int rows = int(job.rows.size()) + (m_journal ? m_journal->carriedRows() : 0);
    m_result = {};
    m_result.kind = kind;
    m_result.target = target;
    m_result.at = job.now;
    // The kind is set before the job runs, so busy() is true for any request that comes in
    // meanwhile.
    m_running = kind;
    m_saver.run(std::move(job));
    Q_EMIT saveStarted(kind, rows);
    return true;
}

void AlarmSaveService::saveDone(const AlarmSaveOutcome &outcome)
{
    // The result is copied and m_running is cleared first, so saves started below are not refused
    // as busy.
    AlarmSaveResult result = m_result;
    m_running.reset();
    result.failure = outcome.failure;
    if (result.ok()) {
        result.rows = outcome.rows;
        result.carried = outcome.carried;
        // Only a successful save removes rows, and only the snapshot's range; rows added meanwhile
        // stay in the list and the journal.
        m_list.removeSeqRange(m_first, m_last);
        if (m_journal) {
            QString reason;
            if (!m_journal->rewrite(m_list.rows(), !m_tookCarried, &reason))
                m_errorLog.LogError(QStringLiteral("Alarm journal: ") + reason);
        }
        if (outcome.badCarried > 0)
            m_errorLog.LogError(
                QStringLiteral("Alarm journal: %1 lines of an earlier run were no alarm row and "
                               "were left out")
                    .arg(outcome.badCarried));
        // backOnline is true only for the first success after failures.
        result.backOnline = m_availability.succeeded();
        if (result.backOnline)
            m_errorLog.LogError(QStringLiteral("Alarm log back online: the rows kept meanwhile are saved"));
    } else if (result.kind != AlarmSaveKind::Manual) {
        // Nobody may be at the console: said once when the log goes, the rows
        // stay in the list and the journal, and the timer tries again.
        result.wentOffline = m_availability.failed(result.failure);
        if (result.wentOffline)
            m_errorLog.LogError(QStringLiteral("Alarm log offline (%1); the rows stay in the list and the "
                                               "journal, and the save is retried")
                                    .arg(result.failure));
    }
    // Recovery answers the timer too, so a failed recovery is retried by ticks even while daily
    // saving is off.
    if (result.kind == AlarmSaveKind::Timed || result.kind == AlarmSaveKind::Recovery) {
        if (result.ok())
            m_timed.saveSucceeded();
        else
            m_timed.retryLater();
    }
    // The next save starts before the answer is shown: a box the answer
    // opens must not hold up a save that waits.
    const std::vector<AlarmSaveResult> alsoDone = startWaiting();
    Q_EMIT saveFinished(result);
    for (const AlarmSaveResult &r : alsoDone)
        Q_EMIT saveFinished(r);
}

std::vector<AlarmSaveResult> AlarmSaveService::startWaiting()
{
    std::vector<AlarmSaveResult> nothingLeft;
    // Priority runs Final, Manual, Recovery, Timed; the first save that starts ends the loop, and
    // the kinds after it stay parked.
    for (const AlarmSaveKind kind :
         {AlarmSaveKind::Final, AlarmSaveKind::Manual, AlarmSaveKind::Recovery, AlarmSaveKind::Timed}) {
        // The slot is emptied whether or not its save starts.
        std::optional<AlarmSaveTarget> target = std::exchange(m_waiting[size_t(kind)], std::nullopt);
        if (!target)
            continue;
        if (startSave(kind, *target))
            break;
        // The save before took every row: the timer has its answer, and
        // whoever asked for the others hears that all is saved.
        if (kind == AlarmSaveKind::Timed) {
            m_timed.saveSucceeded();
            continue;
        }
        // A result with an empty failure reads as ok with zero rows: everything had already been
        // saved.
        AlarmSaveResult done;
        done.kind = kind;
        done.target = *target;
        done.at = m_clock.now();
        nothingLeft.push_back(done);
    }
    return nothingLeft;
}

void AlarmSaveService::reportRefused()
{
    // Taking the count resets it; zero means no refusals since the last report.
    const quint64 refused = m_journal ? m_journal->takeRefused() : 0;
    if (refused == 0)
        return;
    QString text = m_catalog.GetMsgText("N_JournalFull_Pd");
    // The catalog text carries "%d" as the place for the count.
    text.replace(QLatin1String("%d"), QString::number(refused));
    m_errorLog.LogError(
        QStringLiteral("Alarm journal full (%1 rows): %2 rows are not in it until the next save")
            .arg(m_journal->maxRows())
            .arg(refused));
    // A notice row is always taken, so this says it even when full.
    m_list.AddAlarm(AlarmType::Notice, m_catalog.GetMsgText("N_AlarmJournal"), m_consoleName, text,
                    m_clock.now());
}

} // namespace rw
