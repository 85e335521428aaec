#pragma once

#include "app/untBase.h"
#include "config/gui/device_dialog_context.h"
#include "console/dispatcher_links.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace rw {

class IpEdit;

// The address dialog "IP地址设置": a new address, mask and gateway for the
// selected device, checked before anything is sent. Not modal: the main
// window is disabled while it shows.
class TFrmIp : public TfrmBase, public AddressDialogLink
{
    Q_OBJECT
public:
    explicit TFrmIp(DeviceDialogContext context, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    IpEdit *IPEdit1 = nullptr;
    IpEdit *IPEdit2 = nullptr;
    IpEdit *IPEdit3 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QStatusBar *StatusBar1 = nullptr;

    // IP1Click: fills the edits from the device, disables the main window, shows.
    void ShowFor(const QString &deviceKey);
    void Button1Click();

    // AddressDialogLink
    QString ipText() const override;
    QString maskText() const override;
    QString gatewayText() const override;
    void closeDialog() override { close(); }

protected:
    void AfterShow() override;
    void AfterHide() override;

private:
    void resetAddress();

    DeviceDialogContext m_ctx;
    QString m_key;
    QLabel *m_macCaption = nullptr;
    QLabel *m_mac = nullptr;
};

} // namespace rw
