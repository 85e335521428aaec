/*
 * Builds a dialog with three radio buttons choosing which device type a search asks for, and
 * preselects the one that matches the stored search type. OK turns the checked button into a
 * DeviceType, writes its text through Settings and reports the outcome through MessageService. The
 * dialog closes only when the write succeeds; Cancel rejects without touching the settings.
 */
#include "devices/gui/UFilterDevice.h"

#include "common/device_type.h"
#include "common/errors.h"

#include "i18n/message_catalog.h"
#include "storage/settings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace rw {

TFrmFilterDevice::TFrmFilterDevice(Settings &settings, MessageService &messages, const MessageCatalog &catalog,
                                   QWidget *parent, Language *language)
    : TfrmBase(language, parent), m_settings(settings), m_messages(messages), m_catalog(catalog)
{
    setObjectName(QStringLiteral("FrmFilterDevice"));
    setWindowTitle(QStringLiteral("指定搜索设备"));
    GroupBox1 = new QGroupBox(QStringLiteral("设备类型"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    RBSerial = new QRadioButton(QStringLiteral("串口服务器"), GroupBox1);
    RBSerial->setObjectName(QStringLiteral("RBSerial"));
    RBSwitch = new QRadioButton(QStringLiteral("以太网交换机"), GroupBox1);
    RBSwitch->setObjectName(QStringLiteral("RBSwitch"));
    RBAll = new QRadioButton(QStringLiteral("全部设备"), GroupBox1);
    RBAll->setObjectName(QStringLiteral("RBAll"));
    // The three buttons share GroupBox1 as parent, so Qt keeps them mutually exclusive.
    auto *g = new QVBoxLayout(GroupBox1);
    g->addWidget(RBSerial);
    g->addWidget(RBSwitch);
    g->addWidget(RBAll);

    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    // As the default button, OK is triggered by Enter.
    BtnOK->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmFilterDevice::BtnOKClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    const QString type = m_settings.ReadSearchType();
    // A stored "11" checks RBSwitch and "12" checks RBSerial. Any other value falls back to RBAll,
    // so one button is always checked at start.
    if (type == QLatin1String("11"))
        RBSwitch->setChecked(true);
    else if (type == QLatin1String("12"))
        RBSerial->setChecked(true);
    else
        RBAll->setChecked(true);
}

void TFrmFilterDevice::BtnOKClick()
{
    // With neither the serial nor the switch button checked, the choice is Any, which covers
    // RBAll.
    const DeviceType type = RBSerial->isChecked()   ? DeviceType::SerialServer
                            : RBSwitch->isChecked() ? DeviceType::Switch
                                                    : DeviceType::Any;
    // Success is said only once the choice is in the settings file; a write
    // that fails is said instead and the dialog stays.
    try {
        m_settings.WriteSearchType(DeviceTypeText(type));
    } catch (const Error &e) {
        // The catalog's reason text is followed by the error's own message; the return keeps the
        // dialog open so the user can try again or cancel.
        m_messages.plain(m_catalog.GetMsgText("N_OptErrReason") + e.message());
        return;
    }
    // The success message is shown before accept closes the dialog.
    m_messages.plain(m_catalog.GetMsgText("N_OptSuccess"));
    accept();
}

} // namespace rw
