/*
 * Builds the rows of the batch address and restart dialogs from the device registry, checks and
 * hands out new addresses, and drives a run that handles one row at a time. BatchRun is a QObject:
 * start() claims the console's operation and starts a step timer, and each tick of step() either
 * sends the current row's frames or keeps waiting. Either an acknowledgement event
 * (onAcknowledged) or the operation's time-out (onTimeout) settles the row and moves m_current on.
 * When the rows run out, an address run does a final ARP sweep, then finish() ends the operation.
 * The monitoring-address helpers check their rows and send one text command per row under an
 * operation of their own.
 */
#include "config/batch_run.h"

#include "common/console.h"
#include "common/console_message.h"
#include "common/errors.h"
#include "config/address_rules.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "protocol/codec.h"
#include "protocol/frames.h"
#include "protocol/switch_text.h"
#include "protocol/udp_endpoint.h"
#include "devices/device_info.h"

#include <QHash>
#include <QHostAddress>
#include <QTimer>

namespace rw {

namespace {

QString Msg(const MessageCatalog &catalog, const char *id)
{
    return catalog.GetMsgText(id);
}

// The first "%d" or "%s" of a catalog text replaced by value.
QString Fill(QString text, const QString &value)
{
    const qsizetype d = text.indexOf(QLatin1String("%d"));
    const qsizetype s = text.indexOf(QLatin1String("%s"));
    // The earlier of the two markers wins, and a missing one (-1) yields to the other. For
    // example, "Rows %d and %d" filled with "4" gives "Rows 4 and %d", so a second Fill fills the
    // next marker.
    qsizetype at = d < 0 ? s : s < 0 ? d : std::min(d, s);
    if (at >= 0)
        text.replace(at, 2, value);
    return text;
}

// The last twelve characters of an ARP answer ("MAC" + digits).
QString OwnerDigits(const QString &answer)
{
    // Upper-cased so that it can be compared with MacDigits of a row's MAC text.
    return answer.right(12).toUpper();
}

QStringList OctetTexts(const QString &address)
{
    return address.trimmed().split(QLatin1Char('.'));
}

} // namespace

const BatchStatusTexts &StatusTextsOf(BatchKind kind)
{
    // Rows compare their status against these exact strings, so a status such as "Retry: 1" never
    // counts as OK.
    static const BatchStatusTexts address{QStringLiteral("Editing"), QStringLiteral("OK"), QStringLiteral("Retry"),
                                          QStringLiteral("Failed")};
    static const BatchStatusTexts restart{QStringLiteral("修改中"), QStringLiteral("成功"), QStringLiteral("重试"),
                                          QStringLiteral("失败")};
    return kind == BatchKind::Address ? address : restart;
}

QVector<BatchRow> BatchRowsOf(const DeviceRegistry &registry)
{
    using namespace device_info;
    QVector<BatchRow> rows;
    // One row per registry key, in deviceKeys order; the name stays empty when FindDevice finds no
    // device.
    for (const QString &key : registry.deviceKeys()) {
        BatchRow r;
        if (const Device *d = registry.FindDevice(key))
            r.name = d->label.trimmed();
        r.mac = MacTextFromKey(key);
        r.ip = registry.attribute(key, kIp);
        r.mask = registry.attribute(key, kMask);
        r.gateway = registry.attribute(key, kGateway);
        rows << r;
    }
    return rows;
}

std::optional<BatchRefusal> HandOutAddresses(QVector<BatchRow> &rows, const QString &start, const QString &mask,
                                             const QString &gateway, const MessageCatalog &catalog)
{
    if (!IsValidHostAddress(start))
        return BatchRefusal{BatchRefusal::Box::Information, Msg(catalog, "N_InvalidIPaddrReEnt")};
    const QStringList o = OctetTexts(start);
    const int d = o.at(3).toInt();
    if (d + rows.size() - 1 > 254)
        return BatchRefusal{BatchRefusal::Box::Plain, Msg(catalog, "N_SetDownIPAddr")};
    const QString prefix = o.at(0) + QLatin1Char('.') + o.at(1) + QLatin1Char('.') + o.at(2) + QLatin1Char('.');
    const auto orEmpty = [](const QString &t) { return t.trimmed() == QLatin1String("0.0.0.0") ? QString() : t; };
    for (const QString &t : {mask, gateway})
        if (!orEmpty(t).trimmed().isEmpty() && !IsDottedQuad(t.trimmed()))
            return BatchRefusal{BatchRefusal::Box::Plain, Fill(Msg(catalog, "N_InvalidIPReEnt_Ps"), t.trimmed())};
    int k = 0;
    for (BatchRow &r : rows) {
        if (r.mac.trimmed().isEmpty())
            continue;
        r.newIp = prefix + QString::number(d + k++);
        r.newMask = orEmpty(mask);
        r.newGateway = orEmpty(gateway);
    }
    return std::nullopt;
}

std::optional<BatchRefusal> HandOutAddressesFrom(QVector<BatchRow> &rows, int row, const MessageCatalog &catalog)
{
    // A row outside the table is no refusal: nothing changes.
    if (row < 0 || row >= rows.size())
        return std::nullopt;
    const QString start = rows[row].newIp.trimmed();
    if (start.isEmpty())
        return BatchRefusal{BatchRefusal::Box::Plain, Msg(catalog, "N_IPAddrNoEmpty"), row};
    if (!IsValidHostAddress(start))
        return BatchRefusal{BatchRefusal::Box::Information, Msg(catalog, "N_InvalidIPaddrReEnt"), row};
    const QStringList o = OctetTexts(start);
    if (o.size() != 4)
        return BatchRefusal{BatchRefusal::Box::Plain, Msg(catalog, "N_GetIpFieldFailed"), row};
    const int d = o.at(3).toInt();
    // below counts every row after the chosen one. For example, with 5 rows, choosing index 2 with
    // last octet 250 gives 250 + 2 = 252, which passes.
    const int below = int(rows.size()) - row - 1;
    if (d + below > 254)
        return BatchRefusal{BatchRefusal::Box::Plain, Msg(catalog, "N_SetDownIPAddr"), row};
    const QString prefix = o.at(0) + QLatin1Char('.') + o.at(1) + QLatin1Char('.') + o.at(2) + QLatin1Char('.');
    // k starts at 1 because the chosen row keeps its own address; the MAC rows below it get d+1,
    // d+2 and so on.
    int k = 1;
    for (int i = row + 1; i < rows.size(); ++i)
        if (!rows[i].mac.trimmed().isEmpty())
            rows[i].newIp = prefix + QString::number(d + k++);
    return std::nullopt;
}

BatchCheckResult CheckBatchAddresses(QVector<BatchRow> &rows, const BatchCheckOptions &options, ArpProbe &arp,
                                     const MessageCatalog &catalog, const std::function<void()> &pump)
{
    const BatchStatusTexts &texts = StatusTextsOf(BatchKind::Address);
    // Duplicates are checked across all rows before anything else. The message gets the later
    // row's 1-based number first and the earlier one's second: indices 3 and 0 become "4" and "1".
    if (options.noDuplicates) {
        QHash<QString, int> seen;
        for (int i = 0; i < rows.size(); ++i) {
            const QString ip = rows[i].newIp.trimmed();
            if (ip.isEmpty())
                continue;
            const auto earlier = seen.constFind(ip);
            if (earlier != seen.constEnd())
                return {BatchRefusal{BatchRefusal::Box::Plain,
                                     Fill(Fill(Msg(catalog, "N_IpAddrRept1and2"), QString::number(i + 1)),
                                          QString::number(*earlier + 1)),
                                     i},
                        false};
            seen.insert(ip, i);
        }
    }
    // A row counts as unchanged when it is already OK or has no new address. The second result is
    // true only when every row is such a row.
    int unchanged = 0;
    for (int i = 0; i < rows.size(); ++i) {
        BatchRow &r = rows[i];
        const QString ip = r.newIp.trimmed();
        if (r.status == texts.ok || ip.isEmpty()) {
            ++unchanged;
        } else {
            if (!IsValidHostAddress(ip))
                return {BatchRefusal{BatchRefusal::Box::Plain, Fill(Msg(catalog, "N_InvalidIPReEnt_Ps"), ip), i},
                        false};
            // Only four parts of 0..255: the frame's reader would take
            // "255.255.256.0" for 255.255.0.0 and "10.0.0" for 10.0.0.0.
            for (const QString *t : {&r.newMask, &r.newGateway})
                if (!t->trimmed().isEmpty() && !IsDottedQuad(t->trimmed()))
                    return {BatchRefusal{BatchRefusal::Box::Plain,
                                         Fill(Msg(catalog, "N_InvalidIPReEnt_Ps"), t->trimmed()), i},
                            false};
            const QString conflict = Fill(Msg(catalog, "N_IPConflictReEnt_Ps"), ip);
            // The row was tried before (editing, retry or failed). If the ARP owner is this row's
            // own MAC, the earlier attempt worked, so the row becomes OK without being sent again.
            // Another MAC is a conflict only when checkConflicts is set. "No" and an unchecked
            // answer both pass.
            if (!r.status.isEmpty()) {
                const QString owner = arp.ArpOwner(ip);
                if (owner.startsWith(QLatin1String("MAC"))) {
                    if (OwnerDigits(owner) == MacDigits(r.mac.trimmed())) {
                        r.status = texts.ok;
                        r.ip = ip;
                    } else if (options.checkConflicts) {
                        return {BatchRefusal{BatchRefusal::Box::Plain, conflict, i}, false};
                    }
                }
            } else if (options.checkConflicts) {
                // Even the device's own answer is a conflict here.
                const QString owner = arp.ArpOwner(ip);
                // A probe that could not run is its own refusal, flagged with the extra true,
                // rather than being taken for "No".
                if (ArpUnchecked(owner))
                    return {BatchRefusal{BatchRefusal::Box::Plain,
                                         Fill(Msg(catalog, "N_IpConflictUncheckedCon_Ps"), ip), i, true},
                            false};
                if (owner.toUpper() != QLatin1String("NO"))
                    return {BatchRefusal{BatchRefusal::Box::Plain, conflict, i}, false};
            }
        }
        // Events are let in after every second row, since each ARP probe may wait up to its
        // time-out.
        if (pump && i % 2 == 1)
            pump();
    }
    return {std::nullopt, unchanged == rows.size()};
}

// --- the run -----------------------------------------------------------------

BatchRun::BatchRun(BatchKind kind, Services services, QObject *parent)
    : QObject(parent), m_kind(kind), m_s(std::move(services)), m_stepTimer(new QTimer(this))
{
    m_stepTimer->setObjectName(QStringLiteral("TimDoEdtIP"));
    m_stepTimer->setInterval(kStepMs);
    connect(m_stepTimer, &QTimer::timeout, this, &BatchRun::step);
    // Only time-outs of this run's kind, while the run is active, reach onTimeout.
    if (m_s.console)
        connect(m_s.console->operation.get(), &Operation::timedOut, this, [this](PendingOp kind) {
            if (m_active && kind == operationKind())
                onTimeout();
        });
}

BatchRun::~BatchRun()
{
    // Ends an active run as Cancelled so that the console's operation is not left running. The
    // console's batchWindow is cleared only when it points at this run.
    if (m_active)
        endOperation(OperationOutcome::Cancelled);
    if (m_s.console && m_s.console->batchWindow == this)
        m_s.console->batchWindow = nullptr;
}

PendingOp BatchRun::operationKind() const
{
    return m_kind == BatchKind::Address ? PendingOp::BatchSetNetwork : PendingOp::BatchRestart;
}

Operation *BatchRun::operation() const
{
    if (!m_s.console)
        return nullptr;
    Operation *op = m_s.console->operation.get();
    // Null while the console's operation is of another kind, so that setRowTimeout and
    // endOperation never touch another operation.
    return op->kind() == operationKind() ? op : nullptr;
}

void BatchRun::setRowTimeout(int ms)
{
    if (Operation *op = operation())
        op->setTimeout(ms);
}

void BatchRun::endOperation(OperationOutcome outcome)
{
    if (Operation *op = operation())
        op->finish(outcome);
}

bool BatchRun::start()
{
    if (m_s.console && m_s.console->operation->running())
        throw OperationRunningError();
    const BatchStatusTexts &texts = StatusTextsOf(m_kind);
    m_toSet = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        BatchRow &r = m_rows[i];
        // A restart run takes every row. An address run takes only rows that are not OK and have a
        // new address. Their status is cleared so that step sends them.
        if (m_kind == BatchKind::Restart || (r.status != texts.ok && !r.newIp.trimmed().isEmpty())) {
            if (!r.status.isEmpty()) {
                r.status.clear();
                Q_EMIT rowChanged(i);
            }
            ++m_toSet;
        }
    }
    // With nothing to set, no operation is started and no counters change.
    if (m_toSet == 0)
        return false;
    // The run is the console's one operation; its rows' time-outs are told
    // to the run, which goes on.
    if (m_s.console && !m_s.console->operation->start(operationKind(), 0, Operation::OnTimeout::Tells))
        throw OperationRunningError();
    m_networkErrorSaid = false;
    m_current = 0;
    m_retry = 0;
    m_successes = 0;
    m_progress = 0;
    m_active = true;
    Q_EMIT progressChanged(0);
    if (m_s.console)
        m_s.console->batchWindow = this;
    m_stepTimer->start();
    return true;
}

bool BatchRun::running() const
{
    // False while paused as well as after finish. m_active tells a paused run apart from an ended
    // one.
    return m_stepTimer->isActive();
}

void BatchRun::pause()
{
    if (!m_active)
        return;
    m_stepTimer->stop();
    const Operation *op = operation();
    // Remembers whether a row was being awaited before its time-out is set to 0, so that resume
    // knows whether to set it again.
    m_timeoutWasRunning = op && op->timeoutRunning();
    setRowTimeout(0);
}

void BatchRun::resume()
{
    if (!m_active)
        return;
    m_stepTimer->start();
    // The time-out of an awaited row goes on (a full interval again).
    if (m_timeoutWasRunning)
        setRowTimeout(timeoutMs());
}

void BatchRun::finish()
{
    // Runs at most once per start, because m_active guards it.
    if (!m_active)
        return;
    m_active = false;
    m_stepTimer->stop();
    // Success only when every row that was meant to be set has succeeded. m_succeeded stays true
    // once any row has.
    endOperation(m_successes >= m_toSet ? OperationOutcome::Success : OperationOutcome::Failure);
    if (m_successes > 0)
        m_succeeded = true;
    Q_EMIT finished();
}

QString BatchRun::summary(const MessageCatalog &catalog) const
{
    // The failure count follows the catalog text with no separator: 3 and 1 give "<Success>: 3,
    // <Failed>1".
    return catalog.GetMsgText("N_Success") + QStringLiteral(": ") + QString::number(m_successes) +
           QStringLiteral(", ") + catalog.GetMsgText("N_Failed") + QString::number(failures());
}

QString BatchRun::currentMac() const
{
    return isDataRow(m_current) ? m_rows[m_current].mac : QString();
}

QString BatchRun::currentNewAddress() const
{
    return isDataRow(m_current) ? m_rows[m_current].newIp : QString();
}

void BatchRun::moveOn()
{
    ++m_current;
    // Grid rows count from 1 (the heading is row 0).
    if ((m_current + 1) % 3 == 0)
        Q_EMIT scrollOneLine();
    Q_EMIT advanced(m_current);
}

void BatchRun::advance()
{
    // Used when a row is settled, either OK or failed. moveOn alone skips rows without counting
    // progress.
    moveOn();
    ++m_progress;
    Q_EMIT progressChanged(m_progress);
}

void BatchRun::step()
{
    if (!m_active)
        return;
    const BatchStatusTexts &texts = StatusTextsOf(m_kind);
    if (isDataRow(m_current)) {
        BatchRow &r = m_rows[m_current];
        const bool wanted = m_kind == BatchKind::Restart || !r.newIp.trimmed().isEmpty();
        // A row is sent once, when its status is still empty; a sent row waits until
        // onAcknowledged or onTimeout moves m_current on. OK rows, and address rows without a new
        // address, are stepped past.
        if (r.status.isEmpty() && wanted) {
            const int row = m_current;
            r.status = texts.editing;
            Q_EMIT rowChanged(row);
            send(row);
        } else if (r.status != texts.ok && wanted) {
            // Waiting for the answer or the time-out.
        } else {
            moveOn();
        }
        // The run may have ended while send let events in.
        if (m_active && m_successes >= m_toSet)
            finish();
        return;
    }
    // Past the last row: stepping stops, and nothing more is sent.
    m_stepTimer->stop();
    if (m_kind == BatchKind::Address)
        finalSweep();
    finish();
}

void BatchRun::finalSweep()
{
    // Rows whose acknowledgement never came are asked about once more through ARP. A device that
    // now answers at its new address counts as a success.
    if (!m_s.arp)
        return;
    const BatchStatusTexts &texts = StatusTextsOf(m_kind);
    // Stops as soon as the successes reach the number of rows to set.
    for (int i = 0; i < m_rows.size() && m_successes < m_toSet; ++i) {
        BatchRow &r = m_rows[i];
        const QString ip = r.newIp.trimmed();
        if (r.status == texts.ok || ip.isEmpty())
            continue;
        const QString owner = m_s.arp->ArpOwner(ip);
        if (owner.startsWith(QLatin1String("MAC")) && OwnerDigits(owner) == MacDigits(r.mac.trimmed())) {
            r.status = texts.ok;
            r.ip = ip;
            ++m_successes;
            Q_EMIT rowChanged(i);
            if (m_s.pump)
                m_s.pump();
        }
    }
}

void BatchRun::send(int row)
{
    // A copy: the pauses between frames let events in.
    const BatchRow r = m_rows[row];
    const QString key = KeyFromMacText(r.mac.trimmed());
    // Returning without setting a time-out leaves the row waiting until the run is cancelled.
    if (!m_s.registry || !m_s.registry->FindDevice(key) || !m_s.console)
        return; // nothing sent and no time-out: the row waits for a cancel
    // The time-out is set before the first frame, so that an answer arriving during the pauses
    // finds the row awaited.
    setRowTimeout(timeoutMs());
    const FrameTarget target{key, m_s.registry->attribute(key, device_info::kType)};
    // An empty new mask or gateway keeps the device's current one.
    const QString mask = r.newMask.trimmed().isEmpty() ? r.mask.trimmed() : r.newMask.trimmed();
    const QString gateway = r.newGateway.trimmed().isEmpty() ? r.gateway.trimmed() : r.newGateway.trimmed();
    const quint16 port = m_s.console->commandPort;
    try {
        // One broadcast frame per length, to the console's command port, with a pause after each.
        for (const FrameLength length : kFrameLengths) {
            const QByteArray frame = m_kind == BatchKind::Address
                                         ? BuildSetNetworkFrame(length, target, r.newIp.trimmed(), mask, gateway)
                                         : BuildRestartFrame(length, target);
            if (m_s.sender)
                m_s.sender->SendDatagram(QString::fromLatin1(kBroadcastAddress), port, frame);
            if (m_s.pause)
                m_s.pause(kFramePauseMs);
            // An acknowledgement during a pause may already have advanced the run; the remaining
            // frames are then not sent.
            if (!m_active || m_current != row)
                return; // the run ended or moved on meanwhile
        }
    } catch (const Error &) {
        // An Error from building or sending a frame fails the row rather than waiting for a
        // time-out.
        sendFailed(row);
    }
}

void BatchRun::sendFailed(int row)
{
    // Nothing went out: nothing will answer, and a resend would fail the
    // same way. The row fails now; the run says it once.
    setRowTimeout(0);
    // The row is failed and advanced only while it is still current. The network error is
    // signalled once per run; start resets the flag.
    if (m_active && m_current == row) {
        m_rows[row].status = StatusTextsOf(m_kind).failed;
        Q_EMIT rowChanged(row);
        advance();
        m_retry = 0;
    }
    if (!m_networkErrorSaid) {
        m_networkErrorSaid = true;
        Q_EMIT networkError();
    }
}

void BatchRun::onTimeout()
{
    if (!m_active || !isDataRow(m_current))
        return;
    const BatchStatusTexts &texts = StatusTextsOf(m_kind);
    const int row = m_current;
    BatchRow &r = m_rows[row];
    // With m_retries = 2, the first time-out gives "Retry: 1" and a resend, the second gives
    // "Retry: 2" and a resend, and the third gives "Retry: 2, Failed" and advances. With no
    // retries allowed, the row fails at once.
    if (m_retries <= 0) {
        r.status = texts.failed;
        Q_EMIT rowChanged(row);
        advance();
    } else if (m_retry < m_retries) {
        ++m_retry;
        r.status = texts.retry + QStringLiteral(": ") + QString::number(m_retry);
        Q_EMIT rowChanged(row);
        // A paused run only updates the status; no frame goes out.
        if (running())
            send(row);
    } else {
        r.status = texts.retry + QStringLiteral(": ") + QString::number(m_retry) + QStringLiteral(", ") + texts.failed;
        Q_EMIT rowChanged(row);
        advance();
        m_retry = 0;
    }
}

void BatchRun::onAcknowledged(const QString &macDigits)
{
    if (!m_active || !isDataRow(m_current))
        return;
    BatchRow &r = m_rows[m_current];
    // Only an answer from the current row's MAC counts. Any other, such as a late answer for an
    // earlier row, is ignored.
    if (macDigits.trimmed().toUpper() != MacDigits(r.mac.trimmed()))
        return;
    const int row = m_current;
    r.status = StatusTextsOf(m_kind).ok;
    if (m_kind == BatchKind::Address)
        r.ip = r.newIp;
    Q_EMIT rowChanged(row);
    advance();
    ++m_successes;
    m_retry = 0;
}

bool BatchRun::event(QEvent *e)
{
    if (e->type() != ConsoleMessageEvent::eventType())
        return QObject::event(e);
    const auto *m = static_cast<ConsoleMessageEvent *>(e);
    // Console messages meant for another window are taken and dropped.
    if (m->wParam() != wParam())
        return true;
    if (const auto *ack = dynamic_cast<const BatchAckEvent *>(m))
        onAcknowledged(ack->macDigits());
    if (m_s.pump)
        m_s.pump();
    return true;
}

// --- monitoring addresses ------------------------------------------------------

QVector<MonitoringRow> MonitoringRowsOf(const DeviceRegistry &registry)
{
    // The monitoring address is read from the registry's "ManageIP" attribute, trimmed.
    QVector<MonitoringRow> rows;
    for (const QString &key : registry.deviceKeys()) {
        MonitoringRow r;
        if (const Device *d = registry.FindDevice(key))
            r.name = d->label.trimmed();
        r.mac = MacTextFromKey(key);
        r.ip = registry.attribute(key, device_info::kIp);
        r.monitoringIp = registry.attribute(key, QStringLiteral("ManageIP")).trimmed();
        rows << r;
    }
    return rows;
}

std::optional<MonitoringRefusal> CheckMonitoringAddresses(const QVector<MonitoringRow> &rows,
                                                          const MessageCatalog &catalog)
{
    bool any = false;
    for (int i = 0; i < rows.size(); ++i) {
        const QString ip = rows[i].monitoringIp.trimmed();
        if (ip.isEmpty())
            continue;
        any = true;
        // The second field is true for a text with no dot or one that fails the full check. It is
        // false for a 127 or a 224-and-up first number.
        const auto box = [&](const char *id, bool clear) {
            return MonitoringRefusal{BatchRefusal{BatchRefusal::Box::Information, Msg(catalog, id), i}, clear};
        };
        if (!ip.contains(QLatin1Char('.')))
            return box("N_InvalidIPaddrReEnt", true);
        const QString first = ip.section(QLatin1Char('.'), 0, 0);
        if (first == QLatin1String("127"))
            return box("N_InvalidIPNot127", false);
        if (first.toInt() >= 224)
            return box("N_InvalidIPBg223", false);
        if (!IsValidHostAddress(ip))
            return MonitoringRefusal{
                BatchRefusal{BatchRefusal::Box::Plain, Fill(Msg(catalog, "N_InvalidIPReEnt_Ps"), ip), i}, true};
    }
    // With no monitoring address in any row, the refusal carries no row.
    if (!any)
        return MonitoringRefusal{BatchRefusal{BatchRefusal::Box::Plain, Msg(catalog, "N_NoChgIP")}, false};
    return std::nullopt;
}

void SendMonitoringAddresses(const QVector<MonitoringRow> &rows, Console &console, const DeviceRegistry &registry,
                             DatagramSender &sender, const QString &localAddress, const QString &localNetmask,
                             const std::function<void(int row)> &awaited)
{
    Operation &op = *console.operation;
    bool started = false;
    for (int i = 0; i < rows.size(); ++i) {
        const QString address = rows[i].monitoringIp.trimmed();
        if (address.isEmpty())
            continue;
        // The operation is started only at the first row with an address, so rows with none start
        // nothing.
        if (!started) {
            if (!op.start(PendingOp::BatchMonitoringIp))
                throw OperationRunningError();
            started = true;
        }
        const QString key = KeyFromMacText(rows[i].mac.trimmed());
        // The caller learns which row is about to be sent, before its frame goes out.
        if (awaited)
            awaited(i);
        console.selectedDevice = key;
        try {
            const QByteArray command = BuildMonitoringIpText(key, address);
            const QString host =
                ChooseTarget(registry.attribute(key, device_info::kIp), localAddress, localNetmask);
            sender.SendDatagram(host, console.commandPort, command);
        } catch (const Error &) {
            // The operation ends as Failure before the Error goes on to the caller, so no
            // operation is left running.
            op.finish(OperationOutcome::Failure);
            throw;
        }
        // The loop does not wait for answers. The time-out is set again after each row, so it runs
        // from the last command sent.
        op.setTimeout(1000);
    }
}

} // namespace rw
