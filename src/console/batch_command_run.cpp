/*
 * Runs a batch of address, monitoring-address or restart commands from CSV text against the
 * devices the search found, without dialogs. ParseBatchCsv turns the text into checked rows.
 * RunBatchCommand matches those rows to the registry's rows and borrows the dispatcher's links and
 * the console's message service for the run. It then drives either one monitoring send at a time
 * or a BatchRun, sleeping in nested event loops until each one finishes. The outcome holds each
 * row's status, the counts of successes and failures, and a summary.
 */
#include "console/batch_command_run.h"

#include "common/errors.h"
#include "common/silent_messages.h"
#include "config/address_rules.h"
#include "config/device_commands.h"
#include "console/core_session.h"
#include "console/device_command_run.h"
#include "protocol/codec.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>

namespace rw {

namespace {

// What the dispatcher asks of the row a run waits for.
class RunRowLink : public BatchRowLink
{
public:
    // Forwards to the run, so that the dispatcher matches replies to the row the run awaits now.
    // The link holds a reference to the run and must not outlive it.
    explicit RunRowLink(const BatchRun &run) : m_run(run) {}
    QString currentMac() const override { return m_run.currentMac(); }
    QString currentNewAddress() const override { return m_run.currentNewAddress(); }

private:
    const BatchRun &m_run;
};

// One monitoring row at a time: the awaited row and whether it answered.
class MonitoringLink : public MonitoringIpBatchLink
{
public:
    QString mac;
    bool answered = false;
    // The send's callback sets mac. rowsBelowAwaited is empty because one row is sent at a time,
    // and closeDialog only marks that the row answered.
    bool hasAwaitedRow() const override { return !mac.isEmpty(); }
    QString awaitedRowMac() const override { return mac; }
    QList<Row> rowsBelowAwaited() const override { return {}; }
    void closeDialog() override { answered = true; }
};

// The session's links and messages, lent to one run and given back; the
// run's operation ends with it however it ends.
struct Lent
{
    // Copies the current links and message pointer before pointing messages at the run's own
    // service. The destructor restores both and finishes the operation as cancelled, on every
    // return path and on an exception.
    Lent(CoreSession &s, MessageService &messages)
        : session(s), links(s.dispatcher.links()), messages(s.console.messages)
    {
        s.console.messages = &messages;
    }
    ~Lent()
    {
        session.dispatcher.links() = links;
        session.console.messages = messages;
        session.console.operation->finish(OperationOutcome::Cancelled);
    }
    CoreSession &session;
    DispatcherLinks links;
    MessageService *messages;
};

// Pauses by running a local event loop for ms milliseconds, so signals and replies are still
// delivered meanwhile.
void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sleeps in the event loop until sender emits signal (or it has happened
// already: done).
template <typename Sender, typename Signal, typename Done>
void WaitFor(const Sender *sender, Signal signal, Done done)
{
    // Checking done first avoids waiting for a signal that came before the connection. An emit
    // while done is still false keeps the loop running.
    if (done())
        return;
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    loop.exec();
}

QString Summary(const MessageCatalog &catalog, int succeeded, int failed)
{
    // The succeeded count follows the success text and a colon. The failed count is appended
    // directly to the failed text.
    return catalog.GetMsgText("N_Success") + QStringLiteral(": ") + QString::number(succeeded) +
           QStringLiteral(", ") + catalog.GetMsgText("N_Failed") + QString::number(failed);
}

} // namespace

bool IsBatchCsvHeader(const QString &firstField)
{
    // "MAC", "MAC address", "Mac-Adresse", "MAC地址": the column's name,
    // never a mistyped address.
    static const QRegularExpression name(QStringLiteral("^mac([ _-]*(address|addr|adresse)|地址)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Matches after trimming and ignores case: "Mac Address" and "MAC_addr" are headers, and
    // "MACs" is not.
    return name.match(firstField.trimmed()).hasMatch();
}

QVector<BatchCsvRow> ParseBatchCsv(const QString &text, BatchCommand command)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    // Restart takes only the MAC, address takes 2 to 4 fields (MAC, address, mask, gateway), and
    // any other command takes exactly 2.
    const int least = command == BatchCommand::Restart ? 1 : 2;
    const int most = command == BatchCommand::Address ? 4 : command == BatchCommand::Restart ? 1 : 2;
    QVector<BatchCsvRow> rows;
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool first = true;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A byte order mark is dropped only at the start of the text.
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (line.trimmed().isEmpty())
            continue;
        QStringList fields = line.split(separators);
        for (QString &f : fields)
            f = f.trimmed();
        while (fields.size() > least && fields.last().isEmpty())
            fields.removeLast();
        const bool wasFirst = first;
        first = false;
        // Only the first non-blank line may be a header. Any later line is checked as a MAC.
        if (wasFirst && IsBatchCsvHeader(fields.at(0)))
            continue;
        const QString key = DeviceKeyOfTypedMac(fields.at(0));
        if (key.isEmpty())
            throw Error(QStringLiteral("line %1: '%2' is not a MAC").arg(i + 1).arg(fields.at(0)));
        // The MAC is checked before the field count, so a line wrong in both reports the MAC.
        if (fields.size() < least || fields.size() > most)
            throw Error(QStringLiteral("line %1: %2 fields, expected %3")
                            .arg(i + 1)
                            .arg(fields.size())
                            .arg(least == most ? QString::number(least)
                                               : QStringLiteral("%1 to %2").arg(least).arg(most)));
        BatchCsvRow r;
        r.line = i + 1;
        r.key = key;
        if (fields.size() > 1)
            r.address = fields.at(1);
        if (fields.size() > 2)
            r.mask = fields.at(2);
        if (fields.size() > 3)
            r.gateway = fields.at(3);
        // An empty address inside the minimum still counts as a field, so it is caught here: for
        // an address batch, "mac," gives two fields, the second one empty.
        if (command != BatchCommand::Restart && r.address.isEmpty())
            throw Error(QStringLiteral("line %1: no address").arg(i + 1));
        rows << r;
    }
    return rows;
}

BatchCommandOutcome RunBatchCommand(CoreSession &session, BatchCommand command,
                                    const QVector<BatchCsvRow> &csv, const BatchCommandOptions &options,
                                    ArpProbe &arp)
{
    BatchCommandOutcome out;
    const MessageCatalog &catalog = session.catalog;
    // An empty batch is refused before the registry is read.
    if (csv.isEmpty()) {
        out.code = BatchCommandOutcome::Refused;
        out.message = catalog.GetMsgText("N_NoChgIP");
        return out;
    }
    // The grid's rows of the file's devices, in file order.
    QHash<QString, BatchRow> known;
    // Keys are rebuilt from each row's MAC text, so that they compare with the keys parsed from
    // the file.
    for (const BatchRow &r : BatchRowsOf(session.registry))
        known.insert(KeyFromMacText(r.mac), r);
    QVector<BatchRow> rows;
    QHash<QString, int> lineOfKey;
    for (const BatchCsvRow &c : csv) {
        // Every line must name a found device, and no device may appear twice. The first failure
        // refuses the whole batch before anything is sent.
        if (!known.contains(c.key)) {
            out.code = BatchCommandOutcome::Refused;
            out.message = QStringLiteral("line %1: the search found no device %2")
                              .arg(c.line)
                              .arg(MacTextFromKey(c.key));
            return out;
        }
        if (lineOfKey.contains(c.key)) {
            out.code = BatchCommandOutcome::Refused;
            out.message = QStringLiteral("line %1: device %2 is on line %3 already")
                              .arg(c.line)
                              .arg(MacTextFromKey(c.key))
                              .arg(lineOfKey.value(c.key));
            return out;
        }
        lineOfKey.insert(c.key, c.line);
        BatchRow r = known.value(c.key);
        if (command == BatchCommand::Address) {
            r.newIp = c.address;
            r.newMask = c.mask;
            r.newGateway = c.gateway;
        }
        rows << r;
        // monitoringIps stays parallel to rows: one entry per row, empty unless the command is a
        // monitoring one.
        out.monitoringIps << (command == BatchCommand::MonitoringIp ? c.address : QString());
    }

    LastMessage quiet;
    // Lent is made before the running check, so even the refusal below restores the links and
    // messages on return.
    Lent lent(session, quiet);
    Operation &op = *session.console.operation;
    if (op.running()) {
        out.code = BatchCommandOutcome::Refused;
        out.message = catalog.GetMsgText("N_OperationRunning");
        return out;
    }

    if (command == BatchCommand::MonitoringIp) {
        QVector<MonitoringRow> monitoring;
        for (int i = 0; i < rows.size(); ++i)
            monitoring << MonitoringRow{rows[i].name, rows[i].mac, rows[i].ip, out.monitoringIps[i]};
        if (const auto refusal = CheckMonitoringAddresses(monitoring, catalog)) {
            out.code = BatchCommandOutcome::Refused;
            // A refusal with row -1 covers the whole batch. Otherwise the row index maps back to
            // its file line through csv, which is in the same order as rows.
            out.message = refusal->refusal.row >= 0 ? QStringLiteral("line %1: %2")
                                                          .arg(csv[refusal->refusal.row].line)
                                                          .arg(refusal->refusal.text)
                                                    : refusal->refusal.text;
            return out;
        }
        // One row at a time, so that each row's answer is known.
        MonitoringLink link;
        session.dispatcher.links().batchMonitoringIp = &link;
        for (int i = 0; i < monitoring.size(); ++i) {
            // The flag is cleared for each row, so an answer to an earlier row cannot count for
            // this one.
            link.answered = false;
            try {
                SendMonitoringAddresses({monitoring[i]}, session.console, session.registry, session.endpoint,
                                        session.LocalAddress(), session.LocalNetmask(),
                                        [&](int) { link.mac = monitoring[i].mac; });
            } catch (const Error &e) {
                // A send that throws fails only this row. message keeps the text of the last
                // failure, and the loop goes on with the next row.
                rows[i].status = StatusTextsOf(BatchKind::Address).failed;
                out.message = catalog.GetMsgText(CommandFailureTextId(e));
                continue;
            }
            // The answer or the time-out ends the row's operation.
            WaitFor(&op, &Operation::finished, [&] { return !op.running(); });
            rows[i].status = link.answered ? StatusTextsOf(BatchKind::Address).ok
                                           : StatusTextsOf(BatchKind::Address).failed;
            if (link.answered)
                ++out.succeeded;
        }
        // Example: 5 rows with 3 answered give 3 succeeded and 2 failed, so the code is
        // SomeFailed.
        out.failed = int(rows.size()) - out.succeeded;
        out.rows = rows;
        out.summary = Summary(catalog, out.succeeded, out.failed);
        out.code = out.failed == 0 ? BatchCommandOutcome::AllSucceeded : BatchCommandOutcome::SomeFailed;
        return out;
    }

    const BatchKind kind = command == BatchCommand::Address ? BatchKind::Address : BatchKind::Restart;
    if (kind == BatchKind::Address) {
        const BatchCheckResult check =
            CheckBatchAddresses(rows, {options.noDuplicates, options.checkConflicts}, arp, catalog);
        if (check.refusal) {
            out.code = BatchCommandOutcome::Refused;
            out.message =
                check.refusal->row >= 0
                    ? QStringLiteral("line %1: %2").arg(csv[check.refusal->row].line).arg(check.refusal->text)
                    : check.refusal->text;
            // A refusal that would let the operator go on also names the option that skips the
            // conflict check.
            if (check.refusal->askToGoOn)
                out.message += QStringLiteral(" (--no-conflict-check goes on without the check)");
            return out;
        }
    }
    BatchRun::Services services;
    services.console = &session.console;
    services.registry = &session.registry;
    services.sender = &session.endpoint;
    // Pauses and pumping both go through the event loop, so the dispatcher's replies reach the run
    // while it waits between tries.
    services.pause = Wait;
    services.arp = &arp;
    services.pump = [] { QCoreApplication::processEvents(); };
    BatchRun run(kind, services);
    run.setRows(rows);
    run.setRetries(options.retries);
    run.setTimeoutSeconds(options.timeoutS);
    RunRowLink link(run);
    (kind == BatchKind::Address ? session.dispatcher.links().batchIp
                                : session.dispatcher.links().batchRestart) = &link;
    QObject::connect(&run, &BatchRun::networkError,
                     [&] { out.message = catalog.GetMsgText("N_NetWorkErr"); });
    // When start fails, nothing is waited for, and the rows are counted as the run reports them.
    if (run.start())
        WaitFor(&run, &BatchRun::finished, [&] { return !run.active(); });
    // Rows the check pass found done already count as succeeded.
    out.rows = run.rows();
    const QString ok = StatusTextsOf(kind).ok;
    // Only rows whose status equals the kind's ok text count as succeeded. Every other status
    // counts as failed.
    for (const BatchRow &r : out.rows)
        if (r.status == ok)
            ++out.succeeded;
    out.failed = int(out.rows.size()) - out.succeeded;
    out.summary = Summary(catalog, out.succeeded, out.failed);
    out.code = out.failed == 0 ? BatchCommandOutcome::AllSucceeded : BatchCommandOutcome::SomeFailed;
    return out;
}

} // namespace rw
