#pragma once

#include "app/untBase.h"

#include <QStringList>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace rw {

class Language;
class MessageCatalog;
class MessageService;

// The manual device list dialog ("手动添加设备"): addresses searched directly
// besides the broadcast. Only "确定" changes the main window's list and
// sys/IpList.dt.
class TFrmAddIP : public TfrmBase
{
    Q_OBJECT
public:
    struct Context
    {
        MessageService *messages = nullptr;
        const MessageCatalog *catalog = nullptr;
        // The addresses of the devices found by the last search, in tree order.
        std::function<QStringList()> foundAddresses;
        QString ipListFile;                             // sys/IpList.dt
        std::function<void(const QStringList &)> setManualList; // replaces CBIP's items
        // File dialogs; tests replace them. Empty result: cancelled.
        std::function<QString()> saveFileName;
        std::function<QString()> openFileName;
        // Translates the dialog and its popup menu at each showing.
        Language *language = nullptr;
    };

    TFrmAddIP(Context context, const QStringList &manualList, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QListWidget *CheckListBox1 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QPushButton *BitBtn6 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *EdtIP = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn7 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;
    QAction *N3 = nullptr;

    QStringList listItems() const;

    void BitBtn1Click();
    void SpeedButton1Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn4Click();
    void N1Click();
    void N2Click();
    void N3Click();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool addAddress(const QString &text);
    QString msg(const char *id) const;

    Context m_ctx;
};

} // namespace rw
