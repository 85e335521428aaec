/*
 * Edits a device's address, mask and gateway in three IpEdit fields filled from the registry, and
 * sends them with SetNetwork on OK. CheckAddressInput may refuse first; the refusal chooses the
 * kind of message box and whether the address edit goes back to the registry's value. An ARP
 * lookup of the new address then makes the operator confirm when another machine may own it, or
 * when ownership cannot be checked. The MAC in the status bar is taken from the device key.
 */
#include "config/gui/UIP.h"

#include "app/window_lock.h"
#include "common/console.h"
#include "common/errors.h"
#include "config/arp_probe.h"
#include "config/device_commands.h"
#include "config/gui/ip_edit.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "protocol/codec.h"
#include "devices/device_info.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace rw {

TFrmIp::TFrmIp(DeviceDialogContext context, QWidget *parent)
    : TfrmBase(context.language, parent), m_ctx(std::move(context))
{
    setObjectName(QStringLiteral("FrmIp"));
    setWindowTitle(QStringLiteral("IP地址设置"));
    GroupBox1 = new QGroupBox(QStringLiteral("使用下面的IP地址"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label1 = new QLabel(QStringLiteral("IP地址："), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("子网掩码："), GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(QStringLiteral("默认网关："), GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));
    IPEdit1 = new IpEdit(GroupBox1);
    IPEdit1->setObjectName(QStringLiteral("IPEdit1"));
    IPEdit2 = new IpEdit(GroupBox1);
    IPEdit2->setObjectName(QStringLiteral("IPEdit2"));
    IPEdit3 = new IpEdit(GroupBox1);
    IPEdit3->setObjectName(QStringLiteral("IPEdit3"));
    auto *grid = new QGridLayout(GroupBox1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(IPEdit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(IPEdit2, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(IPEdit3, 2, 1);
    QHBoxLayout *buttons = OkCancelRow(this, Button1, Button2);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    m_macCaption = new QLabel(QStringLiteral("Mac："), StatusBar1);
    m_macCaption->setObjectName(QStringLiteral("StatusBar1_Panel0"));
    m_macCaption->setProperty("Tag", 999);
    m_mac = new QLabel(StatusBar1);
    m_mac->setObjectName(QStringLiteral("StatusBar1_Panel1"));
    m_mac->setProperty("Tag", 999);
    StatusBar1->addWidget(m_macCaption);
    StatusBar1->addWidget(m_mac, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    connect(Button1, &QPushButton::clicked, this, &TFrmIp::Button1Click);
}

void TFrmIp::ShowFor(const QString &deviceKey)
{
    m_key = deviceKey;
    const DeviceRegistry &r = *m_ctx.registry;
    using namespace device_info;
    // Registry values are trimmed before they are set.
    IPEdit1->setText(r.attribute(deviceKey, kIp).trimmed());
    IPEdit2->setText(r.attribute(deviceKey, kMask).trimmed());
    IPEdit3->setText(r.attribute(deviceKey, kGateway).trimmed());
    // The MAC text is derived from the device key, not read from the registry.
    m_mac->setText(MacTextFromKey(deviceKey));
    if (m_ctx.lock)
        m_ctx.lock->hold(this);
    show();
    raise();
}

void TFrmIp::AfterShow()
{
    // Other languages show the catalog's word for the MAC panel.
    const bool chinese = !m_ctx.console || m_ctx.console->langId == 0;
    // Without a console the Chinese caption is used.
    m_macCaption->setText(chinese ? QStringLiteral("Mac：") : m_ctx.catalog->GetMsgText("N_MACAddr"));
}

void TFrmIp::AfterHide()
{
    if (m_ctx.lock)
        m_ctx.lock->release(this);
    TellMainWindowDialogClosed(m_ctx.mainWindow);
}

QString TFrmIp::ipText() const
{
    return IPEdit1->text();
}

QString TFrmIp::maskText() const
{
    return IPEdit2->text();
}

QString TFrmIp::gatewayText() const
{
    return IPEdit3->text();
}

void TFrmIp::resetAddress()
{
    // Only the address is restored; the mask and gateway keep what was typed.
    IPEdit1->setText(m_ctx.registry->attribute(m_key, device_info::kIp).trimmed());
}

void TFrmIp::Button1Click()
{
    MessageService &box = *m_ctx.console->messages;
    // The address is checked as its four separate fields rather than as dotted text.
    const std::array<QString, 4> fields{IPEdit1->field(0), IPEdit1->field(1), IPEdit1->field(2), IPEdit1->field(3)};
    if (const std::optional<Refusal> r = CheckAddressInput(fields, maskText(), gatewayText(), *m_ctx.catalog)) {
        switch (r->box) {
        case Refusal::Box::Information:
            box.information(r->text);
            break;
        case Refusal::Box::Tip:
            box.warning(QStringLiteral("提示"), r->text);
            break;
        case Refusal::Box::Plain:
            box.plain(r->text);
            break;
        }
        // The address edit is reset only when the refusal asks for it.
        if (r->resetAddress)
            resetAddress();
        return;
    }
    // Another machine answering for the new address is asked about; the
    // device itself answering (its address kept) is no conflict.
    const QString owner = m_ctx.arp ? m_ctx.arp->ArpOwner(ipText()) : QString();
    // Without an ARP probe the owner is empty. A real owner counts as a conflict only when it is
    // not "NO" (in any case) and its last twelve characters differ from the device key's last
    // twelve.
    if (ArpUnchecked(owner)) {
        // This system cannot ask who owns the address: the operator decides.
        if (!box.confirm(m_ctx.catalog->GetMsgText("N_IpConflictUncheckedCon_Ps")
                             .replace(QLatin1String("%s"), ipText())))
            return;
    } else if (!owner.isEmpty() && owner.toUpper() != QLatin1String("NO") &&
               owner.right(12) != m_key.right(12)) {
        // "%s" in the message becomes the new address; declining returns without sending.
        if (!box.confirm(m_ctx.catalog->GetMsgText("N_IpConflictCon_Ps").replace(QLatin1String("%s"), ipText())))
            return;
    }
    // The device is resolved again from the key; if it is gone, DeviceGoneError goes to the same
    // handler as failures of SetNetwork.
    const std::optional<CommandDevice> device = CommandDeviceOf(*m_ctx.registry, m_key);
    try {
        if (!device)
            throw DeviceGoneError();
        m_ctx.commands->SetNetwork(*device, ipText(), maskText(), gatewayText());
    } catch (const Error &e) {
        // The error is mapped to a catalog text id and shown in a plain box.
        box.plain(m_ctx.catalog->GetMsgText(CommandFailureTextId(e)));
    }
}

} // namespace rw
