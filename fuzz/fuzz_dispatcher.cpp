// Feeds arbitrary datagrams to the reply dispatcher under every pending
// operation, with every dialog link registered, so each branch (announcement,
// acknowledgements, batch records, reports, the switch texts and the
// monitoring-address chain) sees hostile bytes.
//
// Input layout: byte 0 picks the pending operation, byte 1 the search type
// (low bits) and whether a device is selected (0x10); the rest is the datagram. The sanitizers do
// the checking; besides them, nothing may escape the handler.

#include "alarms/alarm_list.h"
#include "common/console.h"
#include "common/console_message.h"
#include "common/silent_messages.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "console/reply_dispatcher.h"
#include "protocol/switch_text.h"
#include "protocol/udp_endpoint.h"
#include "topology/diagram/diagram_document.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace rw;

class FixedClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); }
};

class NoSender : public DatagramSender
{
public:
    void SendDatagram(const QString &, quint16, const QByteArray &) override {}
};

struct Dialogs : NameDialogLink,
                 AddressDialogLink,
                 AlarmInputDialogLink,
                 BatchRowLink,
                 MonitoringIpBatchLink,
                 StatusQueue
{
    QString nameText() const override { return QStringLiteral("name"); }
    QString numberText() const override { return QStringLiteral("number"); }
    QString ipText() const override { return QStringLiteral("10.0.0.9"); }
    QString maskText() const override { return QStringLiteral("255.0.0.0"); }
    QString gatewayText() const override { return QStringLiteral("10.0.0.1"); }
    void closeDialog() override {}
    QString currentMac() const override { return QStringLiteral("00-11-22-33-44-AB"); }
    QString currentNewAddress() const override { return QStringLiteral("10.0.0.10"); }
    bool hasAwaitedRow() const override { return true; }
    QString awaitedRowMac() const override { return QStringLiteral("00-11-22-33-44-AB"); }
    QList<Row> rowsBelowAwaited() const override
    {
        return {{QStringLiteral("00-11-22-33-44-CD"), QStringLiteral("10.0.0.2")},
                {QStringLiteral("00-11-22-33-44-AB"), QStringLiteral("10.0.0.3")}};
    }
    bool EnqueueStatus(const SwitchStatusRecord &) override { return false; }
};

class BatchWindow : public QObject
{
public:
    bool event(QEvent *e) override
    {
        return e->type() == ConsoleMessageEvent::eventType() || QObject::event(e);
    }
};

const PendingOp kOps[] = {PendingOp::Idle,
                          PendingOp::Search,
                          PendingOp::SetName,
                          PendingOp::SetNetwork,
                          PendingOp::BatchSetNetwork,
                          PendingOp::FactoryReset,
                          PendingOp::BatchMonitoringIp,
                          PendingOp(7),
                          PendingOp::WebServiceOff,
                          PendingOp::WebServiceOn,
                          PendingOp::BatchRestart,
                          PendingOp::SetAlarmInputs};

struct World
{
    rw::SilentMessages messages;
    FixedClock clock;
    Console console;
    MessageCatalog catalog;
    AlarmList alarms;
    NoSender sender;
    Dialogs dialogs;
    BatchWindow batchWindow;
    std::unique_ptr<DeviceRegistry> registry;
    std::unique_ptr<ReplyDispatcher> dispatcher;

    World()
    {
        // The build lays out sys/ (with the device picture) beside the binary.
        console.home = AppHome(QCoreApplication::applicationDirPath());
        console.messages = &messages;
        console.clock = &clock;
        console.batchWindow = &batchWindow;
        registry = std::make_unique<DeviceRegistry>(catalog);
        catalog.LoadLangTxt();
        ReplyDispatcher::Services s;
        s.localAddress = [] { return QStringLiteral("10.0.0.1"); };
        s.localNetmask = [] { return QStringLiteral("255.255.255.0"); };
        dispatcher = std::make_unique<ReplyDispatcher>(console, *registry, alarms, catalog, sender, s);
        DispatcherLinks &l = dispatcher->links();
        l.nameDialog = &dialogs;
        l.addressDialog = &dialogs;
        l.alarmInputDialog = &dialogs;
        l.batchIp = &dialogs;
        l.batchRestart = &dialogs;
        l.batchMonitoringIp = &dialogs;
        l.linkMonitor = &dialogs;
    }
};

World *g_world = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    g_world = new World;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    World &w = *g_world;
    w.console.operation->finish(OperationOutcome::Cancelled);
    w.console.operation->start(kOps[data[0] % std::size(kOps)]);
    const uint8_t mode = data[1];
    static const DeviceType kTypes[] = {DeviceType::Any, DeviceType::Switch, DeviceType::SerialServer,
                                        DeviceType::Any};
    w.console.searchType = kTypes[mode & 3];
    w.console.selectedDevice = (mode & 0x10) ? QStringLiteral("MAC0011223344AB") : QString();
    if (w.registry->size() > 64)
        w.registry->ClearDevices();
    if (w.alarms.count() > 1000) // reports pile up rows; keep the run's memory flat
        w.alarms.clear();

    // The datagram sits in a block of exactly its size: a read past its end
    // is a heap overflow for AddressSanitizer.
    const QByteArray datagram =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    try {
        w.dispatcher->UDPUDPRead(datagram);
    } catch (...) {
        std::fprintf(stderr, "fuzz_dispatcher: an exception escaped the handler\n");
        std::abort();
    }
    return 0;
}
