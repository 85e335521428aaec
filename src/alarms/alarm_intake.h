#pragma once

#include "alarms/alarm_list.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace rw {

class ErrorLog;
struct Console;

// How many rows the network may put into the current alarm list.
struct AlarmLimits
{
    int rowsPerSecond = 200;  // per sender, sustained
    int burst = 1000;         // per sender, all at once
    int maxRows = 200000;     // the whole list
    int repeatMs = 2000;      // the same report from the same sender within this is one row
};

// The door between the network and the current alarm list. Anything on the
// plant LAN can send as fast as the wire allows, so every sender (the
// datagram's source address) has a budget of rows (a token bucket), the same
// report from the same sender within two seconds makes its rows once, and the
// list has a bound. Rows beyond a budget or the bound are counted, never
// silently lost: once a second one row per sender says how many it lost
// (at most kMaxNoticeSenders senders by name, the rest in one row), and the
// error log gets a line. Rows of distinct events from a device that keeps to
// its budget pass untouched.
class AlarmIntake : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxSenders = 4096;      // senders with a bucket of their own
    static constexpr int kMaxNoticeSenders = 10;  // named in the notices of one second
    static constexpr int kMaxRepeats = 20000;     // reports remembered for the repeat rule
    // Notices may go past the list's bound by this much, so that a full list
    // still says what it refuses; beyond it only the error log hears.
    static constexpr int kNoticeReserve = 10000;

    // The clock of the budgets is monotonic milliseconds; tests pass their own.
    AlarmIntake(AlarmList &list, Console &console, const ErrorLog &log, AlarmLimits limits = {},
                std::function<qint64()> monotonicMs = {});

    const AlarmLimits &limits() const { return m_limits; }

    // A report from sender about to become rows: false when the same report
    // came from the same sender within the repeat time (nothing to add).
    bool takeReport(quint32 sender, const QByteArray &report);
    // One row from sender: added within the sender's budget and the list's
    // bound, counted otherwise. True when added.
    bool addRow(quint32 sender, AlarmType type, const QString &msgType, const QString &device,
                const QString &description, const QDateTime &at);

    // Writes the notices of the rows lost since the last call (the timer calls
    // it once a second while there are any).
    void reportLosses();

    // Rows lost since the start, over all senders.
    quint64 lostRows() const { return m_lostTotal; }
    // Reports taken as repeats (no rows) since the start.
    quint64 repeats() const { return m_repeatsTotal; }

private:
    struct Bucket
    {
        double tokens = 0;
        qint64 lastMs = 0;
        quint64 lostToBudget = 0;
        quint64 lostToBound = 0;
    };
    Bucket &bucketOf(quint32 sender);
    void lose(Bucket &b, bool bound);
    QString noticeType() const;
    QString noticeText(quint64 toBudget, quint64 toBound) const;
    QDateTime now() const;

    AlarmList &m_list;
    Console &m_console;
    const ErrorLog &m_log;
    AlarmLimits m_limits;
    std::function<qint64()> m_nowMs;
    QElapsedTimer m_clock;
    QHash<quint32, Bucket> m_buckets;
    Bucket m_others;                  // senders beyond kMaxSenders share it
    QList<quint32> m_losing;          // senders with losses since the last notice
    bool m_othersLosing = false;
    QHash<QByteArray, qint64> m_seen; // sender + report -> when it last made rows
    QTimer m_noticeTimer;
    quint64 m_lostTotal = 0;
    quint64 m_repeatsTotal = 0;
};

} // namespace rw
