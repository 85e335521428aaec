/*
 * Receives every datagram from the UDP endpoint and sends it down one of two paths by its first
 * byte: binary replies are routed by the pending operation and the reply code, and switch texts by
 * the pending operation alone. Acknowledgements update the device tree, the diagram shapes and the
 * open dialog. They then end the operation through succeed or fail, both of which stop the access
 * timer, and Timer1Timer ends it on time-out. Reports become alarm rows or go to the link monitor.
 * The pending operation and the selected device live in the shared Console and are both read and
 * rewritten here, so they must be set before the command whose reply is awaited is sent.
 */
#include "protocol/reply_dispatcher.h"

#include "alarms/alarm_list.h"
#include "common/console_message.h"
#include "common/errors.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "protocol/codec.h"
#include "protocol/datagram_view.h"
#include "protocol/replies.h"
#include "protocol/udp_endpoint.h"
#include "topology/diagram/diagram_shapes.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStandardItem>
#include <QTimer>

namespace rw {

namespace {

using Handler = ReplyDispatcher::Handler;

// Which reply each pending operation waits for. A reply with any other code
// is dropped.
struct RouteEntry
{
    PendingOp pending;
    const char *code;
    Handler handler;
};

// Each pending operation appears once, so the first match in Route decides. Operations may share a
// reply code: both web-service operations wait for 0101, and SetNetwork and BatchSetNetwork both
// wait for 1006 but reach different handlers.
const RouteEntry kRoutes[] = {
    {PendingOp::Search, "1004", Handler::Announcement},
    {PendingOp::SetName, "1008", Handler::NameAck},
    {PendingOp::SetNetwork, "1006", Handler::AddressAck},
    {PendingOp::BatchSetNetwork, "1006", Handler::BatchAddressAck},
    {PendingOp::FactoryReset, "100A", Handler::ResetAck},
    {PendingOp::WebServiceOff, "0101", Handler::WebServiceAck},
    {PendingOp::WebServiceOn, "0101", Handler::WebServiceAck},
    {PendingOp::BatchRestart, "101D", Handler::BatchRestartAck},
    {PendingOp::SetAlarmInputs, "101B", Handler::AlarmInputAck},
};

// While one of these is pending, unsolicited reports are dropped.
bool blocksReports(PendingOp p)
{
    // Works on the enum's underlying values, so reordering or inserting PendingOp members changes
    // which operations block reports.
    const int v = int(p);
    return (v >= 1 && v <= 5) || (v >= 8 && v <= 11);
}

// Replaces a known attribute: the key is removed and added again.
void replaceAttribute(TMyShape *shape, const QString &key, const QString &value)
{
    shape->userData().remove(key);
    shape->userData().add(key, value);
}

// Frames of any other total length are rejected; announcements and reset acknowledgements both
// check this.
bool validFrameLength(const DatagramView &d)
{
    const quint16 len = FrameLengthOf(d);
    return len == 208 || len == 244;
}

// The twelve MAC digits of a device node's second child ("MAC:00-11-...").
QString nodeMacDigits(const QStandardItem *node)
{
    // A null node, or one with fewer than two children, gives an empty string; child 1 holds the
    // MAC line.
    if (!node || node->rowCount() < 2)
        return {};
    return MacDigits(node->child(1)->text().trimmed());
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
    // Either may stay null, because every use checks the pointer before touching the timer.
    m_timer1 = timer1;
    m_batchTimer = batchTimer;
}

ReplyDispatcher::Handler ReplyDispatcher::Route(PendingOp pending, const QString &replyCode)
{
    // Once the pending operation is found in the table the answer is final: the matching code
    // gives its handler, and any other code, report codes included, is dropped. Example: pending
    // SetName with reply A000 gives Drop.
    for (const RouteEntry &r : kRoutes)
        if (r.pending == pending)
            return replyCode == QLatin1String(r.code) ? r.handler : Handler::Drop;
    // Only operations without a table entry reach this point; A000 and 3001 pass unless the
    // operation blocks reports.
    if (!blocksReports(pending) && (replyCode == QLatin1String("A000") || replyCode == QLatin1String("3001")))
        return Handler::Reports;
    return Handler::Drop;
}

QString ReplyDispatcher::text(const char *id) const
{
    return m_catalog.GetMsgText(id);
}

QString ReplyDispatcher::now() const
{
    // An injected clock, when present, is used instead of the system time for alarm timestamps.
    const QDateTime t = m_console.clock ? m_console.clock->now() : QDateTime::currentDateTime();
    return AlarmTimeText(t, m_console.alarmTimeFormat);
}

void ReplyDispatcher::UDPUDPRead(const QByteArray &datagram)
{
    const DatagramView d(datagram);
    try {
        // A first byte of 0x7F marks a binary reply; anything else is taken for a switch text.
        if (d.byte(0) != 0x7F)
            dispatchText(d);
        else
            dispatchBinary(d);
    } catch (const Error &e) {
        m_console.messages->plain(text("N_OptErrReason") + e.message());
    } catch (const std::exception &e) {
        m_console.messages->plain(text("N_OptErrReason") + QString::fromLocal8Bit(e.what()));
    }
}

void ReplyDispatcher::dispatchBinary(const DatagramView &d)
{
    const QString code = ReplyCode(d);
    // Route is static and depends only on its two arguments; the switch only maps its result to a
    // handler.
    const Handler h = Route(m_console.pending, code);
    switch (h) {
    case Handler::Drop:
        return;
    case Handler::Announcement:
        handleAnnouncement(d);
        return;
    case Handler::BatchAddressAck:
    case Handler::BatchRestartAck:
        handleBatchAck(h, d);
        return;
    case Handler::Reports:
        handleReport(code, d);
        return;
    // The remaining single-device acknowledgements share handleAck.
    default:
        handleAck(h, d);
        return;
    }
}

void ReplyDispatcher::handleAnnouncement(const DatagramView &d)
{
    if (!validFrameLength(d))
        return;
    // Search type 00 accepts every device type. Any other search keeps only devices whose byte 5,
    // as hex, equals the filter.
    if (m_console.searchType != QLatin1String("00") && ByteToHex(d.byte(5)) != m_console.deviceTypeFilter)
        return;
    const DeviceAnnouncement a = DecodeAnnouncement(d);
    if (m_registry.FindDevice(a.key))
        return; // every device answers each search frame; the first answer wins

    AnnouncementRecord r;
    r.name = a.name;
    r.deviceKey = a.key;
    r.ip = a.ip;
    r.dType = a.dType;
    r.subnetMask = a.mask;
    r.gateway = a.gateway;
    r.location = a.location;
    r.ringNum = a.ringNum;
    // Copies each announced ring into the record slot of the same index.
    for (int i = 0; i < int(a.rings.size()); ++i) {
        const RingEntry &e = a.rings[std::size_t(i)];
        AnnouncedRingEntry &o = r.entries[std::size_t(i)];
        o.rid = e.ringId;
        o.rtp = e.ringType;
        o.firstPort = e.firstPort;
        o.firstHisPort = e.firstFarPort;
        o.firstDevice = e.firstNeighbour;
        o.secondPort = e.secondPort;
        o.secondHisPort = e.secondFarPort;
        o.secondDevice = e.secondNeighbour;
    }
    r.addressNumber = a.addressNumber;
    r.tab = a.tab;
    m_registry.AddDevice(r);
    // Tells the search code that this search found at least one new device.
    m_console.searchAddedDevice = true;
}

void ReplyDispatcher::stopTimer1()
{
    if (m_timer1)
        m_timer1->stop();
}

void ReplyDispatcher::succeed(const char *messageId)
{
    stopTimer1();
    // Clearing the pending operation ends the wait, so later replies with the same code are no
    // longer routed to this handler.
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

QStandardItem *ReplyDispatcher::deviceNodeByMacDigits(const QString &digits) const
{
    // Linear scan of the top-level nodes: the first node whose MAC digits match wins. Null comes
    // back when there is no root or no match.
    QStandardItem *root = m_registry.rootNode();
    if (!root)
        return nullptr;
    for (int i = 0; i < root->rowCount(); ++i)
        if (nodeMacDigits(root->child(i)) == digits)
            return root->child(i);
    return nullptr;
}

void ReplyDispatcher::handleAck(Handler h, const DatagramView &d)
{
    const ReplyAck ack = DecodeAck(d);
    // Every acknowledgement except a failed reset is ignored unless its key equals the selected
    // device.
    const bool ours = ack.key == m_console.selectedDevice;

    if (h == Handler::ResetAck) {
        // A failure is reported whatever the MAC; a success needs a proper
        // frame from the selected device.
        if (!ack.succeeded()) {
            fail("N_OptFailed");
            return;
        }
        // A success in a frame of the wrong length, or from another device, is dropped silently,
        // and the timer keeps running.
        if (!validFrameLength(d) || !ours)
            return;
        stopTimer1();
        m_console.pending = PendingOp::Idle;
        m_console.messages->plain(text("N_OptSuccess"));
        return;
    }
    if (!ours)
        return;

    switch (h) {
    case Handler::NameAck: {
        if (!ack.succeeded()) {
            fail("N_OptFailed");
            return;
        }
        // Without a name dialog both texts are empty, and they are still written to the shape and
        // the tree node.
        const QString name = m_links.nameDialog ? m_links.nameDialog->nameText() : QString();
        const QString number = m_links.nameDialog ? m_links.nameDialog->numberText() : QString();
        succeed("N_OptSuccess");
        if (TMyShape *shape = m_registry.FindDevice(m_console.selectedDevice)) {
            shape->setInfoText(name);
            replaceAttribute(shape, QStringLiteral("Location"), number);
        }
        // mid(3) drops the MAC prefix: MAC0011223344AB becomes 0011223344AB, which is compared
        // with each node's digits.
        if (QStandardItem *node = deviceNodeByMacDigits(m_console.selectedDevice.mid(3)))
            node->setText(name);
        if (m_links.nameDialog)
            m_links.nameDialog->closeDialog();
        return;
    }
    case Handler::AddressAck: {
        if (!ack.succeeded()) {
            fail("N_OptFailed");
            return;
        }
        const QString ip = m_links.addressDialog ? m_links.addressDialog->ipText().trimmed() : QString();
        const QString mask = m_links.addressDialog ? m_links.addressDialog->maskText().trimmed() : QString();
        const QString gw = m_links.addressDialog ? m_links.addressDialog->gatewayText().trimmed() : QString();
        succeed("N_OptSuccess");
        if (QStandardItem *node = deviceNodeByMacDigits(m_console.selectedDevice.mid(3)))
            node->child(0)->setText(QStringLiteral("IP:") + ip);
        if (TMyShape *shape = m_registry.FindDevice(m_console.selectedDevice)) {
            replaceAttribute(shape, QStringLiteral("IP"), ip);
            replaceAttribute(shape, QStringLiteral("SubNet_Mask"), mask);
            replaceAttribute(shape, QStringLiteral("Default_GateWay"), gw);
        }
        if (m_links.addressDialog)
            m_links.addressDialog->closeDialog();
        return;
    }
    // Both web-service operations land here and report with the same start-service texts.
    case Handler::WebServiceAck:
        if (ack.succeeded())
            succeed("N_actStartWebServiceSuccess");
        else
            fail("N_actStartWebServiceError");
        return;
    case Handler::AlarmInputAck:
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

void ReplyDispatcher::handleBatchAck(Handler h, const DatagramView &d)
{
    // Address and restart batches each have their own row link; when neither is open the reply is
    // dropped.
    BatchRowLink *row = h == Handler::BatchAddressAck ? m_links.batchIp : m_links.batchRestart;
    if (!row)
        return;
    // The reply's MAC sits at bytes 71 to 76. An empty result is rejected, so it can never match
    // an empty row MAC.
    const QString replyDigits = MacDigits(TreeMacFromMac(d.bytes(71, 6)).mid(4));
    const QString rowDigits = MacDigits(row->currentMac().trimmed());
    if (replyDigits.isEmpty() || replyDigits != rowDigits)
        return;
    // The batch time-out stops only for a reply to the current row; replies for other rows leave
    // it running.
    if (m_batchTimer)
        m_batchTimer->stop();

    // The event parameter tells the batch window which batch answered: 10 for restart, 4 for
    // address.
    int wParam = 10;
    if (h == Handler::BatchAddressAck) {
        wParam = 4;
        const QString newIp = row->currentNewAddress().trimmed();
        QStandardItem *root = m_registry.rootNode();
        for (int i = 0; root && i < root->rowCount(); ++i) {
            QStandardItem *node = root->child(i);
            const QString digits = nodeMacDigits(node);
            // selectedDevice is rewritten for each visited node. It ends at the matched node's
            // key, or at the last node's key when none matched.
            m_console.selectedDevice = QStringLiteral("MAC") + digits;
            if (digits == rowDigits) {
                node->child(0)->setText(QStringLiteral("IP:") + newIp);
                if (TMyShape *shape = m_registry.FindDevice(m_console.selectedDevice))
                    replaceAttribute(shape, QStringLiteral("IP"), newIp);
                break;
            }
        }
    }
    if (QObject *w = m_console.batchWindow) {
        BatchAckEvent ev(wParam, rowDigits);
        // sendEvent delivers synchronously, so the window has handled the row before processEvents
        // runs the queued events.
        QCoreApplication::sendEvent(w, &ev);
    }
    QCoreApplication::processEvents();
}

void ReplyDispatcher::handleReport(const QString &code, const DatagramView &d)
{
    // Without a langTxt service every alarm text taken from the table is empty.
    auto lang = [this](int n) { return m_services.langTxt ? m_services.langTxt(n) : QString(); };
    if (code == QLatin1String("A000")) {
        const PortMessageReport r = DecodePortMessageReport(d);
        m_alarms.AddAlarm(lang(186), r.ip, r.text, now());
        return;
    }
    // Route sends only A000 and 3001 here, so any other code is an IO alarm report. It gives one
    // alarm row per input; for example, input 3 high gives IO3 followed by text 380.
    const IoAlarmReport r = DecodeIoAlarmReport(d);
    for (const IoInput &in : r.inputs)
        m_alarms.AddAlarm(lang(379), r.ip, QStringLiteral("IO") + QString::number(in.index) + lang(in.high ? 380 : 381),
                          now());
}

void ReplyDispatcher::dispatchText(const DatagramView &d)
{
    switch (m_console.pending) {
    case PendingOp::FactoryReset: {
        // Only a reset acknowledgement carrying the selected device's key ends the reset. Any
        // other text is ignored while the reset is pending.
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
        // Any other pending state treats the text as a switch status report; the decoder rejects
        // texts that are not status reports.
        handleSwitchStatus(d);
        return;
    }
}

void ReplyDispatcher::handleMonitoringIpAck(const DatagramView &d)
{
    const std::optional<QString> mac = DecodeMonitoringIpAck(d);
    MonitoringIpBatchLink *batch = m_links.batchMonitoringIp;
    // The acknowledgement must name the row the batch is waiting on; it is compared with that
    // row's MAC after trimming.
    if (!mac || !batch || !batch->hasAwaitedRow() || *mac != batch->awaitedRowMac().trimmed())
        return;
    stopTimer1();
    // All rows below the awaited one are sent in this one pass, not one per acknowledgement.
    const QList<MonitoringIpBatchLink::Row> rows = batch->rowsBelowAwaited();
    for (const MonitoringIpBatchLink::Row &row : rows) {
        const QString address = row.address.trimmed();
        if (address.isEmpty())
            continue;
        // Each send sets the pending operation and the selected device, so afterwards both hold
        // the last sent row's values.
        m_console.pending = PendingOp::BatchMonitoringIp;
        const QString key = QStringLiteral("MAC") + MacDigits(row.mac.trimmed());
        m_console.selectedDevice = key;
        try {
            const QByteArray cmd = BuildMonitoringIpText(key, address);
            const TMyShape *device = m_registry.FindDevice(key);
            // The target is chosen from the device's stored IP, the local address and the netmask;
            // an unknown device gives an empty IP.
            const QString host =
                ChooseTarget(device ? device->userData().get(QStringLiteral("IP")) : QString(),
                             m_services.localAddress ? m_services.localAddress() : QString(),
                             m_services.localNetmask ? m_services.localNetmask() : QString());
            m_sender.SendDatagram(host, m_console.commandPort, cmd);
        } catch (const Error &) {
            // A failed send clears the pending operation, but the next row sets it again.
            m_console.pending = PendingOp::Idle;
            m_console.messages->standardError(text("N_NetWorkErr"));
        }
        // The timer is restarted after each row, so the one-second time-out counts from the last
        // send.
        if (m_timer1) {
            m_timer1->setInterval(1000);
            m_timer1->start();
        }
    }
    // Success is shown and the dialog closed whatever the individual sends did.
    m_console.messages->plain(text("N_OptSuccess"));
    batch->closeDialog();
}

void ReplyDispatcher::handleSwitchStatus(const DatagramView &d)
{
    const QDateTime at = m_console.clock ? m_console.clock->now() : QDateTime::currentDateTime();
    // Texts that are not status reports give no record and are ignored.
    const std::optional<SwitchStatusRecord> record = DecodeSwitchStatus(d, at, m_services.markers);
    if (!record)
        return;
    // The link monitor and the lost-device update never end the handling
    // with a message: their failures are ignored.
    try {
        if (m_links.linkMonitor)
            m_links.linkMonitor->EnqueueStatus(*record);
    } catch (...) {
    }
    try {
        TMyShape *shape = m_registry.FindDevice(record->key);
        TMyGroup *group = shape ? shape->asGroup() : nullptr;
        // A group marked lost is marked present again when it reports. It takes the report's
        // neighbours and gets brightness 0.
        if (group && group->userData().get(QStringLiteral("Lost")) == QLatin1String("1")) {
            group->userData().set(QStringLiteral("Lost"), QStringLiteral("0"));
            group->userData().add(QStringLiteral("A_Device"), record->firstNeighbour);
            group->userData().add(QStringLiteral("B_Device"), record->secondNeighbour);
            if (TMyImage *image = group->image())
                image->setBrightness(0);
        }
    } catch (...) {
    }
}

void ReplyDispatcher::Timer1Timer()
{
    // Clearing the pending operation here also unblocks reports left blocked by fail.
    stopTimer1();
    m_console.pending = PendingOp::Idle;
    m_console.messages->standardInformation(text("N_TimeOut"));
}

} // namespace rw
