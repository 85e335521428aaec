/*
 * Binds the single-device menu commands to their handlers: the address, name and alarm input
 * dialogs, factory reset, the web service switch and the device's web page in a work tab. The
 * dialogs are made on first use with a context of session services and registered as dispatcher
 * links, which the destructor clears. Each handler acts on the console's device that is selected
 * when it runs. Device commands go through a runner that pauses by sleeping the calling thread.
 */
#include "config/gui/device_menu_controller.h"

#include "app/command_table.h"
#include "common/errors.h"
#include "config/gui/UAlarmType.h"
#include "config/gui/UDeviceName.h"
#include "config/gui/UIP.h"
#include "console/core_session.h"
#include "console/device_command_run.h"
#include "devices/device_info.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace rw {

DeviceMenuController::DeviceMenuController(CoreSession &session, DeviceMenuWindow &window, CommandTable &commands,
                                           QObject *parent)
    : QObject(parent), m_session(session), m_window(window),
      // The pauses between the frames of a command block, as they always
      // have: nothing else may start meanwhile.
      m_commands(session.console, session.endpoint, [](int ms) { QThread::msleep(ulong(ms)); }),
      m_realArp(ConsoleArp(session)),
      m_arp(&m_realArp)
{
    // makeBrowser is a replaceable member that MAC1Click calls for each new web page tab.
    makeBrowser = [this](const QUrl &url, QWidget *parent) {
        return MakeDevicePageBrowser(url, m_session.catalog, parent);
    };
    commands.add(QStringLiteral("MAC1"), [this] { MAC1Click(); });
    commands.add(QStringLiteral("DName"), [this] { DNameClick(); });
    commands.add(QStringLiteral("IP1"), [this] { IP1Click(); });
    commands.add(QStringLiteral("N11"), [this] { N11Click(); });
    commands.add(QStringLiteral("N17"), [this] { N17Click(); });
    // Both web service actions share one handler; the action's Tag decides on or off when it runs.
    for (const char *name : {"actStartWebService1", "actStopWebService1"}) {
        const QString n = QString::fromLatin1(name);
        // n is captured by value because the lambda outlives the loop. The action is looked up
        // each time the command runs.
        commands.add(n, [this, n] { actStartWebServiceExecute(m_window.menuAction(n)); });
    }
}

DeviceMenuController::~DeviceMenuController()
{
    // Clears the dispatcher links in the body, which runs before the members that own the dialogs
    // are destroyed.
    DispatcherLinks &links = m_session.dispatcher.links();
    links.addressDialog = nullptr;
    links.nameDialog = nullptr;
    links.alarmInputDialog = nullptr;
}

void DeviceMenuController::setArp(ArpProbe *arp)
{
    m_arp = arp ? arp : &m_realArp;
    // Only the address dialog is rebuilt; the name and alarm input dialogs keep the probe they
    // were made with.
    if (m_address)
        m_address.reset(); // made again with the new probe
}

DeviceDialogContext DeviceMenuController::dialogContext()
{
    DeviceDialogContext c;
    c.console = &m_session.console;
    c.catalog = &m_session.catalog;
    c.language = &m_session.language;
    c.registry = &m_session.registry;
    c.commands = &m_commands;
    c.arp = m_arp;
    c.mainWindow = m_window.deviceMenuWindowWidget();
    c.lock = &m_window.windowLock();
    return c;
}

TFrmIp &DeviceMenuController::addressDialog()
{
    if (!m_address) {
        m_address = std::make_unique<TFrmIp>(dialogContext());
        m_session.dispatcher.links().addressDialog = m_address.get();
    }
    return *m_address;
}

TFrmDName &DeviceMenuController::nameDialog()
{
    if (!m_name) {
        m_name = std::make_unique<TFrmDName>(dialogContext());
        m_session.dispatcher.links().nameDialog = m_name.get();
    }
    return *m_name;
}

TFrmAlarmType &DeviceMenuController::alarmInputDialog()
{
    if (!m_alarmInputs) {
        m_alarmInputs = std::make_unique<TFrmAlarmType>(dialogContext());
        m_session.dispatcher.links().alarmInputDialog = m_alarmInputs.get();
    }
    return *m_alarmInputs;
}

void DeviceMenuController::IP1Click()
{
    addressDialog().ShowFor(m_session.console.selectedDevice);
}

void DeviceMenuController::DNameClick()
{
    nameDialog().ShowFor(m_session.console.selectedDevice);
}

void DeviceMenuController::N17Click()
{
    alarmInputDialog().ShowFor(m_session.console.selectedDevice);
}

void DeviceMenuController::N11Click()
{
    MessageService &box = *m_session.console.messages;
    // Nothing is sent unless the user confirms.
    if (!box.standardConfirmation(m_session.catalog.GetMsgText("N_ResetSettings")))
        return;
    // A missing selected device raises DeviceGoneError. That error, and any error from
    // FactoryReset, becomes a standard error box with the text for the error.
    const std::optional<CommandDevice> device = CommandDeviceOf(m_session.registry, m_session.console.selectedDevice);
    try {
        if (!device)
            throw DeviceGoneError();
        m_commands.FactoryReset(*device);
    } catch (const Error &e) {
        box.standardError(m_session.catalog.GetMsgText(CommandFailureTextId(e)));
    }
}

void DeviceMenuController::actStartWebServiceExecute(QAction *action)
{
    // Disabled while the handler runs, enabled again however it ends;
    // sending errors go on to the application's handler.
    struct Reenable
    {
        QAction *a;
        // Runs on a normal return and on the throw below, so the action never stays disabled.
        ~Reenable()
        {
            if (a)
                a->setEnabled(true);
        }
    } reenable{action};
    if (action)
        action->setEnabled(false);
    // on is true only when the action's Tag is 1; a null action gives off.
    const bool on = action && action->property("Tag").toInt() == 1;
    const std::optional<CommandDevice> device = CommandDeviceOf(m_session.registry, m_session.console.selectedDevice);
    // Not caught here: the error leaves the handler after the action has been enabled again.
    if (!device)
        throw DeviceGoneError();
    m_commands.WebService(*device, on);
}

void DeviceMenuController::MAC1Click()
{
    const QString ip = m_session.registry.attribute(m_session.console.selectedDevice, device_info::kIp).trimmed();
    const QString caption = QStringLiteral("http://") + ip;
    QTabWidget *pages = m_window.workPages();
    // A tab with the same caption is brought to the front instead of opening a second page for the
    // device.
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i).trimmed() == caption) {
            pages->setCurrentIndex(i);
            return;
        }
    auto *page = new QWidget(pages);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *browser = makeBrowser(QUrl(caption), page);
    layout->addWidget(browser);
    // The page keeps its browser in its "Tag": closing the tab frees it first.
    page->setProperty("Tag", QVariant::fromValue<QObject *>(browser));
    // addTab returns the new tab's index, which becomes the current tab.
    pages->setCurrentIndex(pages->addTab(page, caption));
}

} // namespace rw
