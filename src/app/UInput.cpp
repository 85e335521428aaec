/*
 * Runs the login dialog. The constructor builds and lays out the name and password fields and the
 * two buttons. Enter in the password field and the OK button both go through Button1Click, which
 * checks that both fields are filled, asks the user store, and on success accepts the dialog and
 * calls loggedInHandler. A failed attempt blocks further attempts for kRetryDelayMs. Every way of
 * closing the dialog passes through done(), which calls endProgram unless a login has succeeded.
 */
#include "app/UInput.h"

#include "common/errors.h"
#include "common/services.h"
#include "i18n/message_catalog.h"
#include "storage/users.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace rw {

namespace {

// After a failed login, for this many milliseconds Button1Click ignores attempts and Button1 stays
// disabled.
constexpr int kRetryDelayMs = 1000;

} // namespace

TFrmInput::TFrmInput(UserStore &users, MessageService &messages, const MessageCatalog &catalog,
                     Language *language, QWidget *parent)
    : TfrmBase(language, parent), m_users(users), m_messages(messages), m_catalog(catalog)
{
    setObjectName(QStringLiteral("FrmInput"));
    setWindowTitle(QStringLiteral("用户名密码"));
    Label1 = new QLabel(QStringLiteral("用户名:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("密码:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setProperty("Tag", 999);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setProperty("Tag", 999);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setProperty("Tag", 999);
    Edit2->setEchoMode(QLineEdit::Password);
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto *fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Edit1, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Edit2, 1, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addLayout(fields, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setMinimumWidth(320);

    connect(Button1, &QPushButton::clicked, this, &TFrmInput::Button1Click);
    // Cancel rejects the dialog, and reject goes through done(), which ends the program when no
    // login has succeeded.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmInput::DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift)
{
    // Return or Enter in the password field submits the same way the OK button does; key is set to
    // 0 so the base handler does not act on it as well.
    if (sender == Edit2 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        key = 0;
        Button1Click();
        return;
    }
    TfrmBase::DoKeyDown(sender, key, shift);
}

void TFrmInput::Button1Click()
{
    // No check is made while the retry delay runs or once a login has succeeded, so a second click
    // or Enter cannot log in twice or cut the delay short.
    if (m_waiting || m_loggedIn)
        return;
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty()) {
        m_messages.information(m_catalog.GetMsgText("N_NameOrPwdNoEmpt"));
        Edit1->setFocus();
        return;
    }
    UserStore::Login result = UserStore::Login::Mismatch;
    try {
        result = m_users.CheckLogin(Edit1->text(), Edit2->text());
    } catch (const Error &) {
        // The settings could not be read: that is the one thing to say (the
        // name and password were not even compared).
        m_messages.information(m_catalog.GetMsgText("N_LostSysFile"));
        Edit1->setFocus();
        return;
    }
    if (result == UserStore::Login::Ok) {
        // m_loggedIn is set before accept(), because accept() goes through done(), which would
        // otherwise call endProgram.
        m_loggedIn = true;
        // The password is not left in the field after a successful login.
        Edit2->clear();
        accept();
        if (loggedInHandler)
            loggedInHandler();
        return;
    }
    // Guessing is slowed down: the next attempt is taken a second later.
    m_waiting = true;
    Button1->setEnabled(false);
    // The dialog is the timer's context, so the lambda does not run once the dialog is gone.
    QTimer::singleShot(kRetryDelayMs, this, [this] {
        m_waiting = false;
        Button1->setEnabled(true);
    });
    Edit1->setFocus();
    m_messages.information(m_catalog.GetMsgText("N_NameOrPwdMistake"));
}

void TFrmInput::done(int result)
{
    TfrmBase::done(result);
    if (!m_loggedIn && endProgram)
        endProgram();
}

} // namespace rw
