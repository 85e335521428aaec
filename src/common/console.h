#pragma once

#include "common/app_home.h"
#include "common/device_type.h"
#include "common/operation.h"
#include "common/services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace rw {

// The kind of the console-wide running operation (Operation): senders start
// it, the reply dispatcher reads it. The numbers are the ones the devices'
// firmware tools use too.
enum class PendingOp : int {
    Idle = 0,
    Search = 1,
    SetName = 2,
    SetNetwork = 3,
    BatchSetNetwork = 4,
    FactoryReset = 5,
    BatchMonitoringIp = 6,
    WebServiceOff = 8,
    WebServiceOn = 9,
    BatchRestart = 10,
    SetAlarmInputs = 11,
};

// Process-wide values of one console run. The main window (or the CLI) owns
// it and hands it to the units that need it; nothing reaches it globally.
struct Console
{
    AppHome home;
    MessageService *messages = nullptr;
    Clock *clock = nullptr;

    // The one running operation (copies of a console share it).
    std::shared_ptr<Operation> operation = std::make_shared<Operation>();
    // Its kind; Idle when none runs.
    PendingOp pending() const { return operation->kind(); }
    QString selectedDevice; // device key of the device the popup menu acts on
    quint16 langId = 0;     // interface language (row of LangFileInfo)
    bool testMode = false;
    QPointer<QObject> batchWindow; // batch dialog that receives acknowledgements
    QString alarmTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QString consoleName; // [Console] Name: what this console's rows in the alarm log carry
    bool searchAddedDevice = false;
    // The kind of device the current search asks for; announcements of
    // another kind are dropped while it is not Any.
    DeviceType searchType = DeviceType::Any;
    quint16 commandPort = 65533;               // where devices listen (tests on loopback move it)
    QString bindAddress; // --bind: overrides the adapter address
    QString adapterIp;   // the chosen adapter's address (empty: every local address)
};

} // namespace rw
