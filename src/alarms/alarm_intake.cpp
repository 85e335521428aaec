/*
 * Sits between incoming alarm reports and the AlarmList, dropping repeats and holding each sender
 * to a row budget. takeReport rejects a report already seen from the same sender within repeatMs.
 * addRow charges one token from the sender's bucket, which refills at rowsPerSecond up to burst,
 * and refuses rows once the list holds maxRows. Each refused row is counted, and a one-second
 * single-shot timer then runs reportLosses, which adds notice rows and logs a summary. The bucket
 * table is capped at kMaxSenders; when it is full, the heaviest droppers move to the shared bucket
 * m_others, and m_sharing records when each of them was last seen.
 */
#include "alarms/alarm_intake.h"

#include "alarms/alarm_list.h"
#include "common/console.h"
#include "storage/error_log.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QtEndian>
#include <algorithm>
#include <vector>

namespace rw {

AlarmIntake::AlarmIntake(AlarmList &list, Console &console, const ErrorLog &log, AlarmLimits limits,
                         std::function<qint64()> monotonicMs)
    : m_list(list), m_console(console), m_log(log), m_limits(limits), m_nowMs(std::move(monotonicMs))
{
    // Clamped so tokens refill at a positive rate and at least one row fits; a repeatMs of 0 turns
    // the repeat filter off in takeReport.
    m_limits.rowsPerSecond = std::max(1, m_limits.rowsPerSecond);
    m_limits.burst = std::max(1, m_limits.burst);
    m_limits.maxRows = std::max(1, m_limits.maxRows);
    m_limits.repeatMs = std::max(0, m_limits.repeatMs);
    // With no clock passed in, the member clock started here supplies the milliseconds.
    if (!m_nowMs) {
        m_clock.start();
        m_nowMs = [this] { return m_clock.elapsed(); };
    }
    // The shared bucket starts full, like a new per-sender bucket.
    m_others.tokens = m_limits.burst;
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(1000);
    connect(&m_noticeTimer, &QTimer::timeout, this, &AlarmIntake::reportLosses);
}

void AlarmIntake::forgetOldReports(qint64 now)
{
    // m_seenOrder holds keys in insertion order, so the sweep stops at the first entry that is
    // still young. With repeatMs 2000, an entry stored at 1000 goes once now reaches 3000.
    while (!m_seenOrder.empty() && now - m_seenOrder.front().second >= m_limits.repeatMs) {
        m_seen.remove(m_seenOrder.front().first);
        m_seenOrder.pop_front();
    }
}

bool AlarmIntake::takeReport(quint32 sender, const QByteArray &report)
{
    if (m_limits.repeatMs == 0)
        return true;
    const qint64 now = m_nowMs();
    forgetOldReports(now);
    // The handler reads a zero-filled buffer of kReportBytes: what lies
    // beyond it, and zeros at the end, change nothing it does.
    QByteArrayView read = QByteArrayView(report).first(std::min<qsizetype>(report.size(), kReportBytes));
    // Trailing zeros are trimmed, so "AB" and "AB\0\0" from one sender give the same key.
    while (!read.isEmpty() && read.back() == '\0')
        read.chop(1);
    // The key is 20 bytes: the sender as 4 big-endian bytes, then the first 16 bytes of the
    // SHA-256 digest.
    QByteArray key(4, Qt::Uninitialized);
    qToBigEndian(sender, key.data());
    key += QCryptographicHash::hash(read, QCryptographicHash::Sha256).left(16);
    // A repeat does not refresh the stored time, so a report is accepted again repeatMs after it
    // was first seen, even if it keeps coming.
    if (m_seen.contains(key)) {
        ++m_repeatsTotal;
        return false;
    }
    if (m_seen.size() >= kMaxRepeats) {
        // A storm of distinct reports: the oldest is forgotten (the worst
        // that happens is a row more, never a row less).
        m_seen.remove(m_seenOrder.front().first);
        m_seenOrder.pop_front();
    }
    m_seen.insert(key, now);
    m_seenOrder.emplace_back(key, now);
    return true;
}

void AlarmIntake::refill(Bucket &b, qint64 now) const
{
    // Adds rowsPerSecond tokens per elapsed second, capped at burst. At 10 rows/s, 250 ms adds 2.5
    // tokens.
    b.tokens =
        std::min<double>(m_limits.burst, b.tokens + double(now - b.lastMs) * m_limits.rowsPerSecond / 1000.0);
    b.lastMs = now;
}

void AlarmIntake::forgetIdle(qint64 now)
{
    m_lastSweepMs = now;
    // A bucket that has filled up again is what a new one would be.
    for (auto i = m_buckets.begin(); i != m_buckets.end();) {
        const Bucket &b = *i;
        // Uses the same sum as refill without changing the bucket; a bucket with a notice due is
        // kept so its losses are still reported.
        const bool full =
            b.tokens + double(now - b.lastMs) * m_limits.rowsPerSecond / 1000.0 >= m_limits.burst;
        i = full && !b.pendingNotice() ? m_buckets.erase(i) : std::next(i);
    }
    // Sharers unseen for kSharingIdleMs are forgotten and get their own bucket on their next row.
    for (auto i = m_sharing.begin(); i != m_sharing.end();)
        i = now - *i >= kSharingIdleMs ? m_sharing.erase(i) : std::next(i);
}

void AlarmIntake::moveToSharing(quint32 sender, qint64 now)
{
    const auto it = m_buckets.find(sender);
    if (it == m_buckets.end())
        return;
    // What it lost since the last notice is said with the shared bucket's.
    if (it->pendingNotice()) {
        m_others.lostToBudget += it->lostToBudget;
        m_others.lostToBound += it->lostToBound;
        m_othersLosing = true;
        m_losing.removeOne(sender);
    }
    m_buckets.erase(it);
    // The sharing table is capped at kMaxSenders too.
    if (m_sharing.size() >= kMaxSenders) {
        // Forget the sharer quiet the longest: it comes back as a newcomer.
        auto oldest = m_sharing.begin();
        for (auto i = m_sharing.begin(); i != m_sharing.end(); ++i)
            if (*i < *oldest)
                oldest = i;
        m_sharing.erase(oldest);
    }
    m_sharing.insert(sender, now);
}

void AlarmIntake::makeRoom(qint64 now)
{
    forgetIdle(now);
    if (m_buckets.size() < kMaxSenders)
        return;
    // Every bucket is busy: the senders that lost the most rows share one
    // from now on (a sixteenth of the table at once, so that a run of
    // newcomers does not search the table for each). A newcomer never does.
    std::vector<std::pair<quint64, quint32>> droppers;
    for (auto i = m_buckets.cbegin(); i != m_buckets.cend(); ++i)
        if (i->dropped > 0)
            droppers.emplace_back(i->dropped, i.key());
    if (!droppers.empty()) {
        // At most a sixteenth of the table, and at least one, moves at once; with kMaxSenders 256,
        // up to 16 senders. The partial sort puts the largest dropped counts first.
        const size_t n = std::min(droppers.size(), size_t(std::max(1, kMaxSenders / 16)));
        std::partial_sort(droppers.begin(), droppers.begin() + qsizetype(n), droppers.end(),
                          [](const auto &a, const auto &b) { return a.first > b.first; });
        for (size_t i = 0; i < n; ++i)
            moveToSharing(droppers[i].second, now);
        return;
    }
    // Nobody lost a row: the one quiet the longest is forgotten (it gets a
    // new bucket when it is back; a bucket with a notice due is kept).
    auto quietest = m_buckets.end();
    for (auto i = m_buckets.begin(); i != m_buckets.end(); ++i)
        if (!i->pendingNotice() && (quietest == m_buckets.end() || i->lastMs < quietest->lastMs))
            quietest = i;
    // If every bucket has a notice due, the first in hash order goes to sharing instead, so a slot
    // is still freed.
    if (quietest != m_buckets.end())
        m_buckets.erase(quietest);
    else
        moveToSharing(m_buckets.begin().key(), now);
}

AlarmIntake::Bucket &AlarmIntake::bucketOf(quint32 sender, qint64 now)
{
    const auto it = m_buckets.find(sender);
    if (it != m_buckets.end())
        return *it;
    if (const auto shared = m_sharing.find(sender); shared != m_sharing.end()) {
        *shared = now;
        return m_others;
    }
    // makeRoom may erase other buckets, so the table is searched afresh only after it returns.
    if (m_buckets.size() >= kMaxSenders)
        makeRoom(now);
    Bucket fresh;
    fresh.tokens = m_limits.burst;
    fresh.lastMs = now;
    return *m_buckets.insert(sender, fresh);
}

bool AlarmIntake::addRow(quint32 sender, AlarmType type, const QString &msgType, const QString &device,
                         const QString &description, const QDateTime &at)
{
    const qint64 now = m_nowMs();
    // Quiet buckets go now and then, not only when the table is full.
    if (now - m_lastSweepMs >= kSharingIdleMs)
        forgetIdle(now);
    Bucket &b = bucketOf(sender, now);
    refill(b, now);
    // A full list refuses the row without taking a token, and the loss counts against the bound
    // rather than the budget.
    const bool full = m_list.count() >= m_limits.maxRows;
    if (full || b.tokens < 1) {
        // Losses of the shared bucket are flagged once; an own bucket enters m_losing only while
        // pendingNotice() is false, so it is listed once per notice round.
        if (&b == &m_others)
            m_othersLosing = true;
        else if (!b.pendingNotice())
            m_losing.append(sender);
        lose(b, full);
        return false;
    }
    b.tokens -= 1;
    m_list.AddAlarm(type, msgType, device, description, at);
    return true;
}

void AlarmIntake::lose(Bucket &b, bool bound)
{
    (bound ? b.lostToBound : b.lostToBudget) += 1;
    ++b.dropped;
    ++m_lostTotal;
    // Only the first loss in a quiet spell starts the timer, so notices come at most once a
    // second.
    if (!m_noticeTimer.isActive())
        m_noticeTimer.start();
}

QDateTime AlarmIntake::now() const
{
    return m_console.clock ? m_console.clock->now() : QDateTime::currentDateTime();
}

QString AlarmIntake::noticeType() const
{
    // langId 1 selects English; any other value gives the Chinese text.
    return m_console.langId == 1 ? QStringLiteral("Alarms dropped") : QStringLiteral("告警被丢弃");
}

QString AlarmIntake::noticeText(quint64 toBudget, quint64 toBound) const
{
    const bool english = m_console.langId == 1;
    QStringList parts;
    if (toBudget)
        parts << (english ? QStringLiteral("%1 rows over the budget of %2 a second (bursts up to %3)")
                          : QStringLiteral("%1 条告警超出每秒 %2 条（突发 %3 条）的限额"))
                     .arg(toBudget)
                     .arg(m_limits.rowsPerSecond)
                     .arg(m_limits.burst);
    if (toBound)
        parts << (english ? QStringLiteral("%1 rows not kept: the alarm list is full (%2 rows); save or clear it")
                          : QStringLiteral("%1 条告警未保留：告警列表已满（%2 条），请保存或清除"))
                     .arg(toBound)
                     .arg(m_limits.maxRows);
    return parts.join(english ? QStringLiteral("; ") : QStringLiteral("；"));
}

void AlarmIntake::reportLosses()
{
    m_noticeTimer.stop();
    const QString type = noticeType();
    const QDateTime time = now();
    const bool english = m_console.langId == 1;
    const auto addNotice = [&](const QString &device, const QString &text) {
        // Notices may exceed maxRows by up to kNoticeReserve rows, so they still appear when the
        // list is full.
        if (m_list.count() < m_limits.maxRows + kNoticeReserve)
            m_list.AddAlarm(AlarmType::Notice, type, device, text, time);
    };

    quint64 otherBudget = 0;
    quint64 otherBound = 0;
    int otherSenders = 0;
    QStringList logParts;
    for (int i = 0; i < m_losing.size(); ++i) {
        const quint32 sender = m_losing.at(i);
        const auto found = m_buckets.find(sender);
        if (found == m_buckets.end())
            continue; // moved to the shared bucket, its losses with it
        Bucket &b = *found;
        const QString address = QHostAddress(sender).toString();
        // The first kMaxNoticeSenders positions of m_losing get a notice each; skipped entries
        // still use up a position. The rest are summed into a single "other senders" notice.
        if (i < kMaxNoticeSenders) {
            addNotice(address, noticeText(b.lostToBudget, b.lostToBound));
            logParts << QStringLiteral("%1: %2").arg(address).arg(b.lostToBudget + b.lostToBound);
        } else {
            otherBudget += b.lostToBudget;
            otherBound += b.lostToBound;
            ++otherSenders;
        }
        b.lostToBudget = b.lostToBound = 0;
    }
    if (m_othersLosing) {
        otherBudget += m_others.lostToBudget;
        otherBound += m_others.lostToBound;
        // The shared bucket counts as a single sender in that total.
        ++otherSenders;
        m_others.lostToBudget = m_others.lostToBound = 0;
    }
    if (otherBudget + otherBound > 0) {
        const QString others = english ? QStringLiteral("%1 other senders").arg(otherSenders)
                                       : QStringLiteral("其他 %1 个发送方").arg(otherSenders);
        addNotice(others, noticeText(otherBudget, otherBound));
        logParts << QStringLiteral("%1 other senders: %2").arg(otherSenders).arg(otherBudget + otherBound);
    }
    if (!logParts.isEmpty())
        m_log.LogError(QStringLiteral("Alarm rows dropped (budget %1/s, burst %2, list bound %3) - ")
                           .arg(m_limits.rowsPerSecond)
                           .arg(m_limits.burst)
                           .arg(m_limits.maxRows) +
                       logParts.join(QStringLiteral(", ")));
    // Cleared only after every listed bucket is reset, so the next loss lists a sender anew.
    m_losing.clear();
    m_othersLosing = false;
}

} // namespace rw
