#pragma once

#include "app/untBase.h"

#include "storage/adapter_info.h"

#include <QList>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace rw {

struct Console;
class MessageCatalog;
class MessageService;

// "绑定网卡": which adapter the console listens and sends on. OK makes the
// selected adapter's address the current adapter address; what follows the
// dialog (saving it, binding the endpoint again) is the caller's, and only
// after OK. With no adapter listed, OK says that none was found and changes
// nothing.
class TFrmSelectIp : public TfrmBase
{
    Q_OBJECT
public:
    TFrmSelectIp(Console &console, const MessageCatalog &catalog, QWidget *parent = nullptr,
                 Language *language = nullptr);

    QLabel *Label1 = nullptr;      // "当前选择的网卡"
    QLabel *lblSelectIp = nullptr; // the current adapter address
    QComboBox *cbbSelectIp = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

    void Button1Click();

    // The system's adapters (tests list their own).
    std::function<QList<AdapterInfo>()> adapters = GetAdapterList;

protected:
    void AfterShow() override;

private:
    Console &m_console;
    const MessageCatalog &m_catalog;
    QStringList m_addresses; // per entry of cbbSelectIp
};

} // namespace rw
