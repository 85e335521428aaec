#pragma once

// One run of the console's core, put together in one place: settings, error
// log, language and message catalog with its text table, alarm list, the
// device registry with its tree model, the diagram and the device shapes
// drawn on it, the UDP endpoint and the reply dispatcher, and the diagram
// build. The window's start-up, ringwatch-cli,
// the lab tests and the benchmarks all start this same session.

#include "alarms/alarm_intake.h"
#include "alarms/alarm_list.h"
#include "common/console.h"
#include "console/arrangement.h"
#include "console/device_shapes.h"
#include "console/diagram_build.h"
#include "console/reply_dispatcher.h"
#include "devices/device_tree_model.h"
#include "devices/registry.h"
#include "i18n/language.h"
#include "i18n/message_catalog.h"
#include "protocol/udp_endpoint.h"
#include "storage/error_log.h"
#include "storage/settings.h"
#include "topology/diagram/diagram_document.h"
#include "topology/link_monitor.h"

#include <QStringList>

namespace rw {

class TfrmDM;

class CoreSession
{
public:
    struct Options
    {
        AppHome home;
        QString bindAddress; // --bind: overrides the adapter chosen in the settings
    };

    // messages and clock are the program's (boxes or standard error, the
    // system clock or a test's). The data module, when given, must be
    // connected: it names the language files. Without one the catalog speaks
    // its built-in texts. The language id of the settings file is loaded
    // (another than 0 clears the alarm time format: the system's form) and the
    // text table read.
    CoreSession(const Options &options, MessageService &messages, Clock &clock, TfrmDM *dataModule = nullptr);
    ~CoreSession();
    CoreSession(const CoreSession &) = delete;
    CoreSession &operator=(const CoreSession &) = delete;

    // The address the endpoint binds: --bind, else the chosen adapter's
    // address (read at the start; empty: every local address).
    QString EndpointAddress() const;
    // Binds the endpoint there on the listen port. Throws NetworkError.
    void OpenEndpoint();
    // The local address and netmask that decide unicast or broadcast.
    QString LocalAddress() const;
    QString LocalNetmask() const;

    // The manual device list of sys/IpList.dt.
    QStringList ManualList() const;
    // A whole search without a window, as the search button runs it (the
    // search type from the settings unless one is given), then the duplicate
    // check's rows and the tree order. Nothing is drawn. Throws NetworkError
    // when a frame cannot be sent.
    void SearchHeadless(const QStringList &manualAddresses, std::optional<DeviceType> type = std::nullopt);

    TfrmDM *dataModule() const { return m_dataModule; }

    Console console;
    Settings settings;
    ErrorLog errorLog;
    Language language;
    MessageCatalog catalog;
    AlarmList alarms;
    AlarmIntake intake; // what the network may put into the alarm list
    DeviceRegistry registry;
    DeviceTreeModel tree;
    DiagramDocument diagram;
    DeviceShapes shapes;
    UdpEndpoint endpoint;
    ReplyDispatcher dispatcher;
    TopologyBuilder builder;
    // The saved arrangement the build puts back.
    Arrangements arrangements;
    // Switch status reports become rows, beeps and removed lines.
    LinkMonitor monitor;

private:
    LinkMonitor::Services monitorServices();

    TfrmDM *m_dataModule;
};

} // namespace rw
