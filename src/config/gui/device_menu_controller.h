#pragma once

#include "config/arp_probe.h"
#include "config/device_commands.h"
#include "config/gui/device_dialog_context.h"
#include "config/gui/device_page.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

class QAction;
class QTabWidget;
class QTimer;
class QWidget;

namespace rw {

class WindowLock;

class CommandTable;
class CoreSession;
class TFrmAlarmType;
class TFrmDName;
class TFrmIp;

// What the device menu controller sees of the main window.
class DeviceMenuWindow
{
public:
    virtual ~DeviceMenuWindow() = default;
    virtual QWidget *deviceMenuWindowWidget() = 0;
    virtual QTabWidget *workPages() const = 0;
    virtual QAction *menuAction(const QString &objectName) const = 0;
    virtual WindowLock &windowLock() = 0;
};

// The device popup menu: the selected device's web page, name, address,
// factory reset, web service and alarm inputs. Registers MAC1, DName, IP1,
// N11, actStartWebService1, actStopWebService1 and N17. The dialogs are made
// on first use and kept; they answer the dispatcher through its links.
class DeviceMenuController : public QObject
{
    Q_OBJECT
public:
    DeviceMenuController(CoreSession &session, DeviceMenuWindow &window, CommandTable &commands,
                         QObject *parent = nullptr);
    ~DeviceMenuController() override;

    void MAC1Click();
    void DNameClick();
    void IP1Click();
    void N11Click();
    void N17Click();
    // Tag 1 switches the web service on, 0 off.
    void actStartWebServiceExecute(QAction *action);

    TFrmIp &addressDialog();
    TFrmDName &nameDialog();
    TFrmAlarmType &alarmInputDialog();
    DeviceCommands &commands() { return m_commands; }

    // Who answers for an address (tests script it).
    void setArp(ArpProbe *arp);
    // Makes the browser of a device's page (tests replace it).
    std::function<QWidget *(const QUrl &url, QWidget *parent)> makeBrowser;

private:
    DeviceDialogContext dialogContext();

    CoreSession &m_session;
    DeviceMenuWindow &m_window;
    DeviceCommands m_commands;
    NeighbourTableArp m_realArp;
    ArpProbe *m_arp;
    std::unique_ptr<TFrmIp> m_address;
    std::unique_ptr<TFrmDName> m_name;
    std::unique_ptr<TFrmAlarmType> m_alarmInputs;
};

} // namespace rw
