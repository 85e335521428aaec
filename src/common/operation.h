#pragma once

// The one operation the console runs at a time: a search pass, a command to
// one device, a batch run. A dialog, a command of ringwatch-cli or the
// search starts it; it owns its time-out; it ends in exactly one of success,
// failure, time-out or cancel, and the console is idle again. While it runs
// the reply dispatcher takes only the replies that fit it (console.h
// numbers the kinds).

#include <QObject>
#include <QTimer>

namespace rw {

enum class PendingOp : int;

enum class OperationOutcome { Success, Failure, TimeOut, Cancelled };

class Operation : public QObject
{
    Q_OBJECT
public:
    explicit Operation(QObject *parent = nullptr);

    PendingOp kind() const { return m_kind; }
    bool running() const;

    // How a time-out is taken: it ends the operation, or (a batch run, whose
    // rows each have one) it is only told and the run goes on.
    enum class OnTimeout { Ends, Tells };

    // Starts an operation of this kind unless one runs already (then false
    // and nothing changes). A time-out above 0 starts now.
    bool start(PendingOp kind, int timeoutMs = 0, OnTimeout onTimeout = OnTimeout::Ends);
    // The running operation's time-out starts again with this interval; 0
    // stops it (an answer came, a batch paused).
    void setTimeout(int timeoutMs);
    bool timeoutRunning() const { return m_timer.isActive(); }
    // The interval of the time-out last started.
    int timeout() const { return m_timer.interval(); }
    // Ends the running operation; later calls until the next start do
    // nothing. Emits finished with the kind it had.
    void finish(OperationOutcome outcome);

Q_SIGNALS:
    void started(rw::PendingOp kind);
    // The time-out expired (before the operation ends, when it ends on it).
    void timedOut(rw::PendingOp kind);
    void finished(rw::PendingOp kind, rw::OperationOutcome outcome);

private:
    void expired();

    PendingOp m_kind;
    OnTimeout m_onTimeout = OnTimeout::Ends;
    QTimer m_timer;
};

} // namespace rw
