#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace rw {

class WindowLock;

class CommandTable;
class CoreSession;
class TFrmInput;
class UserStore;

// The console's one user: the login at start-up and "用户设置" (ToolButton9).
class UserController : public QObject
{
    Q_OBJECT
public:
    // A stored login makes the window's lock wait for it from here on.
    UserController(CoreSession &session, QWidget *window, WindowLock &lock, CommandTable &commands,
                   QObject *parent = nullptr);
    ~UserController() override;

    // Start-up, right after the main window is shown: when a user is stored
    // the window waits for the login (the lock) and the login shows; without
    // one nothing happens. Settings that cannot be read end the program
    // (N_LostSysFile).
    void StartLogin();
    void ToolButton9Click();

    TFrmInput &loginDialog() { return *m_login; }
    UserStore &users() { return *m_users; }

    // Ends the program (queued: it may be asked before the event loop runs).
    std::function<void()> endProgram;
    // Runs the modal user dialog (tests replace it).
    std::function<int(QDialog &)> runDialog;

private:
    CoreSession &m_session;
    QWidget *m_window;
    WindowLock &m_lock;
    std::unique_ptr<UserStore> m_users;
    std::unique_ptr<TFrmInput> m_login;
};

} // namespace rw
