/*
 * The user settings dialog. AfterShow clears the three new-value fields and shows the stored
 * user's id. BitBtn1Click unlocks those fields, and Button1Click checks them and then either
 * clears the stored user or sets a new name and password through UserStore. An Error thrown while
 * loading or saving becomes the N_LostSysFile message. Return in the last field acts as OK through
 * DoKeyDown.
 */
#include "app/UUser.h"

#include "common/errors.h"
#include "common/services.h"
#include "i18n/message_catalog.h"
#include "storage/users.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace rw {

namespace {

// Makes one of the three new-value fields: tagged 999 like the other input fields, capped at
// kMaxLength (18) characters, and disabled until BitBtn1Click enables it; password fields echo
// masked characters.
QLineEdit *edit(QWidget *parent, const char *name, bool password)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setProperty("Tag", 999);
    e->setMaxLength(TFrmUser::kMaxLength);
    e->setEnabled(false);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// The caption is decoded as UTF-8, so the Chinese literals passed in arrive as the intended
// characters.
QLabel *label(QWidget *parent, const char *name, const char *text)
{
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

TFrmUser::TFrmUser(UserStore &users, MessageService &messages, const MessageCatalog &catalog,
                   Language *language, QWidget *parent)
    : TfrmBase(language, parent), m_users(users), m_messages(messages), m_catalog(catalog)
{
    setObjectName(QStringLiteral("FrmUser"));
    setWindowTitle(QStringLiteral("用户设置"));
    setPlacement(Placement::ParentCentre);

    GroupBox1 = new QGroupBox(QStringLiteral("现有或默认用户"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    EdtDefaultUser = new QLineEdit(GroupBox1);
    EdtDefaultUser->setObjectName(QStringLiteral("EdtDefaultUser"));
    EdtDefaultUser->setProperty("Tag", 999);
    // Read-only: this field only shows the current user; new values go in Edit3 to Edit5.
    EdtDefaultUser->setReadOnly(true);
    EdtDefaultUser->setToolTip(QStringLiteral("若用户名为空,请点击按钮创建"));
    BitBtn1 = new QPushButton(QStringLiteral("创建/修改用户"), GroupBox1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    auto *current = new QHBoxLayout(GroupBox1);
    current->addWidget(EdtDefaultUser, 1);
    current->addWidget(BitBtn1);

    Label1 = label(this, "Label1", "新用户名:");
    Label2 = label(this, "Label2", "新密码:");
    Label3 = label(this, "Label3", "重复确认:");
    Edit3 = edit(this, "Edit3", false);
    Edit4 = edit(this, "Edit4", true);
    Edit5 = edit(this, "Edit5", true);
    auto *fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Edit3, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Edit4, 1, 1);
    fields->addWidget(Label3, 2, 0);
    fields->addWidget(Edit5, 2, 1);

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setMinimumWidth(340);

    connect(BitBtn1, &QPushButton::clicked, this, &TFrmUser::BitBtn1Click);
    connect(Button1, &QPushButton::clicked, this, &TFrmUser::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmUser::AfterShow()
{
    Edit3->clear();
    Edit4->clear();
    Edit5->clear();
    try {
        // A failing load leaves this field unchanged and shows a message; the dialog still opens,
        // and the fields stay usable.
        EdtDefaultUser->setText(m_users.LoadCredentials().userId);
    } catch (const Error &) {
        m_messages.information(m_catalog.GetMsgText("N_LostSysFile"));
    }
    EdtDefaultUser->setFocus();
}

void TFrmUser::BitBtn1Click()
{
    for (QLineEdit *e : {Edit3, Edit4, Edit5})
        e->setEnabled(true);
    Edit3->setFocus();
}

void TFrmUser::DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift)
{
    // Return or Enter in the confirmation field submits; setting key to 0 marks the key as used,
    // and the base handler is skipped for it.
    if (sender == Edit5 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        key = 0;
        Button1Click();
        return;
    }
    // Any other key, or Return in another field, goes to the base handler.
    TfrmBase::DoKeyDown(sender, key, shift);
}

void TFrmUser::Button1Click()
{
    // All three values are trimmed, so a name or password of spaces alone counts as empty, and
    // surrounding spaces are never stored.
    const QString name = Edit3->text().trimmed();
    const QString password = Edit4->text().trimmed();
    const QString again = Edit5->text().trimmed();
    try {
        // Both empty means clearing the user, and only after the operator answers Yes; No returns
        // with the dialog still open. The confirmation field is not checked in this branch.
        if (name.isEmpty() && password.isEmpty()) {
            if (!m_messages.standardConfirmation(m_catalog.GetMsgText("N_ClrNAndPwdYN")))
                return;
            m_users.ClearUser();
        } else if (name.isEmpty()) {
            m_messages.information(m_catalog.GetMsgText("N_NameOrPwdNoEmpt"));
            Edit3->setFocus();
            return;
        } else if (password.isEmpty()) {
            m_messages.information(m_catalog.GetMsgText("N_NameOrPwdNoEmpt"));
            Edit4->setFocus();
            return;
        } else if (password != again) {
            Edit4->setFocus();
            m_messages.information(m_catalog.GetMsgText("N_TwoPwdNotSame"));
            return;
        } else {
            m_users.SetUser(name, password);
        }
    } catch (const Error &) {
        // The dialog stays open after a store error, so the operator can retry or cancel.
        m_messages.information(m_catalog.GetMsgText("N_LostSysFile"));
        return;
    }
    // Reached only after ClearUser or SetUser returned without throwing; the dialog then closes as
    // Accepted.
    m_messages.information(m_catalog.GetMsgText("N_OptSuccess"));
    accept();
}

} // namespace rw
