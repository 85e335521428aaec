/*
 * Opens the three batch dialogs from menu and tool commands. Each dialog is built on first use
 * from a context holding the session services and the current probe, sender and pause, and its
 * reply link is then registered with the session's dispatcher. Replacing the probe, sender or
 * pause clears those links and drops the dialogs, so the next command builds them again with the
 * new services. Every command first requires a non-empty device registry.
 */
#include "config/gui/batch_controller.h"

#include "app/command_table.h"
#include "config/gui/UAllIp.h"
#include "config/gui/UAllManageIP.h"
#include "config/gui/UAllRestart.h"
#include "console/core_session.h"
#include "console/device_command_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace rw {

BatchController::BatchController(CoreSession &session, BatchDialogsWindow &window, CommandTable &commands,
                                 QObject *parent)
    : QObject(parent), m_session(session), m_window(window), m_realArp(ConsoleArp(session)), m_arp(&m_realArp),
      m_sender(&session.endpoint),
      // The pauses between the frames of a row keep the window alive.
      m_pause([](int ms) {
          // Waits in a nested event loop: the single-shot timer quits it after ms milliseconds,
          // and other events keep being handled meanwhile.
          QEventLoop loop;
          QTimer::singleShot(ms, &loop, &QEventLoop::quit);
          loop.exec();
      })
{
    commands.add(QStringLiteral("N_BatchIP"), [this] { N_BatchIPClick(); });
    // ToolButton14 goes through the table to the N_BatchIP command instead of calling
    // N_BatchIPClick itself.
    commands.add(QStringLiteral("ToolButton14"), [&commands] { commands.run(QStringLiteral("N_BatchIP")); });
    commands.add(QStringLiteral("N16"), [this] { N16Click(); });
    commands.add(QStringLiteral("ToolButton15"), [this] { ToolButton15Click(); });
}

BatchController::~BatchController()
{
    dropDialogs();
}

void BatchController::dropDialogs()
{
    // The links are cleared before the dialogs are freed, so the dispatcher is never left holding
    // a pointer into a destroyed dialog.
    DispatcherLinks &links = m_session.dispatcher.links();
    links.batchIp = nullptr;
    links.batchRestart = nullptr;
    links.batchMonitoringIp = nullptr;
    m_address.reset();
    m_restart.reset();
    m_monitoring.reset();
}

void BatchController::setArp(ArpProbe *arp)
{
    // A null probe brings back the neighbour-table probe owned by the controller.
    m_arp = arp ? arp : &m_realArp;
    // Each dialog takes its context when it is made, so it has to be built again to use the new
    // probe.
    dropDialogs();
}

void BatchController::setSender(DatagramSender *sender)
{
    m_sender = sender ? sender : &m_session.endpoint;
    dropDialogs();
}

void BatchController::setPause(std::function<void(int)> pause)
{
    m_pause = std::move(pause);
    dropDialogs();
}

BatchDialogContext BatchController::context()
{
    BatchDialogContext c;
    c.console = &m_session.console;
    c.catalog = &m_session.catalog;
    c.language = &m_session.language;
    c.registry = &m_session.registry;
    c.sender = m_sender;
    c.arp = m_arp;
    c.pause = m_pause;
    // Runs the pending events once without waiting, unlike pause.
    c.pump = [] { QCoreApplication::processEvents(); };
    c.mainWindow = m_window.batchDialogsOwner();
    c.lock = &m_window.windowLock();
    c.localAddress = [this] { return m_session.LocalAddress(); };
    c.localNetmask = [this] { return m_session.LocalNetmask(); };
    return c;
}

TFrmAllIp &BatchController::addressDialog()
{
    if (!m_address) {
        m_address = std::make_unique<TFrmAllIp>(context());
        // The dispatcher reaches the run's awaited row through this link until dropDialogs clears
        // it.
        m_session.dispatcher.links().batchIp = &m_address->rowLink();
    }
    return *m_address;
}

TFrmAllRestart &BatchController::restartDialog()
{
    if (!m_restart) {
        m_restart = std::make_unique<TFrmAllRestart>(context());
        m_session.dispatcher.links().batchRestart = &m_restart->rowLink();
    }
    return *m_restart;
}

TfrmAllManageIP &BatchController::monitoringDialog()
{
    if (!m_monitoring) {
        m_monitoring = std::make_unique<TfrmAllManageIP>(context());
        // Unlike the other two dialogs, the monitoring dialog is registered itself rather than a
        // row link of it.
        m_session.dispatcher.links().batchMonitoringIp = m_monitoring.get();
    }
    return *m_monitoring;
}

bool BatchController::searchedFirst()
{
    // True when any device is known. Otherwise the N_SearchFirst message is shown and false is
    // returned, so no dialog opens on an empty list.
    if (!m_session.registry.deviceKeys().isEmpty())
        return true;
    m_session.console.messages->information(m_session.catalog.GetMsgText("N_SearchFirst"));
    return false;
}

void BatchController::N_BatchIPClick()
{
    if (searchedFirst())
        addressDialog().ShowFor(BatchRowsOf(m_session.registry));
}

void BatchController::N16Click()
{
    if (searchedFirst())
        restartDialog().ShowFor(BatchRowsOf(m_session.registry));
}

void BatchController::ToolButton15Click()
{
    if (searchedFirst())
        monitoringDialog().ShowFor(MonitoringRowsOf(m_session.registry));
}

} // namespace rw
