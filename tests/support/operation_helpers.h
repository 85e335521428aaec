#pragma once

#include "common/console.h"

#include <QEventLoop>
#include <QTimer>

namespace rwtest {

// Puts the console into a state: whatever runs ends (cancelled), and op
// runs (without a time-out) unless it is Idle.
inline void SetOperation(rw::Console &console, rw::PendingOp op)
{
    console.operation->finish(rw::OperationOutcome::Cancelled);
    console.operation->start(op);
}

// Runs the event loop until sender emits signal; false when it did not
// within ms.
template <typename Sender, typename Signal> bool WaitForSignal(const Sender *sender, Signal signal, int ms = 5000)
{
    QEventLoop loop;
    bool fired = false;
    const QMetaObject::Connection c = QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return fired;
}

// The running operation's time-out expires now (its own timer, at once).
inline bool ExpireTimeout(rw::Console &console)
{
    console.operation->setTimeout(1);
    return WaitForSignal(console.operation.get(), &rw::Operation::timedOut);
}

} // namespace rwtest
