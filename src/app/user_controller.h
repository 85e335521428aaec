#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace rw {

class CommandTable;
class CoreSession;
class TFrmInput;
class UserStore;

// The console's one user: the login at start-up and "用户设置" (ToolButton9).
class UserController : public QObject
{
    Q_OBJECT
public:
    UserController(CoreSession &session, QWidget *window, CommandTable &commands, QObject *parent = nullptr);
    ~UserController() override;

    // Start-up, right after the main window is shown: when a user is stored
    // the window is disabled and the login shown; without one nothing
    // happens. Settings that cannot be read end the program (N_LostSysFile).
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
    std::unique_ptr<UserStore> m_users;
    std::unique_ptr<TFrmInput> m_login;
};

} // namespace rw
