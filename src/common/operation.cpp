/*
 * Keeps the console's single operation as a kind plus a single-shot timer. start() claims it, and
 * finish() releases it once and emits finished. expired() reports a time-out and ends the
 * operation only when it was started with OnTimeout::Ends.
 */
#include "common/operation.h"

#include "common/console.h"

namespace rw {

Operation::Operation(QObject *parent) : QObject(parent), m_kind(PendingOp::Idle)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Operation::expired);
}

bool Operation::running() const
{
    return m_kind != PendingOp::Idle;
}

bool Operation::start(PendingOp kind, int timeoutMs, OnTimeout onTimeout)
{
    if (running() || kind == PendingOp::Idle)
        return false;
    m_kind = kind;
    m_onTimeout = onTimeout;
    setTimeout(timeoutMs);
    Q_EMIT started(kind);
    return true;
}

void Operation::setTimeout(int timeoutMs)
{
    // A time-out of 0, or one set while idle, stops the timer instead of firing at once.
    if (timeoutMs > 0 && running())
        m_timer.start(timeoutMs);
    else
        m_timer.stop();
}

void Operation::finish(OperationOutcome outcome)
{
    if (!running())
        return;
    // The state is Idle before finished is emitted, so its handlers may already start the next
    // operation.
    const PendingOp kind = m_kind;
    m_kind = PendingOp::Idle;
    m_timer.stop();
    Q_EMIT finished(kind, outcome);
}

void Operation::expired()
{
    if (!running())
        return;
    const PendingOp kind = m_kind;
    Q_EMIT timedOut(kind);
    // Whoever heard it may have ended it (a batch's last row) or started
    // the next one already.
    if (m_onTimeout == OnTimeout::Ends && m_kind == kind)
        finish(OperationOutcome::TimeOut);
}

} // namespace rw
