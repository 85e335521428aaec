#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

namespace rw {

// Whether the main window takes input, decided in one place: a pending
// login wins over anything that keeps the window busy (an open
// configuration dialog, the search's wait, a save's progress panel), which
// wins over idle. Nothing else sets the window's enabled state.
class WindowLock : public QObject
{
    Q_OBJECT
public:
    enum class State { LoginPending, Busy, Idle };

    explicit WindowLock(QWidget *window, QObject *parent = nullptr);

    State state() const;
    bool loginPending() const { return m_loginPending; }
    // Set when a login is required, cleared only by a successful one.
    void setLoginPending(bool pending);

    // Something keeps the window busy until it lets go (or is destroyed).
    // Holding twice is holding once.
    void hold(QObject *reason);
    void release(QObject *reason);
    bool holds(QObject *reason) const { return m_holds.contains(reason); }

    // Runs work now when no login is pending, else once the login succeeds
    // (the timed save and a search never run behind the login dialog).
    void afterLogin(std::function<void()> work);

Q_SIGNALS:
    void stateChanged(rw::WindowLock::State state);

private:
    void apply();

    QPointer<QWidget> m_window;
    QSet<QObject *> m_holds;
    bool m_loginPending = false;
    QList<std::function<void()>> m_afterLogin;
    State m_applied = State::Idle;
};

} // namespace rw
