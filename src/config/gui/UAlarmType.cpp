/*
 * Dialog that picks an alarm mode for each of a device's two inputs and sends both modes. Each
 * input has four radio buttons, stored so that index 4 × input + mode follows the order of
 * AlarmInputMode. ShowFor records the device key before showing. Button1Click looks the device up
 * again by that key, sends both modes and reports failures through the console's message service.
 * Button1 is disabled after each press and enabled again by AfterShow.
 */
#include "config/gui/UAlarmType.h"

#include "common/console.h"
#include "common/errors.h"
#include "config/device_commands.h"
#include "i18n/message_catalog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace rw {

TFrmAlarmType::TFrmAlarmType(DeviceDialogContext context, QWidget *parent)
    : TfrmBase(context.language, parent), m_ctx(std::move(context))
{
    setObjectName(QStringLiteral("FrmAlarmType"));
    setWindowTitle(QStringLiteral("告警类型设置"));
    setStayOnTop(false);
    const char *const captions[] = {"低电平告警", "高电平告警", "电平变化告警", "不更改"};
    auto *groups = new QHBoxLayout;
    for (int g = 0; g < 2; ++g) {
        auto *box = new QGroupBox(g == 0 ? QStringLiteral("第一路") : QStringLiteral("第二路"), this);
        box->setObjectName(QStringLiteral("GroupBox%1").arg(g + 1));
        auto *column = new QVBoxLayout(box);
        for (int m = 0; m < 4; ++m) {
            auto *r = new QRadioButton(QString::fromUtf8(captions[m]), box);
            r->setObjectName(QStringLiteral("RadioButton%1").arg(4 * g + m + 1));
            column->addWidget(r);
            RadioButton[4 * g + m] = r;
        }
        // The fourth button of each input, "不更改", starts checked, e.g. RadioButton[7] for the
        // second input.
        RadioButton[4 * g + 3]->setChecked(true);
        groups->addWidget(box);
        (g == 0 ? GroupBox1 : GroupBox2) = box;
    }
    QHBoxLayout *buttons = OkCancelRow(this, Button1, Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TFrmAlarmType::Button1Click);
}

void TFrmAlarmType::ShowFor(const QString &deviceKey)
{
    m_key = deviceKey;
    show();
    raise();
}

void TFrmAlarmType::AfterShow()
{
    Button1->setEnabled(true);
}

void TFrmAlarmType::AfterHide()
{
    TellMainWindowDialogClosed(m_ctx.mainWindow);
}

AlarmInputMode TFrmAlarmType::mode(int input) const
{
    // For example, RadioButton[6] checked for input 1 gives AlarmInputMode(2); if no button is
    // checked, the result is Unchanged.
    for (int m = 0; m < 4; ++m)
        if (RadioButton[4 * input + m]->isChecked())
            return AlarmInputMode(m);
    return AlarmInputMode::Unchanged;
}

void TFrmAlarmType::Button1Click()
{
    Button1->setEnabled(false); // until the dialog is shown again
    // The device is looked up at the time of the press, so a device that has gone since the dialog
    // was shown becomes DeviceGoneError.
    const std::optional<CommandDevice> device = CommandDeviceOf(*m_ctx.registry, m_key);
    try {
        if (!device)
            throw DeviceGoneError();
        m_ctx.commands->SetAlarmInputs(*device, mode(0), mode(1));
    } catch (const Error &e) {
        m_ctx.console->messages->plain(m_ctx.catalog->GetMsgText(CommandFailureTextId(e)));
    }
}

} // namespace rw
