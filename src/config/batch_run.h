#pragma once

// Batch runs over many devices: new addresses (set-network frame) and
// restarts, one row after another. One state machine drives the batch
// dialogs and ringwatch-cli:
//
//  - a run is one operation of the console (Operation), from start to
//    finish; nothing else starts meanwhile, and a run does not start while
//    something else runs;
//  - a step every 300 ms: the current row is sent when it has no status yet,
//    waits while its answer is awaited, and is passed when it is done;
//  - each send arms the operation's time-out for its row; the reply
//    dispatcher stops it on the row's acknowledgement. On expiry the row is
//    resent until the retries are used up, then marked failed and passed;
//  - a frame that cannot be sent marks its row failed at once; the run says
//    so once (networkError), whatever the number of rows;
//  - the acknowledgement of the current row's device marks it done;
//  - cancel pauses the step and the time-out; the operator then resumes or
//    finishes.
//
// The run works on its own rows: the dialog shows them and takes them back
// at the end. Everything runs on the thread that owns the run (the GUI
// thread). The run is the batch window of the console while it runs: the
// acknowledgements arrive as console messages (WParam 4 for addresses, 10
// for restarts).
//
// Also here: the check pass of new addresses, handing out consecutive
// addresses, and the monitoring-address batch.

#include "common/operation.h"
#include "config/arp_probe.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class QTimer;

namespace rw {

class DatagramSender;
class DeviceRegistry;
class MessageCatalog;
struct Console;

// One grid row. Columns of the address grid: name, MAC, IP, mask, gateway,
// status, new IP, new mask, new gateway; the restart grid has the first six.
struct BatchRow
{
    QString name;
    QString mac; // six pairs joined by "-"
    QString ip;
    QString mask;
    QString gateway;
    QString status;
    QString newIp;
    QString newMask;    // empty: keep the current mask
    QString newGateway; // empty: keep the current gateway
};

enum class BatchKind { Address, Restart };

// The status texts of a kind (never translated).
struct BatchStatusTexts
{
    QString editing; // sent, answer awaited
    QString ok;
    QString retry;
    QString failed;
};
const BatchStatusTexts &StatusTextsOf(BatchKind kind);

// The rows of the devices in the registry, in tree order.
QVector<BatchRow> BatchRowsOf(const DeviceRegistry &registry);

// What a check says, and how the dialog shows it.
struct BatchRefusal
{
    enum class Box {
        Information, // titled "Information", warning icon
        Plain,       // titled with the application's title
    };
    Box box = Box::Plain;
    QString text;
    int row = -1; // the data row (0-based) the text is about, -1 for none
    // The conflict check could not run on this system: the text asks whether
    // to go on without it (the dialog asks; the command line takes
    // --no-conflict-check).
    bool askToGoOn = false;
};

// "设定(&G)": from the start address, consecutive addresses into every row
// with a MAC (rows already "OK" too); the new mask and gateway from the two
// edits, each left empty when it reads 0.0.0.0.
std::optional<BatchRefusal> HandOutAddresses(QVector<BatchRow> &rows, const QString &start, const QString &mask,
                                             const QString &gateway, const MessageCatalog &catalog);
// "从此开始分配(&H)": from the new address of row on, into the rows below it
// (mask and gateway untouched).
std::optional<BatchRefusal> HandOutAddressesFrom(QVector<BatchRow> &rows, int row, const MessageCatalog &catalog);

struct BatchCheckOptions
{
    bool noDuplicates = true;  // "新IP地址不重复"
    bool checkConflicts = true; // "检查IP冲突"
};

// The check pass before an address run, in order; the first failure stops
// it. A row "OK" or without a new address is left alone. A row tried in an
// earlier run whose device already answers for its new address becomes "OK"
// (its IP cell takes the new address). pump runs every second row.
// nullopt with nothingToChange set: every row was left alone (N_NoChgIP).
struct BatchCheckResult
{
    std::optional<BatchRefusal> refusal;
    bool nothingToChange = false;
};
BatchCheckResult CheckBatchAddresses(QVector<BatchRow> &rows, const BatchCheckOptions &options, ArpProbe &arp,
                                     const MessageCatalog &catalog, const std::function<void()> &pump = {});

class BatchRun : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStepMs = 300;
    static constexpr int kFramePauseMs = 50;

    struct Services
    {
        Console *console = nullptr;
        const DeviceRegistry *registry = nullptr;
        DatagramSender *sender = nullptr;
        // Waits ms with the event loop running (the pauses between frames).
        std::function<void(int ms)> pause;
        // The final sweep of an address run (who answers for a new address).
        ArpProbe *arp = nullptr;
        // Runs pending events (the sweep does after each row it marks).
        std::function<void()> pump;
    };

    BatchRun(BatchKind kind, Services services, QObject *parent = nullptr);
    ~BatchRun() override;

    BatchKind kind() const { return m_kind; }
    QVector<BatchRow> &rows() { return m_rows; }
    const QVector<BatchRow> &rows() const { return m_rows; }
    void setRows(QVector<BatchRow> rows) { m_rows = std::move(rows); }

    // Seconds of the time-out (4 when 0 or less) and resends after it.
    void setTimeoutSeconds(int seconds) { m_timeoutS = seconds; }
    void setRetries(int retries) { m_retries = retries; }
    int timeoutMs() const { return m_timeoutS > 0 ? m_timeoutS * 1000 : 4000; }

    // Starts a run: an address run clears the status of every row not "OK"
    // that has a new address and sets those; a restart run clears every
    // status and restarts every row. Starts the console's operation,
    // registers the run as the console's batch window and starts the step
    // timer. False when there is nothing to set (nothing started); throws
    // OperationRunningError, with nothing changed, while another operation
    // runs.
    bool start();
    // The step timer runs (a run is going and not paused).
    bool running() const;
    // Between start and finish (paused too).
    bool active() const { return m_active; }
    // "取消(&C)": the step and the row's time-out stop; resume() starts them
    // again, finish() ends the run and the operation (the rows not reached
    // count as failed).
    void pause();
    void resume();
    void finish();

    int current() const { return m_current; } // 0-based data row
    int toSet() const { return m_toSet; }
    int successes() const { return m_successes; }
    int failures() const { return m_toSet - m_successes; }
    int retryCount() const { return m_retry; }
    int progress() const { return m_progress; } // the gauge
    // Set by a run with at least one success; cleared by clearSucceeded().
    bool succeeded() const { return m_succeeded; }
    void clearSucceeded() { m_succeeded = false; }

    // "成功: 3, 失败1" in the catalog's words.
    QString summary(const MessageCatalog &catalog) const;

    // What the reply dispatcher asks of the awaited row.
    QString currentMac() const;
    QString currentNewAddress() const;

    // The step, the time-out and the acknowledgement (the step timer, the
    // operation's time-out and the console messages call them; tests may
    // too).
    void step();
    void onTimeout();
    void onAcknowledged(const QString &macDigits);

Q_SIGNALS:
    void rowChanged(int row);  // a status or IP cell changed
    void advanced(int row);    // the current row moved on to row
    void scrollOneLine();      // the grid scrolls down one line
    void progressChanged(int value);
    void finished();           // the summary is ready
    void networkError();       // the run's first frame that could not be sent (N_NetWorkErr)

protected:
    bool event(QEvent *e) override;

private:
    int wParam() const { return m_kind == BatchKind::Address ? 4 : 10; }
    bool isDataRow(int row) const { return row >= 0 && row < m_rows.size(); }
    void send(int row);
    void sendFailed(int row);
    void advance();
    void moveOn();
    void finalSweep();
    // The console's operation while it is this run's, else null.
    PendingOp operationKind() const;
    Operation *operation() const;
    void setRowTimeout(int ms);
    void endOperation(OperationOutcome outcome);

    BatchKind m_kind;
    Services m_s;
    QVector<BatchRow> m_rows;
    QTimer *m_stepTimer;
    int m_timeoutS = 4;
    int m_retries = 3;
    int m_current = 0;
    int m_toSet = 0;
    int m_successes = 0;
    int m_retry = 0;
    int m_progress = 0;
    bool m_active = false;
    bool m_succeeded = false;
    bool m_timeoutWasRunning = false;
    bool m_networkErrorSaid = false;
};

// The monitoring-address batch (toolbar "批量设置监控IP").

struct MonitoringRow
{
    QString name;
    QString mac; // six pairs joined by "-"
    QString ip;  // as the tree shows it
    QString monitoringIp;
};

// One row per device in tree order, with the device's "ManageIP".
QVector<MonitoringRow> MonitoringRowsOf(const DeviceRegistry &registry);

// The checks of "确定", top to bottom over rows with an address; the first
// failure stops. clearCell: the dialog empties that row's cell.
struct MonitoringRefusal
{
    BatchRefusal refusal;
    bool clearCell = false;
};
std::optional<MonitoringRefusal> CheckMonitoringAddresses(const QVector<MonitoringRow> &rows,
                                                          const MessageCatalog &catalog);

// Sends the command to every row with an address, top to bottom, without
// waiting: each becomes the awaited row in turn (awaited is set before its
// send) and the time-out starts again with 1000 ms. Starts the console's
// operation (OperationRunningError while another runs, nothing sent). A
// send that fails ends the operation as failed and stops; the error is
// thrown on (NetworkError).
void SendMonitoringAddresses(const QVector<MonitoringRow> &rows, Console &console, const DeviceRegistry &registry,
                             DatagramSender &sender, const QString &localAddress, const QString &localNetmask,
                             const std::function<void(int row)> &awaited);

} // namespace rw
