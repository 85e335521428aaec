#pragma once

#include "app/untBase.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace rw {

class FolderChooser;
class MessageCatalog;
class MessageService;
class Settings;

// "定时保存告警信息设置": whether and when the alarm list is saved once a day,
// and where to (the database or daily text files in a folder). Reads and
// writes [AutoSave] of the settings; closes with OK only after writing.
class TFrmSaveInTime : public TfrmBase
{
    Q_OBJECT
public:
    TFrmSaveInTime(Settings &settings, MessageService &messages, const MessageCatalog &catalog,
                   FolderChooser &folders, Language *language, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr; // "定时设置"
    QRadioButton *RBYes = nullptr;
    QRadioButton *RBNo = nullptr;
    QGroupBox *GroupBox2 = nullptr; // "定时保存时间"
    QSpinBox *spEdtHH = nullptr;
    QSpinBox *spEdtMM = nullptr;
    QSpinBox *spEdtSS = nullptr;
    QLabel *Label1 = nullptr; // "时"
    QLabel *Label2 = nullptr; // "分"
    QLabel *Label3 = nullptr; // "秒"
    QGroupBox *GroupBox3 = nullptr; // "保存类型"
    QRadioButton *RBSaveToDB = nullptr;
    QRadioButton *RBSaveToTxt = nullptr;
    QLineEdit *EdtPath = nullptr;
    QPushButton *BtnBrowse = nullptr;
    QPushButton *Button1 = nullptr; // "确定"
    QPushButton *Button2 = nullptr; // "退出"

    void Button1Click();
    void BtnBrowseClick();

protected:
    void AfterShow() override;

private:
    void saveTypeChanged();

    Settings &m_settings;
    MessageService &m_messages;
    const MessageCatalog &m_catalog;
    FolderChooser &m_folders;
};

} // namespace rw
