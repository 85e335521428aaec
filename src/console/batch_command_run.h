#pragma once

// The batch runs without a window: rows read from a CSV text, the checks of
// the batch dialogs, then the same run (frames, 300 ms step, time-outs,
// retries, acknowledgements through the reply dispatcher). ringwatch-cli
// runs batch-ip, batch-restart and batch-monitor-ip through it.

#include "config/batch_run.h"

#include <QString>
#include <QVector>

namespace rw {

class CoreSession;

enum class BatchCommand { Address, Restart, MonitoringIp };

// One CSV row: MAC, then for addresses the new address and optionally mask
// and gateway; for monitoring addresses the address.
struct BatchCsvRow
{
    int line = 0;
    QString key; // device key
    QString address;
    QString mask;
    QString gateway;
};

// The rows of a CSV text (comma or semicolon separated, spaces around fields
// ignored, empty lines skipped). The first line is a header when its first
// field names the MAC column (IsBatchCsvHeader); any other first line is a
// row like the rest. Throws Error("line N: ...") for the first malformed row.
QVector<BatchCsvRow> ParseBatchCsv(const QString &text, BatchCommand command);
// "MAC", "MAC address", "MAC地址" ... in any case: the name of the first column.
bool IsBatchCsvHeader(const QString &firstField);

struct BatchCommandOptions
{
    int retries = 3;
    int timeoutS = 4;
    bool checkConflicts = true;
    bool noDuplicates = true;
};

struct BatchCommandOutcome
{
    enum Code {
        AllSucceeded = 0,
        SomeFailed = 1,
        Refused = 3, // the input did not pass the checks; nothing was sent
    };
    int code = AllSucceeded;
    QString message;       // why it was refused, or what went wrong
    QVector<BatchRow> rows; // file order; status as the grid shows it
    QVector<QString> monitoringIps; // batch-monitor-ip: the address of each row
    QString summary;        // "成功: 18, 失败2"
    int succeeded = 0;
    int failed = 0;
};

// Runs the batch on the devices the last search found (search first). A
// row whose device the search did not find is refused with its line.
BatchCommandOutcome RunBatchCommand(CoreSession &session, BatchCommand command, const QVector<BatchCsvRow> &rows,
                                    const BatchCommandOptions &options, ArpProbe &arp);

} // namespace rw
