#pragma once

#include "app/untBase.h"
#include "config/gui/device_dialog_context.h"
#include "console/dispatcher_links.h"
#include "protocol/frames.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace rw {

// The alarm input dialog "告警类型设置": the alarm mode of the device's two
// inputs. The main window stays enabled.
class TFrmAlarmType : public TfrmBase, public AlarmInputDialogLink
{
    Q_OBJECT
public:
    explicit TFrmAlarmType(DeviceDialogContext context, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr; // "第一路"
    QGroupBox *GroupBox2 = nullptr; // "第二路"
    // RadioButton1..4 input 1, RadioButton5..8 input 2, in the order of the
    // modes: low level, high level, level change, unchanged.
    QRadioButton *RadioButton[8] = {};
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

    void ShowFor(const QString &deviceKey);
    void Button1Click();
    AlarmInputMode mode(int input) const; // input 0 or 1

    void closeDialog() override { close(); }

protected:
    void AfterShow() override;
    void AfterHide() override;

private:
    DeviceDialogContext m_ctx;
    QString m_key;
};

} // namespace rw
