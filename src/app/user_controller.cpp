#include "app/user_controller.h"

#include "app/UInput.h"
#include "app/UUser.h"
#include "app/command_table.h"
#include "app/window_lock.h"
#include "common/errors.h"
#include "console/core_session.h"
#include "storage/users.h"

#include <QCoreApplication>
#include <QWidget>

namespace rw {

UserController::UserController(CoreSession &session, QWidget *window, WindowLock &lock, CommandTable &commands,
                               QObject *parent)
    : QObject(parent), m_session(session), m_window(window), m_lock(lock),
      m_users(std::make_unique<UserStore>(session.settings))
{
    endProgram = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
    };
    // Not a child of the window: the window is disabled while it asks.
    m_login = std::make_unique<TFrmInput>(*m_users, *session.console.messages, session.catalog,
                                          &session.language, nullptr);
    m_login->loggedInHandler = [this] { m_lock.setLoginPending(false); };
    m_login->endProgram = [this] {
        if (endProgram)
            endProgram();
    };
    commands.add(QStringLiteral("ToolButton9"), [this] { ToolButton9Click(); });
    // Known before the window first shows: what waits for the login (the
    // timed save, a search) is held back from the start. Settings that
    // cannot be read are said by StartLogin.
    try {
        if (m_users->LoadCredentials().loginRequired())
            m_lock.setLoginPending(true);
    } catch (const Error &) {
        m_lock.setLoginPending(true);
    }
}

UserController::~UserController() = default;

void UserController::StartLogin()
{
    Credentials stored;
    try {
        stored = m_users->LoadCredentials();
    } catch (const Error &) {
        m_session.console.messages->information(m_session.catalog.GetMsgText("N_LostSysFile"));
        if (endProgram)
            endProgram();
        return;
    }
    if (!stored.loginRequired()) {
        m_lock.setLoginPending(false);
        return;
    }
    m_lock.setLoginPending(true);
    m_login->show();
    m_login->raise();
    m_login->activateWindow();
}

void UserController::ToolButton9Click()
{
    TFrmUser dialog(*m_users, *m_session.console.messages, m_session.catalog, &m_session.language, m_window);
    if (runDialog)
        runDialog(dialog);
    else
        dialog.exec();
}

} // namespace rw
