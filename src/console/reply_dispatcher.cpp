#include "console/reply_dispatcher.h"

#include "alarms/alarm_intake.h"
#include "alarms/alarm_list.h"
#include "common/console_message.h"
#include "common/errors.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "protocol/codec.h"
#include "protocol/datagram_view.h"
#include "protocol/frames.h"
#include "protocol/udp_endpoint.h"
#include "storage/error_log.h"

#include <QCoreApplication>

namespace rw {

namespace {

bool validFrameLength(const DatagramView &d)
{
    return IsFrameLength(FrameLengthOf(d));
}

using Incoming = ReplyDispatcher::Incoming;
using D = ReplyDispatcher;

// The binary replies keep the order of the reply table.
static_assert(int(Incoming::Announcement) == int(ReplyKind::Announcement));
static_assert(int(Incoming::AlarmInputAck) == int(ReplyKind::AlarmInputAck));
static_assert(int(Incoming::PortMessageReport) == int(ReplyKind::PortMessageReport));

// A row for every other operation: taken while no row names the running
// operation with this reply.
constexpr PendingOp kAnyOther = PendingOp(-1);

struct Route
{
    PendingOp op;
    Incoming kind;
    ReplyDispatcher::Handler handle;
};

} // namespace

ReplyDispatcher::Handler ReplyDispatcher::RouteOf(PendingOp op, Incoming kind)
{
    // clang-format off
    // What each reply does while an operation runs. A reply with no row is
    // dropped: while a command waits, reports are; while none does, stray
    // acknowledgements are.
    static const Route kRoutes[] = {
        // running operation         reply                        handler
        {PendingOp::Search,          Incoming::Announcement,      &D::handleAnnouncement},
        {PendingOp::SetName,         Incoming::NameAck,           &D::handleNameAck},
        {PendingOp::SetNetwork,      Incoming::SetNetworkAck,     &D::handleNetworkAck},
        {PendingOp::BatchSetNetwork, Incoming::SetNetworkAck,     &D::handleBatchAck},
        {PendingOp::FactoryReset,    Incoming::FactoryResetAck,   &D::handleFactoryResetAck},
        {PendingOp::FactoryReset,    Incoming::Text,              &D::handleResetText},
        {PendingOp::WebServiceOn,    Incoming::WebServiceAck,     &D::handleWebServiceAck},
        {PendingOp::WebServiceOff,   Incoming::WebServiceAck,     &D::handleWebServiceAck},
        {PendingOp::BatchRestart,    Incoming::RestartAck,        &D::handleBatchAck},
        {PendingOp::SetAlarmInputs,  Incoming::AlarmInputAck,     &D::handleAlarmInputAck},
        // The monitoring address is a text command: reports go on meanwhile.
        {PendingOp::BatchMonitoringIp, Incoming::Text,            &D::handleMonitoringIpAck},
        {PendingOp::BatchMonitoringIp, Incoming::IoAlarmReport,   &D::handleReport},
        {PendingOp::BatchMonitoringIp, Incoming::PortMessageReport, &D::handleReport},
        {PendingOp::Idle,            Incoming::IoAlarmReport,     &D::handleReport},
        {PendingOp::Idle,            Incoming::PortMessageReport, &D::handleReport},
        // The switches' status texts feed the link monitor whatever runs,
        // except while a text answer is awaited.
        {kAnyOther,                  Incoming::Text,              &D::handleSwitchStatus},
    };
    // clang-format on
    Handler other = nullptr;
    for (const Route &r : kRoutes) {
        if (r.kind != kind)
            continue;
        if (r.op == op)
            return r.handle;
        if (r.op == kAnyOther)
            other = r.handle;
    }
    return other;
}

ReplyDispatcher::ReplyDispatcher(Console &console, DeviceRegistry &registry, AlarmList &alarms,
                                 const MessageCatalog &catalog, DatagramSender &sender, Services services)
    : m_console(console), m_registry(registry), m_alarms(alarms), m_catalog(catalog), m_sender(sender),
      m_services(std::move(services))
{
    m_timedOut = QObject::connect(m_console.operation.get(), &Operation::timedOut,
                                  [this](PendingOp kind) { onTimedOut(kind); });
}

ReplyDispatcher::~ReplyDispatcher()
{
    QObject::disconnect(m_timedOut);
}

QString ReplyDispatcher::text(const char *id) const
{
    return m_catalog.GetMsgText(id);
}

QDateTime ReplyDispatcher::now() const
{
    return m_console.clock ? m_console.clock->now() : QDateTime::currentDateTime();
}

void ReplyDispatcher::UDPUDPRead(const QByteArray &datagram, quint32 sender)
{
    const DatagramView d(datagram);
    try {
        if (d.byte(0) != kLeadByte) {
            dispatch(Incoming::Text, d, sender);
            return;
        }
        if (const std::optional<ReplyKind> kind = ClassifyReply(d))
            dispatch(Incoming(int(*kind)), d, sender);
    } catch (const std::exception &e) {
        m_console.messages->plain(text("N_OptErrReason") + ErrorText(e));
    }
}

void ReplyDispatcher::dispatch(Incoming kind, const DatagramView &d, quint32 sender)
{
    if (const Handler handle = RouteOf(m_console.pending(), kind))
        (this->*handle)(Reply{kind, d, sender});
}

void ReplyDispatcher::handleAnnouncement(const Reply &r)
{
    const DatagramView &d = r.d;
    if (!validFrameLength(d))
        return;
    if (m_console.searchType != DeviceType::Any && d.byte(reply_field::kDeviceType.offset) != quint8(m_console.searchType))
        return;
    // Every device answers each search frame, and the wait sends them again:
    // most announcements are of a device known already, and the first
    // answer wins. Nothing else is decoded for those.
    if (m_registry.FindByMac(AnnouncedMac(d)))
        return;
    if (m_registry.AddDevice(DecodeAnnouncedDevice(d))) {
        m_console.searchAddedDevice = true;
        return;
    }
    if (m_registry.refusedDevices() == 1) {
        // Said once a search: the registry is full.
        const bool english = m_console.langId == 1;
        const QString text = english ? QStringLiteral("One search accepts at most %1 new devices; more answered "
                                                      "and were not added")
                                           .arg(m_registry.maxDevices())
                                     : QStringLiteral("一次搜索最多接受 %1 台新设备，其余应答的设备未加入")
                                           .arg(m_registry.maxDevices());
        m_alarms.AddAlarm(AlarmType::Notice, english ? QStringLiteral("Too many devices") : QStringLiteral("设备过多"),
                          QString(), text, now());
        ErrorLog(m_console.home, m_console.clock).LogError(text);
    }
}

void ReplyDispatcher::succeed(const char *messageId)
{
    m_console.operation->finish(OperationOutcome::Success);
    m_console.messages->plain(text(messageId));
}

void ReplyDispatcher::fail(const char *messageId)
{
    // The device said no: the operation is over, reports flow again.
    m_console.operation->finish(OperationOutcome::Failure);
    m_console.messages->plain(text(messageId));
}

void ReplyDispatcher::onTimedOut(PendingOp kind)
{
    switch (kind) {
    case PendingOp::SetName:
    case PendingOp::SetNetwork:
    case PendingOp::FactoryReset:
    case PendingOp::WebServiceOn:
    case PendingOp::WebServiceOff:
    case PendingOp::SetAlarmInputs:
    case PendingOp::BatchMonitoringIp:
        // Said before the operation ends: the box is modal, and the
        // operation is over when it is shown.
        m_console.operation->finish(OperationOutcome::TimeOut);
        m_console.messages->standardInformation(text("N_TimeOut"));
        return;
    default:
        return; // the search and the batch runs take their own
    }
}

void ReplyDispatcher::handleFactoryResetAck(const Reply &r)
{
    const ReplyAck ack = DecodeAck(r.d);
    // A failure is reported whatever the MAC; a success needs a proper frame
    // from the selected device.
    if (!ack.succeeded()) {
        fail("N_OptFailed");
        return;
    }
    if (!validFrameLength(r.d) || ack.key != m_console.selectedDevice)
        return;
    succeed("N_OptSuccess");
}

void ReplyDispatcher::handleNameAck(const Reply &r)
{
    const ReplyAck ack = DecodeAck(r.d);
    const QString selected = m_console.selectedDevice;
    if (ack.key != selected)
        return;
    if (!ack.succeeded()) {
        fail("N_OptFailed");
        return;
    }
    NameDialogLink *dialog = m_links.nameDialog;
    const QString name = dialog ? dialog->nameText() : QString();
    const QString number = dialog ? dialog->numberText() : QString();
    succeed("N_OptSuccess");
    m_registry.setNameAndNumber(selected, name, number);
    if (dialog)
        dialog->closeDialog();
}

void ReplyDispatcher::handleNetworkAck(const Reply &r)
{
    const ReplyAck ack = DecodeAck(r.d);
    const QString selected = m_console.selectedDevice;
    if (ack.key != selected)
        return;
    if (!ack.succeeded()) {
        fail("N_OptFailed");
        return;
    }
    AddressDialogLink *dialog = m_links.addressDialog;
    const QString ip = dialog ? dialog->ipText().trimmed() : QString();
    const QString mask = dialog ? dialog->maskText().trimmed() : QString();
    const QString gw = dialog ? dialog->gatewayText().trimmed() : QString();
    succeed("N_OptSuccess");
    m_registry.setNetwork(selected, ip, mask, gw);
    if (dialog)
        dialog->closeDialog();
}

void ReplyDispatcher::handleWebServiceAck(const Reply &r)
{
    const ReplyAck ack = DecodeAck(r.d);
    if (ack.key != m_console.selectedDevice)
        return;
    if (ack.succeeded())
        succeed("N_actStartWebServiceSuccess");
    else
        fail("N_actStartWebServiceError");
}

void ReplyDispatcher::handleAlarmInputAck(const Reply &r)
{
    const ReplyAck ack = DecodeAck(r.d);
    if (ack.key != m_console.selectedDevice)
        return;
    if (!ack.succeeded()) {
        fail("N_OptFailed");
        return;
    }
    succeed("N_OptSuccess");
    if (m_links.alarmInputDialog)
        m_links.alarmInputDialog->closeDialog();
}

void ReplyDispatcher::handleBatchAck(const Reply &r)
{
    const DatagramView &d = r.d;
    const bool address = r.kind == Incoming::SetNetworkAck;
    BatchRowLink *row = address ? m_links.batchIp : m_links.batchRestart;
    if (!row)
        return;
    const QString replyDigits = DeviceKeyFromMac(d.bytes(reply_field::kMac.offset, reply_field::kMac.size)).mid(3);
    const QString rowDigits = MacDigits(row->currentMac().trimmed());
    if (rowDigits.isEmpty() || replyDigits != rowDigits)
        return;
    // The row's time-out stops; the run (one operation) goes on.
    m_console.operation->setTimeout(0);

    if (address) {
        const QString key = QStringLiteral("MAC") + rowDigits;
        if (const Device *device = m_registry.FindDevice(key); device && device->listed) {
            m_console.selectedDevice = key;
            m_registry.setAddress(key, row->currentNewAddress().trimmed());
        } else if (const QStringList keys = m_registry.deviceKeys(); !keys.isEmpty()) {
            // The selected device is left where a walk through the tree in
            // search of the row's device would leave it: at the last device.
            m_console.selectedDevice = keys.last();
        }
    }
    if (QObject *w = m_console.batchWindow) {
        BatchAckEvent ev(address ? 4 : 10, rowDigits);
        QCoreApplication::sendEvent(w, &ev);
    }
}

void ReplyDispatcher::addReportRow(quint32 sender, AlarmType code, const QString &type, const QString &device,
                                   const QString &text)
{
    if (m_services.intake)
        m_services.intake->addRow(sender, code, type, device, text, now());
    else
        m_alarms.AddAlarm(code, type, device, text, now());
}

void ReplyDispatcher::handleReport(const Reply &r)
{
    const DatagramView &d = r.d;
    // The repeat rule looks at what the report's handler reads, never more.
    if (m_services.intake &&
        !m_services.intake->takeReport(r.sender, d.bytes(0, std::min(d.size(), DatagramView::kBufferSize))))
        return;
    if (r.kind == Incoming::PortMessageReport) {
        const PortMessageReport report = DecodePortMessageReport(d);
        addReportRow(r.sender, AlarmType::PortMessage, m_catalog.LangTxt(186), report.ip, report.text);
        return;
    }
    const IoAlarmReport report = DecodeIoAlarmReport(d);
    for (const IoInput &in : report.inputs)
        addReportRow(r.sender, AlarmType::IoAlarm, m_catalog.LangTxt(379), report.ip,
                     QStringLiteral("IO") + QString::number(in.index) + m_catalog.LangTxt(in.high ? 380 : 381));
}

void ReplyDispatcher::handleResetText(const Reply &r)
{
    const std::optional<QString> key = DecodeResetAck(r.d);
    if (!key || *key != m_console.selectedDevice)
        return;
    m_console.operation->finish(OperationOutcome::Success);
    m_console.messages->standardInformation(text("N_OptSuccess"));
}

void ReplyDispatcher::handleMonitoringIpAck(const Reply &r)
{
    const std::optional<QString> mac = DecodeMonitoringIpAck(r.d);
    MonitoringIpBatchLink *batch = m_links.batchMonitoringIp;
    if (!mac || !batch || !batch->hasAwaitedRow() || *mac != batch->awaitedRowMac().trimmed())
        return;
    Operation &op = *m_console.operation;
    op.setTimeout(0);
    // The rows below the answered one go out without waiting.
    const QList<MonitoringIpBatchLink::Row> rows = batch->rowsBelowAwaited();
    for (const MonitoringIpBatchLink::Row &row : rows) {
        const QString address = row.address.trimmed();
        if (address.isEmpty())
            continue;
        const QString key = KeyFromMacText(row.mac.trimmed());
        m_console.selectedDevice = key;
        try {
            const QByteArray cmd = BuildMonitoringIpText(key, address);
            const Device *device = m_registry.FindDevice(key);
            const QString host =
                ChooseTarget(device ? device->ip : QString(),
                             m_services.localAddress ? m_services.localAddress() : QString(),
                             m_services.localNetmask ? m_services.localNetmask() : QString());
            m_sender.SendDatagram(host, m_console.commandPort, cmd);
        } catch (const Error &) {
            op.finish(OperationOutcome::Failure);
            m_console.messages->standardError(text("N_NetWorkErr"));
            return;
        }
    }
    // Done: the console is idle again and the link monitor hears the
    // switches' reports.
    op.finish(OperationOutcome::Success);
    m_console.messages->plain(text("N_OptSuccess"));
    batch->closeDialog();
}

void ReplyDispatcher::handleSwitchStatus(const Reply &r)
{
    const DatagramView &d = r.d;
    const quint32 sender = r.sender;
    const QDateTime at = m_console.clock ? m_console.clock->now() : QDateTime::currentDateTime();
    std::optional<SwitchStatusRecord> record = DecodeSwitchStatus(d, at, m_services.markers);
    if (!record)
        return;
    // Its rows spend the budget of the host that sent it, whatever address
    // the report names.
    record->sender = sender;
    // The link monitor and the lost-device update never end the handling
    // with a message: their failures are ignored.
    try {
        if (m_links.linkMonitor)
            m_links.linkMonitor->EnqueueStatus(*record);
    } catch (...) {
    }
    try {
        m_registry.markFound(record->key, record->firstNeighbour, record->secondNeighbour);
    } catch (...) {
    }
}

} // namespace rw
