#pragma once

#include "alarms/alarm_list.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <utility>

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
//
// What it remembers is bounded whatever the senders do: a bucket that has
// filled up again is forgotten (a new one would be the same), and when
// kMaxSenders buckets are in use the senders that lost the most rows move to
// one shared bucket, never a newcomer; a report is remembered by a digest of
// the bytes its handler reads, and only for the repeat time.
class AlarmIntake : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxSenders = 4096;      // senders with a bucket of their own
    static constexpr int kMaxNoticeSenders = 10;  // named in the notices of one second
    static constexpr int kMaxRepeats = 20000;     // reports remembered for the repeat rule
    static constexpr int kReportBytes = 512;      // what a report's handler reads of a datagram
    static constexpr int kSharingIdleMs = 60000;  // a sender that shares goes back to a bucket of its own
    // Notices may go past the list's bound by this much, so that a full list
    // still says what it refuses; beyond it only the error log hears.
    static constexpr int kNoticeReserve = 10000;

    // The clock of the budgets is monotonic milliseconds; tests pass their own.
    AlarmIntake(AlarmList &list, Console &console, const ErrorLog &log, AlarmLimits limits = {},
                std::function<qint64()> monotonicMs = {});

    const AlarmLimits &limits() const { return m_limits; }

    // A report from sender about to become rows: false when the same report
    // came from the same sender within the repeat time (nothing to add).
    // Only the first kReportBytes bytes count (the rest is never read), and
    // zero bytes at their end read the same as none.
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
    // What it remembers now (tests and benchmarks).
    int senderBuckets() const { return int(m_buckets.size()); }
    int sharingSenders() const { return int(m_sharing.size()); }
    int rememberedReports() const { return int(m_seen.size()); }
    bool sharesBucket(quint32 sender) const { return m_sharing.contains(sender); }

private:
    struct Bucket
    {
        double tokens = 0;
        qint64 lastMs = 0;
        quint64 lostToBudget = 0; // since the last notice
        quint64 lostToBound = 0;  // since the last notice
        quint64 dropped = 0;      // since the bucket was made: who shares when the table is full
        bool pendingNotice() const { return lostToBudget + lostToBound > 0; }
    };
    Bucket &bucketOf(quint32 sender, qint64 now);
    void refill(Bucket &b, qint64 now) const;
    void makeRoom(qint64 now);
    void forgetIdle(qint64 now);
    void moveToSharing(quint32 sender, qint64 now);
    void forgetOldReports(qint64 now);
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
    QHash<quint32, Bucket> m_buckets; // at most kMaxSenders
    Bucket m_others;                  // shared by the senders in m_sharing
    QHash<quint32, qint64> m_sharing; // sender -> its last row; at most kMaxSenders
    qint64 m_lastSweepMs = 0;
    QList<quint32> m_losing;          // senders with losses since the last notice
    bool m_othersLosing = false;
    // Sender + digest of the report -> when it last made rows, and the same
    // keys oldest first.
    QHash<QByteArray, qint64> m_seen;
    std::deque<std::pair<QByteArray, qint64>> m_seenOrder;
    QTimer m_noticeTimer;
    quint64 m_lostTotal = 0;
    quint64 m_repeatsTotal = 0;
};

} // namespace rw
