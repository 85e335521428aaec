#pragma once

#include "config/arp_probe.h"
#include "config/gui/batch_run_dialog.h"

#include <QObject>
#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace rw {

class WindowLock;

class CommandTable;
class CoreSession;
class DatagramSender;
class TFrmAllIp;
class TFrmAllRestart;
class TfrmAllManageIP;
class BatchRowLink;

// What the batch controller sees of the main window.
class BatchDialogsWindow
{
public:
    virtual ~BatchDialogsWindow() = default;
    virtual QWidget *batchDialogsOwner() = 0; // busy while a batch dialog shows
    virtual WindowLock &windowLock() = 0;
};

// The batch dialogs: addresses (N_BatchIP, ToolButton14), restart (N16,
// hidden in the menu) and monitoring addresses (ToolButton15). The dialogs
// are made on first use and kept; they answer the dispatcher through its
// links.
class BatchController : public QObject
{
    Q_OBJECT
public:
    BatchController(CoreSession &session, BatchDialogsWindow &window, CommandTable &commands,
                    QObject *parent = nullptr);
    ~BatchController() override;

    void N_BatchIPClick();
    void N16Click();
    void ToolButton15Click();

    TFrmAllIp &addressDialog();
    TFrmAllRestart &restartDialog();
    TfrmAllManageIP &monitoringDialog();

    // Tests substitute the probe, the sender and the pauses between frames;
    // the dialogs made so far are made again with them.
    void setArp(ArpProbe *arp);
    void setSender(DatagramSender *sender);
    void setPause(std::function<void(int ms)> pause);

private:
    bool searchedFirst();
    void dropDialogs();
    BatchDialogContext context();

    CoreSession &m_session;
    BatchDialogsWindow &m_window;
    NeighbourTableArp m_realArp;
    ArpProbe *m_arp;
    DatagramSender *m_sender;
    std::function<void(int)> m_pause;
    std::unique_ptr<TFrmAllIp> m_address;
    std::unique_ptr<TFrmAllRestart> m_restart;
    std::unique_ptr<TfrmAllManageIP> m_monitoring;
};

} // namespace rw
