/*
 * Builds and runs the dialog that sets the daily timed save of alarms: an on/off pair, an
 * hour-minute-second time, and a target that is either the database or a folder for text files.
 * AfterShow loads the controls from the settings. The two target radios keep the path box and the
 * browse button enabled only for text output. Button1Click checks the input, writes every value
 * and only then accepts, while Button2 rejects without writing anything.
 */
#include "alarms/gui/USaveInTime.h"

#include "app/folder_chooser.h"
#include "common/errors.h"
#include "common/services.h"
#include "i18n/message_catalog.h"
#include "storage/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace rw {

TFrmSaveInTime::TFrmSaveInTime(Settings &settings, MessageService &messages, const MessageCatalog &catalog,
                               FolderChooser &folders, Language *language, QWidget *parent)
    : TfrmBase(language, parent), m_settings(settings), m_messages(messages), m_catalog(catalog), m_folders(folders)
{
    setObjectName(QStringLiteral("FrmSaveInTime"));
    setWindowTitle(QStringLiteral("定时保存告警信息设置"));
    // Sets the object name from a Latin-1 C string and returns the widget; the result is not used
    // here.
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };

    GroupBox1 = new QGroupBox(QStringLiteral("定时设置"), this);
    named(GroupBox1, "GroupBox1");
    RBYes = new QRadioButton(QStringLiteral("设置"), GroupBox1);
    named(RBYes, "RBYes");
    RBNo = new QRadioButton(QStringLiteral("取消"), GroupBox1);
    named(RBNo, "RBNo");
    auto *l1 = new QHBoxLayout(GroupBox1);
    l1->addWidget(RBYes);
    l1->addWidget(RBNo);
    l1->addStretch();

    GroupBox2 = new QGroupBox(QStringLiteral("定时保存时间"), this);
    named(GroupBox2, "GroupBox2");
    auto *l2 = new QHBoxLayout(GroupBox2);
    // Adds one spin box ranging from 0 to max and its unit label to the row, writing both back
    // through the pointer references so the members are set once the call returns; hours go to 23,
    // minutes and seconds to 59.
    const auto spin = [&](QSpinBox *&box, const char *name, int max, QLabel *&label, const char *labelName,
                          const QString &unit) {
        box = new QSpinBox(GroupBox2);
        named(box, name);
        box->setRange(0, max);
        box->setProperty("Tag", 999);
        label = new QLabel(unit, GroupBox2);
        named(label, labelName);
        l2->addWidget(box);
        l2->addWidget(label);
    };
    spin(spEdtHH, "spEdtHH", 23, Label1, "Label1", QStringLiteral("时"));
    spin(spEdtMM, "spEdtMM", 59, Label2, "Label2", QStringLiteral("分"));
    spin(spEdtSS, "spEdtSS", 59, Label3, "Label3", QStringLiteral("秒"));
    l2->addStretch();

    GroupBox3 = new QGroupBox(QStringLiteral("保存类型"), this);
    named(GroupBox3, "GroupBox3");
    RBSaveToDB = new QRadioButton(QStringLiteral("保存到数据库"), GroupBox3);
    named(RBSaveToDB, "RBSaveToDB");
    RBSaveToTxt = new QRadioButton(QStringLiteral("保存到文本文件"), GroupBox3);
    named(RBSaveToTxt, "RBSaveToTxt");
    EdtPath = new QLineEdit(GroupBox3);
    named(EdtPath, "EdtPath");
    // The path can only be filled by the browse button or loaded from the settings, never typed.
    EdtPath->setReadOnly(true);
    EdtPath->setProperty("Tag", 999);
    EdtPath->setMinimumWidth(260);
    BtnBrowse = new QPushButton(QStringLiteral("..."), GroupBox3);
    named(BtnBrowse, "BtnBrowse");
    BtnBrowse->setProperty("Tag", 999);
    BtnBrowse->setAutoDefault(false);
    auto *l3 = new QGridLayout(GroupBox3);
    l3->addWidget(RBSaveToDB, 0, 0, 1, 2);
    l3->addWidget(RBSaveToTxt, 1, 0, 1, 2);
    l3->addWidget(EdtPath, 2, 0);
    l3->addWidget(BtnBrowse, 2, 1);

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    named(Button1, "Button1");
    Button2 = new QPushButton(QStringLiteral("退出"), this);
    named(Button2, "Button2");
    for (QPushButton *b : {Button1, Button2})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addWidget(GroupBox3);
    layout->addLayout(buttons);

    // Both radios report to saveTypeChanged, so one switch in the exclusive pair calls it twice
    // (once for the toggle off, once for the toggle on); it reads the checked state rather than
    // the signal argument, so the extra call changes nothing.
    connect(RBSaveToDB, &QRadioButton::toggled, this, &TFrmSaveInTime::saveTypeChanged);
    connect(RBSaveToTxt, &QRadioButton::toggled, this, &TFrmSaveInTime::saveTypeChanged);
    connect(BtnBrowse, &QPushButton::clicked, this, &TFrmSaveInTime::BtnBrowseClick);
    connect(Button1, &QPushButton::clicked, this, &TFrmSaveInTime::Button1Click);
    // Exit rejects, so the settings are left as they were.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmSaveInTime::AfterShow()
{
    (m_settings.ReadAutoSaveActive() == 1 ? RBYes : RBNo)->setChecked(true);
    // Any stored save type other than 1 selects text files, so 0 or an unexpected value shows the
    // folder option; the stored path is shown only in that case.
    const bool toText = m_settings.ReadSaveType() != 1;
    (toText ? RBSaveToTxt : RBSaveToDB)->setChecked(true);
    EdtPath->setText(toText ? m_settings.ReadSavePath() : QString());
    // Called directly so the enabled state matches the radios even when setChecked emits no
    // toggle.
    saveTypeChanged();
    spEdtHH->setValue(m_settings.ReadSaveHH());
    spEdtMM->setValue(m_settings.ReadSaveMM());
    spEdtSS->setValue(m_settings.ReadSaveSS());
}

void TFrmSaveInTime::saveTypeChanged()
{
    const bool toText = RBSaveToTxt->isChecked();
    EdtPath->setEnabled(toText);
    BtnBrowse->setEnabled(toText);
}

void TFrmSaveInTime::BtnBrowseClick()
{
    // The folder dialog starts at the current path; cancelling leaves the text unchanged.
    const std::optional<QString> folder =
        m_folders.ChooseFolder(this, m_catalog.GetMsgText("N_PlsSelADir"), EdtPath->text().trimmed());
    if (!folder)
        return;
    // The chosen folder gets native separators and exactly one trailing separator, e.g. on Windows
    // "D:/alarm" becomes "D:\alarm\", while "D:\alarm\" stays as it is.
    QString path = QDir::toNativeSeparators(*folder);
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    EdtPath->setText(path);
}

void TFrmSaveInTime::Button1Click()
{
    const bool toText = RBSaveToTxt->isChecked();
    const QString path = EdtPath->text().trimmed();
    // A text target needs a non-empty path naming an existing folder; the database target ignores
    // the path entirely.
    if (toText && (path.isEmpty() || !QFileInfo(path).isDir())) {
        m_messages.plain(m_catalog.GetMsgText("N_EmptyDirOrNotExists"));
        EdtPath->setFocus();
        return;
    }
    // With timed saving on, a time of 00:00:00 is refused; with it off, any time including zero is
    // stored as entered.
    if (RBYes->isChecked() && spEdtHH->value() == 0 && spEdtMM->value() == 0 && spEdtSS->value() == 0) {
        m_messages.plain(m_catalog.GetMsgText("N_PlsSetTime"));
        return;
    }
    // If one write throws, the writes after it are skipped and the dialog stays open, showing the
    // error's message after the catalog text.
    try {
        m_settings.WriteSavePath(toText ? EdtPath->text() : QString());
        // Type 0 means text files and 1 means the database, which is what AfterShow reads back.
        m_settings.WriteSaveType(toText ? 0 : 1);
        m_settings.WriteAutoSaveActive(RBYes->isChecked() ? 1 : 0);
        m_settings.WriteSaveHH(spEdtHH->value());
        m_settings.WriteSaveMM(spEdtMM->value());
        m_settings.WriteSaveSS(spEdtSS->value());
    } catch (const Error &e) {
        m_messages.plain(m_catalog.GetMsgText("N_OptErrReason") + e.message());
        return;
    }
    // Accepted only after every write has gone through, so a caller can treat Accepted as saved.
    accept();
}

} // namespace rw
