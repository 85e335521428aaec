/*
 * Lets the operator pick a network adapter. AfterShow fills the combo box from adapters() and
 * keeps each entry's address in m_addresses at the same index. Button1Click maps the chosen index
 * back to an address and writes it into the console's adapterIp. The label shows the address that
 * was current when the dialog was shown. Only OK with an entry selected changes anything; Cancel
 * just rejects.
 */
#include "app/USelectIp.h"

#include "common/console.h"
#include "i18n/message_catalog.h"
#include "storage/adapter_info.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rw {

TFrmSelectIp::TFrmSelectIp(Console &console, const MessageCatalog &catalog, QWidget *parent,
                           Language *language)
    : TfrmBase(language, parent), m_console(console), m_catalog(catalog)
{
    setObjectName(QStringLiteral("FrmSelectIp"));
    setWindowTitle(QStringLiteral("绑定网卡"));
    setPlacement(Placement::ParentCentre);
    Label1 = new QLabel(QStringLiteral("当前选择的网卡"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    lblSelectIp = new QLabel(this);
    lblSelectIp->setObjectName(QStringLiteral("lblSelectIp"));
    lblSelectIp->setProperty("Tag", 999); // an address, not a text
    cbbSelectIp = new QComboBox(this);
    cbbSelectIp->setObjectName(QStringLiteral("cbbSelectIp"));
    cbbSelectIp->setProperty("Tag", 999);
    cbbSelectIp->setMinimumWidth(360);
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto *current = new QHBoxLayout;
    current->addWidget(Label1);
    current->addWidget(lblSelectIp, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(current);
    layout->addWidget(cbbSelectIp);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TFrmSelectIp::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmSelectIp::AfterShow()
{
    cbbSelectIp->clear();
    // Both lists are cleared together so that, on a second showing, combo entry i still matches
    // m_addresses[i].
    m_addresses.clear();
    for (const AdapterInfo &a : adapters()) {
        cbbSelectIp->addItem(a.ip + QLatin1Char(' ') + a.description);
        m_addresses << a.ip;
    }
    // Index -1 leaves nothing selected when no adapter was listed, which Button1Click reads as
    // nothing to choose.
    cbbSelectIp->setCurrentIndex(cbbSelectIp->count() > 0 ? 0 : -1);
    lblSelectIp->setText(m_console.adapterIp);
}

void TFrmSelectIp::Button1Click()
{
    const int i = cbbSelectIp->currentIndex();
    // This range check also covers an empty combo box, where currentIndex is -1.
    if (i < 0 || i >= m_addresses.size()) {
        // Nothing to choose: nothing changes, and it says why.
        m_console.messages->plain(m_catalog.GetMsgText("N_NoAdapterFound"));
        reject();
        return;
    }
    // Only the address is stored; the description shown after the space in the combo entry is for
    // display alone.
    m_console.adapterIp = m_addresses.at(i);
    m_console.messages->plain(m_catalog.GetMsgText("N_OptSuccess"));
    accept();
}

} // namespace rw
