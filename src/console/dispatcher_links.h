#pragma once

#include <QList>
#include <QString>

namespace rw {

class StatusQueue;

// What the reply dispatcher needs from the dialogs that wait for an
// acknowledgement. Each dialog implements its interface and registers itself
// with the dispatcher; an unregistered dialog reads as empty.

class NameDialogLink
{
public:
    virtual ~NameDialogLink() = default;
    virtual QString nameText() const = 0;
    virtual QString numberText() const = 0;
    virtual void closeDialog() = 0;
};

class AddressDialogLink
{
public:
    virtual ~AddressDialogLink() = default;
    virtual QString ipText() const = 0;
    virtual QString maskText() const = 0;
    virtual QString gatewayText() const = 0;
    virtual void closeDialog() = 0;
};

class AlarmInputDialogLink
{
public:
    virtual ~AlarmInputDialogLink() = default;
    virtual void closeDialog() = 0;
};

// The batch IP and batch restart dialogs: the row whose answer is awaited.
class BatchRowLink
{
public:
    virtual ~BatchRowLink() = default;
    virtual QString currentMac() const = 0;        // as shown in the grid
    virtual QString currentNewAddress() const = 0; // batch IP only
};

// The batch monitoring-IP dialog.
class MonitoringIpBatchLink
{
public:
    virtual ~MonitoringIpBatchLink() = default;
    struct Row
    {
        QString mac;     // the MAC cell, "00-11-22-33-44-55"
        QString address; // the monitoring address cell
    };
    // False when no row is awaited.
    virtual bool hasAwaitedRow() const = 0;
    virtual QString awaitedRowMac() const = 0;
    // The rows below the awaited one, top to bottom.
    virtual QList<Row> rowsBelowAwaited() const = 0;
    virtual void closeDialog() = 0;
};

struct DispatcherLinks
{
    NameDialogLink *nameDialog = nullptr;
    AddressDialogLink *addressDialog = nullptr;
    AlarmInputDialogLink *alarmInputDialog = nullptr;
    BatchRowLink *batchIp = nullptr;
    BatchRowLink *batchRestart = nullptr;
    MonitoringIpBatchLink *batchMonitoringIp = nullptr;
    StatusQueue *linkMonitor = nullptr;
};

} // namespace rw
