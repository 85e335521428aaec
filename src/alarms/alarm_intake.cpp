#include "alarms/alarm_intake.h"

#include "alarms/alarm_list.h"
#include "common/console.h"
#include "storage/error_log.h"

#include <QHostAddress>
#include <QtEndian>
#include <algorithm>

namespace rw {

AlarmIntake::AlarmIntake(AlarmList &list, Console &console, const ErrorLog &log, AlarmLimits limits,
                         std::function<qint64()> monotonicMs)
    : m_list(list), m_console(console), m_log(log), m_limits(limits), m_nowMs(std::move(monotonicMs))
{
    m_limits.rowsPerSecond = std::max(1, m_limits.rowsPerSecond);
    m_limits.burst = std::max(1, m_limits.burst);
    m_limits.maxRows = std::max(1, m_limits.maxRows);
    m_limits.repeatMs = std::max(0, m_limits.repeatMs);
    if (!m_nowMs) {
        m_clock.start();
        m_nowMs = [this] { return m_clock.elapsed(); };
    }
    m_others.tokens = m_limits.burst;
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(1000);
    connect(&m_noticeTimer, &QTimer::timeout, this, &AlarmIntake::reportLosses);
}

bool AlarmIntake::takeReport(quint32 sender, const QByteArray &report)
{
    if (m_limits.repeatMs == 0)
        return true;
    const qint64 now = m_nowMs();
    QByteArray key(4, Qt::Uninitialized);
    qToBigEndian(sender, key.data());
    key += report;
    const auto it = m_seen.find(key);
    if (it != m_seen.end() && now - *it < m_limits.repeatMs) {
        ++m_repeatsTotal;
        return false;
    }
    if (it != m_seen.end()) {
        *it = now;
        return true;
    }
    if (m_seen.size() >= kMaxRepeats) {
        // Forget what is too old to matter; if a storm of distinct reports
        // keeps it full, forget everything (the worst that happens is a row
        // more, never a row less).
        for (auto i = m_seen.begin(); i != m_seen.end();)
            i = now - *i >= m_limits.repeatMs ? m_seen.erase(i) : std::next(i);
        if (m_seen.size() >= kMaxRepeats)
            m_seen.clear();
    }
    m_seen.insert(key, now);
    return true;
}

AlarmIntake::Bucket &AlarmIntake::bucketOf(quint32 sender)
{
    auto it = m_buckets.find(sender);
    if (it != m_buckets.end())
        return *it;
    if (m_buckets.size() >= kMaxSenders)
        return m_others;
    Bucket fresh;
    fresh.tokens = m_limits.burst;
    fresh.lastMs = m_nowMs();
    return *m_buckets.insert(sender, fresh);
}

bool AlarmIntake::addRow(quint32 sender, AlarmType type, const QString &msgType, const QString &device,
                         const QString &description, const QDateTime &at)
{
    Bucket &b = bucketOf(sender);
    const qint64 now = m_nowMs();
    b.tokens = std::min<double>(m_limits.burst, b.tokens + double(now - b.lastMs) * m_limits.rowsPerSecond / 1000.0);
    b.lastMs = now;
    const bool full = m_list.count() >= m_limits.maxRows;
    if (full || b.tokens < 1) {
        if (&b == &m_others)
            m_othersLosing = true;
        else if (b.lostToBudget + b.lostToBound == 0)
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
    ++m_lostTotal;
    if (!m_noticeTimer.isActive())
        m_noticeTimer.start();
}

QDateTime AlarmIntake::now() const
{
    return m_console.clock ? m_console.clock->now() : QDateTime::currentDateTime();
}

QString AlarmIntake::noticeType() const
{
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
        if (m_list.count() < m_limits.maxRows + kNoticeReserve)
            m_list.AddAlarm(AlarmType::Notice, type, device, text, time);
    };

    quint64 otherBudget = 0;
    quint64 otherBound = 0;
    int otherSenders = 0;
    QStringList logParts;
    for (int i = 0; i < m_losing.size(); ++i) {
        const quint32 sender = m_losing.at(i);
        Bucket &b = m_buckets[sender];
        const QString address = QHostAddress(sender).toString();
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
    m_losing.clear();
    m_othersLosing = false;
}

} // namespace rw
