/*
 * Writes alarm rows to one GBK text file per day, checks and completes export file names, and
 * moves the alarm list's rows into the database or a text file. Both SaveList functions take a
 * snapshot of the list, store it, and only then remove that snapshot's seq range, so a throw from
 * the store or the file writer leaves the list unchanged. TimedSave runs on a one-second timer.
 * setup() and start() decide through apply() whether it ticks. tick() asks targetCame() and the
 * retry state whether a save is due and calls the due callback. The caller then answers with
 * saveSucceeded() or retryLater().
 */
#include "alarms/alarm_log.h"

#include "alarms/alarm_store.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "common/services.h"
#include "storage/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace rw {

QString TextLogFileName(const QString &folder, const QDate &day)
{
    // No separator is inserted, so the folder must already end with "/" (ReadTimedSave makes sure
    // of that); the day adds eight digits and ".txt".
    return folder + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt");
}

QByteArray TextLogLine(const QStringList &values)
{
    QByteArray line;
    for (const QString &v : values) {
        QByteArray bytes = toGbk(v);
        // Padding only lengthens: "abc" gets 17 blanks to reach 20 bytes, while a 25-byte value
        // stays 25 and shifts every later column of that line.
        if (bytes.size() < kTextLogColumnBytes)
            bytes.append(kTextLogColumnBytes - bytes.size(), ' ');
        line += bytes;
    }
    line += "\r\n";
    return line;
}

void AppendAlarmTextLog(const QString &fileName, const QStringList &titles, const QVector<TAlarmMessage> &rows,
                        const std::function<QString(const TAlarmMessage &)> &timeText)
{
    QByteArray old;
    QFile existing(fileName);
    // Only a file that did not exist gets the title and dash lines; an existing empty file gets
    // neither.
    const bool exists = existing.exists();
    if (exists) {
        if (!existing.open(QIODevice::ReadOnly))
            throw FileWriteError(QStringLiteral("Unable to read %1: %2").arg(fileName, existing.errorString()));
        old = existing.readAll();
        existing.close();
    }
    // QSaveFile replaces the file as a whole, so appending means writing the old bytes first and
    // then the new lines.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        throw FileWriteError(QStringLiteral("Unable to write to %1: %2").arg(fileName, out.errorString()));
    out.write(old);
    if (!exists) {
        out.write(TextLogLine(titles));
        QStringList dashes;
        for (int i = 0; i < titles.size(); ++i)
            dashes << QString(kTextLogColumnBytes, QLatin1Char('-'));
        out.write(TextLogLine(dashes));
    } else if (!old.isEmpty() && !old.endsWith('\n')) {
        out.write("\r\n"); // a line cut short before must not swallow the first new row
    }
    for (const TAlarmMessage &r : rows)
        out.write(TextLogLine({r.MsgType, r.Device, r.MsgDescription, timeText(r)}));
    // Without a successful commit the temporary file is dropped and the old file stays as it was.
    if (!out.commit())
        throw FileWriteError(QStringLiteral("Unable to write to %1: %2").arg(fileName, out.errorString()));
}

QString AlarmExportFileName(const QString &chosen, const QString &filterExtension)
{
    const QString upper = chosen.toUpper();
    // The comparison is case-insensitive: "report.xlsx" is kept, "report" becomes "report.XLS",
    // and "report.csv" becomes "report.csv.XLS".
    if (upper.endsWith(QLatin1String(".XLS")) || upper.endsWith(QLatin1String(".XLSX")))
        return chosen;
    return chosen + filterExtension;
}

bool AlarmExportNameAllowed(const QString &name)
{
    const QString upper = name.toUpper();
    // The suffix is taken after the last dot: "data" passes, "data.csv" fails, "DATA.Xls" passes.
    return upper.endsWith(QLatin1String(".XLS")) || upper.endsWith(QLatin1String(".XLSX")) ||
           QFileInfo(name).suffix().isEmpty();
}

int SaveListToDatabase(AlarmList &list, AlarmStore &store, const std::function<void(int)> &afterRow)
{
    // A copy of the rows as they are now (shared, not duplicated): rows that
    // arrive meanwhile go to the list, not into this save.
    const QVector<TAlarmMessage> rows = list.rows();
    // An empty list returns 0 without touching the store.
    if (rows.isEmpty())
        return 0;
    store.insert(rows, afterRow);
    // This runs only after insert returned, so a DatabaseError leaves the rows in the list; the
    // range runs from the snapshot's first seq to its last.
    list.removeSeqRange(rows.first().seq, rows.last().seq);
    return int(rows.size());
}

int SaveListToText(AlarmList &list, const QString &fileName)
{
    const QVector<TAlarmMessage> rows = list.rows();
    if (rows.isEmpty())
        return 0;
    // The time column uses the list's own time formatting, so the text file matches what the list
    // shows.
    AppendAlarmTextLog(fileName, list.columnTitles(), rows,
                       [&list](const TAlarmMessage &row) { return list.timeText(row); });
    list.removeSeqRange(rows.first().seq, rows.last().seq);
    return int(rows.size());
}

QString TimedSaveTarget(int hh, int mm, int ss)
{
    // "00" + the number, last two characters: 7 gives "007" and then "07"; 15 gives "15"; 123
    // gives "00123" and then "23".
    const auto two = [](int v) { return (QStringLiteral("00") + QString::number(v)).right(2); };
    return two(hh) + two(mm) + two(ss);
}

TimedSaveSettings ReadTimedSave(const Settings &settings)
{
    TimedSaveSettings s;
    // Only the exact value 1 selects the database or activates saving; any other value means text
    // and off.
    s.toDatabase = settings.ReadSaveType() == 1;
    s.active = settings.ReadAutoSaveActive() == 1;
    s.target = TimedSaveTarget(settings.ReadSaveHH(), settings.ReadSaveMM(), settings.ReadSaveSS());
    s.folder = settings.CheckSavePath(settings.ReadSavePath());
    // A folder written by the Windows console ends with a backslash, which
    // is no separator here.
    if (!s.folder.endsWith(QLatin1Char('/')))
        s.folder += QLatin1Char('/');
    return s;
}

TimedSave::TimedSave(const Clock &clock, std::function<void(const TimedSaveSettings &)> due, QTimer *timer,
                     QObject *parent)
    : QObject(parent), m_clock(clock), m_due(std::move(due)), m_timer(timer ? timer : new QTimer(this))
{
    // A name the caller's timer already has is kept.
    if (m_timer->objectName().isEmpty())
        m_timer->setObjectName(QStringLiteral("TimerSave"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TimedSave::tick);
}

void TimedSave::setup(const TimedSaveSettings &settings)
{
    m_settings = settings;
    // The catch-up window for a late tick starts from this moment.
    m_lastTick = m_clock.now();
    // With intervalS 0, m_nextDue stays invalid and targetCame() falls back to the daily target.
    m_nextDue = settings.intervalS > 0 ? m_lastTick.addSecs(settings.intervalS) : QDateTime();
    apply();
}

void TimedSave::start()
{
    m_started = true;
    apply();
}

// Ticks while started and there is something to tick for.
void TimedSave::apply()
{
    if (m_started && (m_settings.active || retryPending())) {
        // A running timer is left alone; m_lastTick is reset only when ticking begins, so a
        // stopped gap never counts as a late tick.
        if (!m_timer->isActive()) {
            m_lastTick = m_clock.now();
            m_timer->start(1000);
        }
    } else {
        m_timer->stop();
    }
}

void TimedSave::stop()
{
    // After this, saveSucceeded() clears any retry, and its apply() stops the timer because
    // nothing is left to tick for; m_started stays true.
    m_settings.active = false;
    m_lastTick = {};
    saveSucceeded();
}

void TimedSave::retryLater()
{
    // The delays run 1, 2, 4, 8, 16 and then 30 seconds on every later failure.
    m_retryDelayS = m_retryDelayS == 0 ? 1 : std::min(kMaxRetryDelayS, m_retryDelayS * 2);
    m_retryAt = m_clock.now().addSecs(m_retryDelayS);
    apply();
}

void TimedSave::saveSucceeded()
{
    m_retryAt = {};
    m_retryDelayS = 0;
    apply();
}

bool LogAvailability::failed(const QString &reason)
{
    m_reason = reason;
    // True only on the step from zero failures to one, so later failures are not reported again.
    return ++m_failures == 1;
}

bool LogAvailability::succeeded()
{
    // True once after any run of failures; a second success in a row returns false.
    const bool wasOffline = m_failures > 0;
    m_failures = 0;
    m_reason.clear();
    return wasOffline;
}

bool TimedSave::targetCame(const QDateTime &now) const
{
    if (!m_settings.active)
        return false;
    if (m_settings.intervalS > 0)
        return m_nextDue.isValid() && now >= m_nextDue;
    const QString nowText = now.toString(QStringLiteral("HHmmss"));
    if (nowText == m_settings.target)
        return true;
    // Catch-up is refused when there is no previous tick, when the clock stood still or went back,
    // or when more than 60000 ms passed.
    if (!m_lastTick.isValid() || m_lastTick >= now || m_lastTick.msecsTo(now) > kLateTickMs)
        return false;
    // The target second lies in (previous tick, now]: "HHmmss" texts sort
    // like the times of one day.
    const QString lastText = m_lastTick.toString(QStringLiteral("HHmmss"));
    // Example: last "115958", now "120001", target "120000" gives true; a later tick from "120001"
    // does not match again.
    if (m_lastTick.date() == now.date())
        return lastText < m_settings.target && m_settings.target <= nowText;
    // Example: last "235959", now "000002", target "000001": the first test fails and the second
    // holds, so the save runs.
    return lastText < m_settings.target || m_settings.target <= nowText; // across midnight
}

void TimedSave::tick()
{
    const QDateTime now = m_clock.now();
    const bool came = targetCame(now);
    // This is updated before any early return, so the next tick's window starts here.
    m_lastTick = now;
    if (came && m_settings.intervalS > 0)
        m_nextDue = now.addSecs(m_settings.intervalS);
    // Due, or the clock was set back past it.
    const bool retry = m_retryAt.isValid() && (now >= m_retryAt || now.secsTo(m_retryAt) > kMaxRetryDelayS);
    if (!came && !retry)
        return;
    if (retry)
        m_retryAt = {}; // the save says whether another is due
    // The save runs off this thread and answers with saveSucceeded() or
    // retryLater(); ticking goes on meanwhile.
    m_due(m_settings);
}

} // namespace rw
