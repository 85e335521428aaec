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
#include <QTimer>

namespace rw {

namespace {

bool validFrameLength(const DatagramView &d)
{
    return IsFrameLength(FrameLengthOf(d));
}

bool isReport(std::optional<ReplyKind> kind)
{
    return kind == ReplyKind::IoAlarmReport || kind == ReplyKind::PortMessageReport;
}

} // namespace

ReplyDispatcher::ReplyDispatcher(Console &console, DeviceRegistry &registry, AlarmList &alarms,
                                 const MessageCatalog &catalog, DatagramSender &sender, Services services)
    : m_console(console), m_registry(registry), m_alarms(alarms), m_catalog(catalog), m_sender(sender),
      m_services(std::move(services))
{
}

void ReplyDispatcher::setTimers(QTimer *timer1, QTimer *batchTimer)
{
    m_timer1 = timer1;
    m_batchTimer = batchTimer;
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
        if (d.byte(0) != kLeadByte)
            dispatchText(d, sender);
        else
            dispatchBinary(d, sender);
    } catch (const std::exception &e) {
        m_console.messages->plain(text("N_OptErrReason") + ErrorText(e));
    }
}

void ReplyDispatcher::dispatchBinary(const DatagramView &d, quint32 sender)
{
    const std::optional<ReplyKind> kind = ClassifyReply(d);
    // While a command waits, only its acknowledgement counts and reports
    // are dropped; otherwise only reports do.
    if (const CommandSpec *awaited = CommandAwaitedWith(m_console.pending)) {
        if (kind != awaited->reply)
            return;
        switch (*kind) {
        case ReplyKind::Announcement:
            handleAnnouncement(d);
            return;
        case ReplyKind::RestartAck:
            handleBatchAck(*kind, d);
            return;
        case ReplyKind::SetNetworkAck:
            if (m_console.pending == PendingOp::BatchSetNetwork)
                handleBatchAck(*kind, d);
            else
                handleAck(*kind, d);
            return;
        default:
            handleAck(*kind, d);
            return;
        }
    }
    // The repeat rule looks at what the report's handler reads, never more.
    if (isReport(kind) &&
        (!m_services.intake ||
         m_services.intake->takeReport(sender, d.bytes(0, std::min(d.size(), DatagramView::kBufferSize)))))
        handleReport(*kind, d, sender);
}

void ReplyDispatcher::handleAnnouncement(const DatagramView &d)
{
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

void ReplyDispatcher::stopTimer1()
{
    if (m_timer1)
        m_timer1->stop();
}

void ReplyDispatcher::succeed(const char *messageId)
{
    stopTimer1();
    m_console.pending = PendingOp::Idle;
    m_console.messages->plain(text(messageId));
}

void ReplyDispatcher::fail(const char *messageId)
{
    // The pending operation keeps its value: reports stay blocked until the
    // next operation, a time-out or a success.
    stopTimer1();
    m_console.messages->plain(text(messageId));
}

void ReplyDispatcher::handleAck(ReplyKind kind, const DatagramView &d)
{
    const ReplyAck ack = DecodeAck(d);
    const QString &selected = m_console.selectedDevice;
    const bool ours = ack.key == selected;

    if (kind == ReplyKind::FactoryResetAck) {
        // A failure is reported whatever the MAC; a success needs a proper
        // frame from the selected device.
        if (!ack.succeeded()) {
            fail("N_OptFailed");
            return;
        }
        if (!validFrameLength(d) || !ours)
            return;
        succeed("N_OptSuccess");
        return;
    }
    if (!ours)
        return;

    switch (kind) {
    case ReplyKind::NameAck: {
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
        return;
    }
    case ReplyKind::SetNetworkAck: {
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
        return;
    }
    case ReplyKind::WebServiceAck:
        if (ack.succeeded())
            succeed("N_actStartWebServiceSuccess");
        else
            fail("N_actStartWebServiceError");
        return;
    case ReplyKind::AlarmInputAck:
        if (!ack.succeeded()) {
            fail("N_OptFailed");
            return;
        }
        succeed("N_OptSuccess");
        if (m_links.alarmInputDialog)
            m_links.alarmInputDialog->closeDialog();
        return;
    default:
        return;
    }
}

void ReplyDispatcher::handleBatchAck(ReplyKind kind, const DatagramView &d)
{
    const bool address = kind == ReplyKind::SetNetworkAck;
    BatchRowLink *row = address ? m_links.batchIp : m_links.batchRestart;
    if (!row)
        return;
    const QString replyDigits = DeviceKeyFromMac(d.bytes(reply_field::kMac.offset, reply_field::kMac.size)).mid(3);
    const QString rowDigits = MacDigits(row->currentMac().trimmed());
    if (rowDigits.isEmpty() || replyDigits != rowDigits)
        return;
    if (m_batchTimer)
        m_batchTimer->stop();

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

void ReplyDispatcher::handleReport(ReplyKind kind, const DatagramView &d, quint32 sender)
{
    if (kind == ReplyKind::PortMessageReport) {
        const PortMessageReport r = DecodePortMessageReport(d);
        addReportRow(sender, AlarmType::PortMessage, m_catalog.LangTxt(186), r.ip, r.text);
        return;
    }
    const IoAlarmReport r = DecodeIoAlarmReport(d);
    for (const IoInput &in : r.inputs)
        addReportRow(sender, AlarmType::IoAlarm, m_catalog.LangTxt(379), r.ip,
                     QStringLiteral("IO") + QString::number(in.index) + m_catalog.LangTxt(in.high ? 380 : 381));
}

void ReplyDispatcher::dispatchText(const DatagramView &d, quint32 sender)
{
    switch (m_console.pending) {
    case PendingOp::FactoryReset: {
        const std::optional<QString> key = DecodeResetAck(d);
        if (!key || *key != m_console.selectedDevice)
            return;
        m_console.pending = PendingOp::Idle;
        stopTimer1();
        m_console.messages->standardInformation(text("N_OptSuccess"));
        return;
    }
    case PendingOp::BatchMonitoringIp:
        handleMonitoringIpAck(d);
        return;
    default:
        handleSwitchStatus(d, sender);
        return;
    }
}

void ReplyDispatcher::handleMonitoringIpAck(const DatagramView &d)
{
    const std::optional<QString> mac = DecodeMonitoringIpAck(d);
    MonitoringIpBatchLink *batch = m_links.batchMonitoringIp;
    if (!mac || !batch || !batch->hasAwaitedRow() || *mac != batch->awaitedRowMac().trimmed())
        return;
    stopTimer1();
    const QList<MonitoringIpBatchLink::Row> rows = batch->rowsBelowAwaited();
    for (const MonitoringIpBatchLink::Row &row : rows) {
        const QString address = row.address.trimmed();
        if (address.isEmpty())
            continue;
        m_console.pending = PendingOp::BatchMonitoringIp;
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
            m_console.pending = PendingOp::Idle;
            m_console.messages->standardError(text("N_NetWorkErr"));
        }
        if (m_timer1) {
            m_timer1->setInterval(1000);
            m_timer1->start();
        }
    }
    m_console.messages->plain(text("N_OptSuccess"));
    batch->closeDialog();
}

void ReplyDispatcher::handleSwitchStatus(const DatagramView &d, quint32 sender)
{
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

void ReplyDispatcher::Timer1Timer()
{
    stopTimer1();
    m_console.pending = PendingOp::Idle;
    m_console.messages->standardInformation(text("N_TimeOut"));
}

} // namespace rw
