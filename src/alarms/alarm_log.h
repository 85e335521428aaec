#pragma once

// Making the current alarm list durable: into the database (msgInfo) or
// into one GBK text file per day, on demand or once a day at a set time.
// Rows leave the list only after they are stored; a failed save leaves the
// list and the store as they were.

#include "alarms/alarm_list.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace rw {

class AlarmStore;
class Clock;
class Settings;

// --- Daily text files ---

inline constexpr int kTextLogColumnBytes = 20;

// folder (ending with a separator) + "yyyyMMdd.txt".
QString TextLogFileName(const QString &folder, const QDate &day);
// One line of the text log: each value in GBK, left-aligned and padded with
// blanks to 20 bytes (a longer value is written whole), then CR LF.
QByteArray TextLogLine(const QStringList &values);
// Appends the rows to the file, with the two header lines (the column titles,
// then 20 dashes per column) when the file is new. The file is replaced as a
// whole (a temporary file renamed over it), so a failure leaves it as it was.
// Throws FileWriteError.
void AppendAlarmTextLog(const QString &fileName, const QStringList &titles, const QVector<TAlarmMessage> &rows,
                        const std::function<QString(const TAlarmMessage &)> &timeText);

// The name an export is written to: a name ending in ".xls" or ".xlsx" (any
// case) as it is, anything else with filterExtension appended (".XLS" unless
// the save dialog's chosen filter says ".xlsx").
QString AlarmExportFileName(const QString &chosen, const QString &filterExtension = QStringLiteral(".XLS"));
// An export name the command line takes: ".xls", ".xlsx" (any case), or no
// extension at all (it gets ".XLS").
bool AlarmExportNameAllowed(const QString &name);

// --- Saving the list ---

// Stores the rows the list holds now in the database in one transaction and
// then removes exactly those from the list, by their seq: rows added
// meanwhile stay, whatever else removed rows meanwhile. afterRow(i) runs
// after row i is written. Returns the number of rows saved. Throws
// DatabaseError; then the list and the table are unchanged. (The window and
// the watcher save through AlarmSaveService, off their thread.)
int SaveListToDatabase(AlarmList &list, AlarmStore &store, const std::function<void(int)> &afterRow = {});
// Appends the rows the list holds now to the day's text file and removes
// them from the list by their seq. Throws FileWriteError; then the list is
// unchanged.
int SaveListToText(AlarmList &list, const QString &fileName);

// Whether the alarm log took the last save: a server that stays away is
// reported once when it goes and once when it comes back, not on every
// retry.
class LogAvailability
{
public:
    // A save failed. True when it is the first failure since the log last
    // took a save (the one to report).
    bool failed(const QString &reason);
    // A save went through. True when the log was offline before.
    bool succeeded();
    bool offline() const { return m_failures > 0; }
    int failures() const { return m_failures; }
    const QString &reason() const { return m_reason; }

private:
    int m_failures = 0;
    QString m_reason;
};

// --- The once-a-day save ---

struct TimedSaveSettings
{
    bool active = false;
    bool toDatabase = true;
    QString target = QStringLiteral("000000"); // "HHmmss" as the settings give it
    QString folder;                            // the text files' folder, ending with "/"
    int intervalS = 0;                         // instead of the daily target: every so many seconds
};

// [AutoSave] of the settings: SaveType, Active, HH, MM, SS, SavePath (a
// folder that does not exist gives the sys folder).
TimedSaveSettings ReadTimedSave(const Settings &settings);
// The target "HHmmss": each number as "00" + its decimal text, last two characters.
QString TimedSaveTarget(int hh, int mm, int ss);

// Ticks once a second and calls due() when the day's target second has come
// (or, with an interval, every so many seconds). Nothing ticks before
// start(): the window starts it once the operator may use it. A tick that
// comes late (the window was busy through the target second) still saves,
// once: the target counts as come when it lies after the previous tick and
// not after this one, provided the previous tick is less than a minute ago
// (a clock set forward by hours or a machine waking up does not save). A
// save that failed calls retryLater(): the following ticks save again, after
// 1, 2, 4 ... and at most 30 seconds, until one goes through
// (saveSucceeded()) or saving is stopped; retries tick also while daily
// saving is off (the rows of an earlier run wait for the log).
class TimedSave : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLateTickMs = 60000;

    // timer: the window's TimerSave (interval 1000 ms is set here); null: an own one.
    TimedSave(const Clock &clock, std::function<void(const TimedSaveSettings &)> due, QTimer *timer = nullptr,
              QObject *parent = nullptr);

    // Takes the settings: ticks when active (once started), else stops.
    void setup(const TimedSaveSettings &settings);
    // Ticking is allowed from now on.
    void start();
    bool started() const { return m_started; }
    void stop();
    bool running() const { return m_timer->isActive(); }
    const TimedSaveSettings &settings() const { return m_settings; }
    QTimer &timer() { return *m_timer; }

    // One tick (the timer runs it every second).
    void tick();

    static constexpr int kMaxRetryDelayS = 30;
    // The save that was due failed: save again on a later tick.
    void retryLater();
    // It went through (or had nothing to do): no retry is due.
    void saveSucceeded();
    bool retryPending() const { return m_retryAt.isValid(); }

private:
    bool targetCame(const QDateTime &now) const;
    void apply();

    const Clock &m_clock;
    std::function<void(const TimedSaveSettings &)> m_due;
    TimedSaveSettings m_settings;
    QTimer *m_timer;
    bool m_started = false;
    QDateTime m_lastTick;
    QDateTime m_nextDue; // with an interval
    QDateTime m_retryAt;
    int m_retryDelayS = 0;
};

} // namespace rw
