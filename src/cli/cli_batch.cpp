/*
 * Runs the batch commands. The CSV named by --csv is read and parsed before any search, so a bad
 * file is refused with nothing sent. The search then finds the devices and RunBatchCommand applies
 * the rows to them. The outcome is printed as JSON or as TAB-separated lines plus the summary, and
 * its code is the exit code.
 */
#include "cli/cli_batch.h"

#include "cli/cli_session.h"
#include "common/errors.h"
#include "common/terminal_text.h"
#include "console/batch_command_run.h"
#include "console/device_command_run.h"

#include <QFile>
#include <cstdio>

namespace rw::cli {

namespace {

// The file's own text and the devices' may be quoted in a reason: no
// control character of theirs reaches the terminal.
void fail(const QString &text)
{
    std::fprintf(stderr, "ringwatch-cli: %s\n", TerminalSafe(text).toUtf8().constData());
}

BatchCommand CommandOf(const QString &name)
{
    if (name == QLatin1String("batch-restart"))
        return BatchCommand::Restart;
    if (name == QLatin1String("batch-monitor-ip"))
        return BatchCommand::MonitoringIp;
    // Any name other than the two above, batch-ip included, maps to Address.
    return BatchCommand::Address;
}

QByteArray Json(BatchCommand command, const BatchCommandOutcome &o)
{
    QByteArray out = "{\"rows\": [";
    for (int i = 0; i < o.rows.size(); ++i) {
        const BatchRow &r = o.rows[i];
        // The comma precedes every row but the first. An empty list closes as "[]", a non-empty
        // one on a new line.
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"mac\": " + JsonString(r.mac);
        if (command == BatchCommand::Address)
            out += ", \"newIp\": " + JsonString(r.newIp) + ", \"mask\": " + JsonString(r.newMask) +
                   ", \"gateway\": " + JsonString(r.newGateway);
        else if (command == BatchCommand::MonitoringIp)
            out += ", \"monitorIp\": " + JsonString(o.monitoringIps.value(i));
        out += ", \"status\": " + JsonString(r.status) + "}";
    }
    out += o.rows.isEmpty() ? "]" : "\n]";
    out += ", \"summary\": " + JsonString(o.summary) + ", \"succeeded\": " + QByteArray::number(o.succeeded) +
           ", \"failed\": " + QByteArray::number(o.failed) + "}\n";
    return out;
}

} // namespace

bool IsBatchCommand(const QString &command)
{
    return command == QLatin1String("batch-ip") || command == QLatin1String("batch-restart") ||
           command == QLatin1String("batch-monitor-ip");
}

int RunBatch(Session &session)
{
    const Options &o = session.options;
    const BatchCommand command = CommandOf(o.command);
    QVector<BatchCsvRow> rows;
    {
        QFile file(o.csvFile);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read %1: %2").arg(o.csvFile, file.errorString()));
            // The outcome's Refused code is itself returned as the exit code, as outcome.code is
            // below.
            return BatchCommandOutcome::Refused;
        }
        try {
            rows = ParseBatchCsv(QString::fromUtf8(file.readAll()), command);
        } catch (const Error &e) {
            fail(o.csvFile + QStringLiteral(": ") + e.message() + QStringLiteral("; nothing sent"));
            return BatchCommandOutcome::Refused;
        }
    }
    try {
        // A search that throws is exit 2. By this point the CSV has already been accepted.
        session.Search();
    } catch (const Error &e) {
        fail(e.message());
        return 2;
    }
    BatchCommandOptions options;
    options.retries = o.retries;
    options.timeoutS = o.timeoutS;
    options.checkConflicts = !o.noConflictCheck;
    options.noDuplicates = !o.allowDuplicates;
    // This line is printed and flushed before the run starts, so a watcher sees the device and row
    // counts while commands are still going out.
    std::fprintf(stderr, "ringwatch-cli: %d devices found; %lld rows to set\n", session.Core().registry.DeviceCount(),
                 static_cast<long long>(rows.size()));
    std::fflush(stderr);
    NeighbourTableArp arp = ConsoleArp(session.Core());
    const BatchCommandOutcome outcome = RunBatchCommand(session.Core(), command, rows, options, arp);
    // A refusal from the run itself is reported against the CSV file, with the same "nothing sent"
    // ending as a parse error.
    if (outcome.code == BatchCommandOutcome::Refused) {
        fail(o.csvFile + QStringLiteral(": ") + outcome.message + QStringLiteral("; nothing sent"));
        return outcome.code;
    }
    // Other outcome messages also go to stderr, but the rows and the summary are still printed
    // after them.
    if (!outcome.message.isEmpty())
        fail(outcome.message);
    if (o.json) {
        std::fputs(Json(command, outcome).constData(), stdout);
    } else {
        for (int i = 0; i < outcome.rows.size(); ++i) {
            const BatchRow &r = outcome.rows[i];
            QStringList fields{r.mac};
            if (command == BatchCommand::Address)
                fields << r.newIp;
            else if (command == BatchCommand::MonitoringIp)
                fields << outcome.monitoringIps.value(i);
            fields << r.status;
            // Every field, the MAC included, is made terminal-safe before joining.
            for (QString &f : fields)
                f = TerminalSafe(f);
            std::puts(fields.join(QLatin1Char('\t')).toUtf8().constData());
        }
        std::puts(TerminalSafe(outcome.summary).toUtf8().constData());
    }
    return outcome.code;
}

} // namespace rw::cli
