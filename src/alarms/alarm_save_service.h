#pragma once

// The alarm log's saves as one service of the core, used by the window and
// by the watcher (ringwatch-cli monitor --save):
// - saves run on the saver's thread; the caller's thread never waits and
//   never runs a nested event loop;
// - one save at a time: a save asked for while one runs waits for it (a
//   timed save that waits counts as not done until it has run);
// - a save takes the rows the list holds when it starts and removes exactly
//   those, by their seq, once they are stored;
// - the journal keeps every row not saved yet; rows an earlier run left in
//   it go into the log with the next save, with one row saying how many.

#include "alarms/alarm_journal.h"
#include "alarms/alarm_log.h"
#include "alarms/alarm_saver.h"

#include <QObject>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace rw {

class Clock;
class ErrorLog;
class MessageCatalog;

// Who asked for a save: the operator, the timer (the daily target or the
// watcher's interval, and their retries), the start (rows an earlier run left
// in the journal), or the end of the program.
enum class AlarmSaveKind : quint8 { Manual, Timed, Recovery, Final };

struct AlarmSaveTarget
{
    bool toDatabase = true;
    QString folder; // the text files' folder, ending with "/"
};

struct AlarmSaveResult
{
    AlarmSaveKind kind = AlarmSaveKind::Manual;
    AlarmSaveTarget target;
    QDateTime at;             // when it started
    QString failure;          // empty when saved
    int rows = 0;             // list rows saved
    int carried = 0;          // rows of an earlier run saved
    bool wentOffline = false; // the first failure since the log last took a save
    bool backOnline = false;  // saved after failures
    bool ok() const { return failure.isEmpty(); }
};

class AlarmSaveService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        AlarmSaver::Source source;
        QString journalFile; // empty: no journal
        int journalMaxRows = 200000;
    };

    // timer: the window's TimerSave; null: an own one.
    AlarmSaveService(AlarmList &list, const MessageCatalog &catalog, const Clock &clock,
                     const ErrorLog &errorLog, Options options, QTimer *timer = nullptr,
                     QObject *parent = nullptr);
    // Writes what the journal has pending; waits for a save that runs.
    ~AlarmSaveService() override;

    // The timed save's settings, also the log that the rows of an earlier
    // run and the save at the end go to. Ticks only once started.
    void configure(const TimedSaveSettings &settings);
    // Timed saves from now on, and the rows an earlier run left are saved.
    void start();
    bool started() const { return m_timed.started(); }
    TimedSave &timed() { return m_timed; }
    AlarmSaveTarget configuredTarget() const;

    // A save of every row the list holds when it starts (and the rows of an
    // earlier run) into target; it waits while another save runs. False when
    // there is nothing to save.
    bool request(AlarmSaveKind kind, const AlarmSaveTarget &target);
    bool busy() const { return m_running.has_value(); }
    std::optional<AlarmSaveKind> running() const { return m_running; }
    bool waiting(AlarmSaveKind kind) const { return m_waiting[size_t(kind)].has_value(); }
    // Rows in the list or left by an earlier run.
    bool hasUnsaved() const;
    int carriedRows() const { return m_journal ? m_journal->carriedRows() : 0; }

    AlarmJournal *journal() const { return m_journal.get(); }
    const LogAvailability &availability() const { return m_availability; }

Q_SIGNALS:
    void saveStarted(rw::AlarmSaveKind kind, int rows);
    void progress(rw::AlarmSaveKind kind, int done, int total);
    void saveFinished(const rw::AlarmSaveResult &result);

private:
    void timedDue(const TimedSaveSettings &settings);
    bool startSave(AlarmSaveKind kind, const AlarmSaveTarget &target);
    void saveDone(const AlarmSaveOutcome &outcome);
    std::vector<AlarmSaveResult> startWaiting();
    void reportRefused();

    AlarmList &m_list;
    const MessageCatalog &m_catalog;
    const Clock &m_clock;
    const ErrorLog &m_errorLog;
    QString m_consoleName;
    AlarmSaver m_saver;
    TimedSave m_timed;
    std::unique_ptr<AlarmJournal> m_journal;
    QTimer m_refusedNotice;
    LogAvailability m_availability;
    std::optional<AlarmSaveKind> m_running;
    AlarmSaveResult m_result; // of the running save
    quint64 m_first = 0, m_last = 0;
    bool m_tookCarried = false;
    std::array<std::optional<AlarmSaveTarget>, 4> m_waiting;
};

} // namespace rw
