#pragma once

#include "app/untBase.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rw {

class MessageCatalog;
class MessageService;
class UserStore;

// "用户设置": sets, changes or clears the one user of the console (the old
// password is not asked: whoever is logged in may). Takes effect at the next
// start. Made per use, modal.
class TFrmUser : public TfrmBase
{
    Q_OBJECT
public:
    static constexpr int kMaxLength = 18;

    TFrmUser(UserStore &users, MessageService &messages, const MessageCatalog &catalog,
             Language *language = nullptr, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr; // "现有或默认用户"
    QLineEdit *EdtDefaultUser = nullptr;
    QPushButton *BitBtn1 = nullptr; // "创建/修改用户"
    QLabel *Label1 = nullptr;       // "新用户名:"
    QLabel *Label2 = nullptr;       // "新密码:"
    QLabel *Label3 = nullptr;       // "重复确认:"
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QLineEdit *Edit5 = nullptr;
    QPushButton *Button1 = nullptr; // "确定"
    QPushButton *Button2 = nullptr; // "取消"

    void BitBtn1Click();
    void Button1Click();

protected:
    void AfterShow() override;
    void DoKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift) override;

private:
    UserStore &m_users;
    MessageService &m_messages;
    const MessageCatalog &m_catalog;
};

} // namespace rw
