/*
 * Builds the console's whole core and tears it down, and gives headless callers a few entry
 * points. The constructor wires the members together: the dispatcher and the link monitor get
 * closures over the session, datagrams from the endpoint go to the dispatcher, and the language
 * id, text table and texts are loaded last. Callers then use OpenEndpoint and SearchHeadless. The
 * destructor cuts the endpoint off from the dispatcher before any member is destroyed.
 */
#include "console/core_session.h"

#include "config/arp_probe.h"
#include "config/manual_list.h"
#include "console/device_command_run.h"
#include "devices/search.h"
#include "protocol/codec.h"
#include "storage/adapter_info.h"
#include "storage/untDM.h"

namespace rw {

namespace {

ReplyDispatcher::Services dispatcherServices(const Console &console, const Settings &settings,
                                             AlarmIntake &intake)
{
    ReplyDispatcher::Services s;
    // These closures hold a reference to the console and read bindAddress on each call, so the
    // console must outlive the dispatcher. The switch model markers, in contrast, are read once,
    // here.
    s.localAddress = [&console] { return LocalAddressFor(console.bindAddress); };
    s.localNetmask = [&console] { return LocalNetmaskFor(console.bindAddress); };
    s.markers = settings.ReadSwitchModelMarkers();
    s.intake = &intake;
    return s;
}

AlarmLimits alarmLimits(const NetworkLimits &l)
{
    AlarmLimits a;
    a.rowsPerSecond = l.alarmRowsPerSecond;
    a.burst = l.alarmBurst;
    a.maxRows = l.alarmMaxRows;
    return a;
}

Console makeConsole(const CoreSession::Options &options, MessageService &messages, Clock &clock)
{
    Console c;
    c.home = options.home;
    c.bindAddress = options.bindAddress;
    c.messages = &messages;
    c.clock = &clock;
    return c;
}

} // namespace

// Members are built in their declaration order in the header, not in the order of this list. Each
// one here uses only members declared before it: intake needs alarms and settings, and the
// monitor's services need alarms, intake, endpoint and errorLog. Reordering the declarations could
// hand a member one that is not built yet.
CoreSession::CoreSession(const Options &options, MessageService &messages, Clock &clock, TfrmDM *dataModule)
    : console(makeConsole(options, messages, clock)), settings(console.home, &clock),
      errorLog(console.home, &clock), language(console, dataModule), catalog(&language),
      intake(alarms, console, errorLog, alarmLimits(settings.ReadNetworkLimits())),
      registry(catalog), tree(registry, catalog), shapes(registry, diagram, catalog, messages, console.home),
      dispatcher(console, registry, alarms, catalog, endpoint, dispatcherServices(console, settings, intake)),
      builder(registry, shapes, diagram, catalog, messages, alarms, clock),
      arrangements(registry, shapes, diagram, console.home),
      monitor(diagram, registry, catalog, console, monitorServices(), settings.ReadSwitchModelMarkers()),
      m_dataModule(dataModule)
{
    // The monitor is linked only after it exists, and the destructor clears this pointer again.
    dispatcher.links().linkMonitor = &monitor;
    settings.WarnIfSecretsReadable();
    builder.applyArrangement = [this] { return arrangements.ApplyArrangement(); };
    console.consoleName = settings.ReadConsoleName();
    registry.setMaxDevices(settings.ReadNetworkLimits().searchMaxDevices);
    console.adapterIp = LoadAdapter(settings);
    endpoint.setObjectName(QStringLiteral("UDP"));
    endpoint.setListenPort(kListenPort);
    // The receiver is in place before OpenEndpoint can run, so every datagram has a dispatcher to
    // read it.
    endpoint.setSenderReceiver(
        [this](const QByteArray &datagram, quint32 sender) { dispatcher.UDPUDPRead(datagram, sender); });
    // Without a data module, the language id keeps the console's default.
    if (m_dataModule)
        console.langId = settings.LoadLangID(*m_dataModule, console.langId);
    // Another language than the first shows alarm times in the system's form
    // (an id without a language file falls back to the first).
    if (console.langId != 0 && !language.langFile().trimmed().isEmpty())
        console.alarmTimeFormat.clear();
    alarms.setTimeFormat(console.alarmTimeFormat);
    // The text table is loaded only after the language id is settled, and the registry and the
    // tree then take their texts from it.
    catalog.LoadLangTxt();
    registry.refreshTexts();
    tree.refreshTexts();
}

CoreSession::~CoreSession()
{
    // Nothing may reach the dispatcher while the session comes apart.
    endpoint.setReceiver({});
    endpoint.CloseEndpoint();
    // Members are destroyed in reverse declaration order, so the monitor goes before the
    // dispatcher. Clearing the link keeps the dispatcher from holding a pointer to a destroyed
    // monitor during that teardown.
    dispatcher.links().linkMonitor = nullptr;
}

LinkMonitor::Services CoreSession::monitorServices()
{
    LinkMonitor::Services s;
    s.addRow = [this](const LinkMonitor::Row &row) {
        // Rows without an address bypass the intake's rate limits and go straight into the alarm
        // list. Rows that carry a sender address pass through the intake.
        if (row.address.isEmpty()) {
            alarms.AddAlarm(row.code, row.type, row.device, row.description, row.at); // the monitor's own notices
            return;
        }
        intake.addRow(row.sender, row.code, row.type, row.device, row.description, row.at);
    };
    s.prepareArp = [this](const QString &address) -> std::function<QString()> {
        // Nothing is asked while the endpoint is closed: no report can come.
        if (!endpoint.isOpen())
            return {};
        // Read here, on the GUI thread; the probe runs on the monitor's thread.
        const LocalNetwork local = ConsoleArp(*this).localNetwork();
        // A check that could not run raises no conflict row.
        return [address, local] {
            // The closure holds only copies of the address and of the local network, so it reads
            // nothing from the session when it runs on the monitor's thread. An empty function
            // means no probe is made.
            const QString owner = ArpOwnerOn(address, local);
            return ArpUnchecked(owner) ? QStringLiteral("No") : owner;
        };
    };
    s.logLine = [this](const QString &line) { errorLog.LogError(line); };
    return s;
}

QString CoreSession::EndpointAddress() const
{
    return console.bindAddress.isEmpty() ? console.adapterIp : console.bindAddress;
}

void CoreSession::OpenEndpoint()
{
    endpoint.OpenEndpoint(EndpointAddress());
}

QString CoreSession::LocalAddress() const
{
    return LocalAddressFor(console.bindAddress);
}

QString CoreSession::LocalNetmask() const
{
    return LocalNetmaskFor(console.bindAddress);
}

QStringList CoreSession::ManualList() const
{
    return LoadManualList(console.home.manualListFile());
}

void CoreSession::SearchHeadless(const QStringList &manualAddresses, std::optional<DeviceType> type)
{
    // The chosen search type stays in the console after the search ends.
    console.searchType = type ? *type : DeviceTypeFromText(settings.ReadSearchType());
    RunHeadlessSearch(console, registry, endpoint, manualAddresses);
    // The duplicate check runs on the search's complete result, and the tree sort comes after it.
    RaiseRepeatRows(registry.CheckDuplicates(), alarms, catalog, *console.clock);
    registry.SortDeviceNodes();
}

} // namespace rw
