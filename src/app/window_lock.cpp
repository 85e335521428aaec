/*
 * Sets the window's enabled state and the reported State from two inputs, the login flag and the
 * set of holders. Every change goes through apply, which enables the window only when Idle and
 * emits stateChanged only when the state differs from the one last emitted. A holder is dropped
 * when its own destroyed signal fires. Work queued while a login is pending runs when the flag
 * clears.
 */
#include "app/window_lock.h"

namespace rw {

WindowLock::WindowLock(QWidget *window, QObject *parent) : QObject(parent), m_window(window)
{
    apply();
}

WindowLock::State WindowLock::state() const
{
    if (m_loginPending)
        return State::LoginPending;
    return m_holds.isEmpty() ? State::Idle : State::Busy;
}

void WindowLock::setLoginPending(bool pending)
{
    if (m_loginPending == pending)
        return;
    m_loginPending = pending;
    apply();
    if (pending)
        return;
    // Work that waited for the login, in the order it was asked for.
    const QList<std::function<void()>> waiting = std::exchange(m_afterLogin, {});
    for (const auto &work : waiting)
        work();
}

void WindowLock::hold(QObject *reason)
{
    if (!reason || m_holds.contains(reason))
        return;
    m_holds.insert(reason);
    connect(reason, &QObject::destroyed, this, [this](QObject *gone) { release(gone); });
    apply();
}

void WindowLock::release(QObject *reason)
{
    if (!m_holds.remove(reason))
        return;
    disconnect(reason, &QObject::destroyed, this, nullptr);
    apply();
}

void WindowLock::afterLogin(std::function<void()> work)
{
    if (!work)
        return;
    if (m_loginPending)
        m_afterLogin.append(std::move(work));
    else
        work();
}

void WindowLock::apply()
{
    const State now = state();
    if (m_window && m_window->isEnabled() != (now == State::Idle))
        m_window->setEnabled(now == State::Idle);
    if (now != m_applied) {
        m_applied = now;
        Q_EMIT stateChanged(now);
    }
}

} // namespace rw
