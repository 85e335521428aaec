#pragma once

#include "app/untBase.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace rw {

class MessageCatalog;
class MessageService;
class UserStore;

// "用户名密码": the login of a protected console. Made once at start-up and
// kept for the whole run; shown (not modal, on top) while the main window
// waits disabled. A login that succeeds closes it and calls loggedIn; cancel,
// or closing it any other way before a login, calls endProgram. A failed
// login is said, and the dialog takes the next attempt only a second later.
class TFrmInput : public TfrmBase
{
    Q_OBJECT
public:
    TFrmInput(UserStore &users, MessageService &messages, const MessageCatalog &catalog,
              Language *language = nullptr, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr; // "用户名:"
    QLabel *Label2 = nullptr; // "密码:"
    QLabel *Image1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *Button1 = nullptr; // "确定"
    QPushButton *Button2 = nullptr; // "取消"

    bool loggedIn() const { return m_loggedIn; }
    // True for a second after a failed login: attempts are not taken.
    bool waiting() const { return m_waiting; }

    void Button1Click();
    void done(int result) override;

    std::function<void()> loggedInHandler;
    std::function<void()> endProgram;

protected:
    void DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift) override;

private:
    UserStore &m_users;
    MessageService &m_messages;
    const MessageCatalog &m_catalog;
    bool m_loggedIn = false;
    bool m_waiting = false;
};

} // namespace rw
