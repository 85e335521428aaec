/*
 * Connects the alarm menu commands to their actions and drives the alarm save service from the
 * window side. The constructor registers the command names and forwards the service's start,
 * progress and finish signals to a progress panel. Manual saves show the panel and a wait cursor
 * at once, while timed and recovery saves report only in status panel 5. Closing goes through
 * readyToClose, which queues a final save and keeps the close callback; saveFinished runs that
 * callback once the service is idle. Dialogs run through exec, which a runDialog hook can replace.
 */
#include "alarms/gui/alarm_menu_controller.h"

#include "alarms/alarm_log.h"
#include "alarms/alarm_store.h"
#include "alarms/gui/UAlarmQuery.h"
#include "alarms/gui/USaveInTime.h"
#include "alarms/gui/alarm_window.h"
#include "app/command_table.h"
#include "app/folder_chooser.h"
#include "app/unt_Processing.h"
#include "app/window_lock.h"
#include "common/errors.h"
#include "console/core_session.h"
#include "devices/device_info.h"

#include <QApplication>
#include <QRadioButton>

namespace rw {

namespace {

// The journal may hold the configured alarm row limit plus kNoticeReserve more rows.
AlarmSaveService::Options saveOptions(CoreSession &session)
{
    AlarmSaveService::Options o;
    o.source = {session.console.home, session.settings.ReadDatabase(), session.console.consoleName};
    o.journalFile = WindowAlarmJournal(session.console.home);
    o.journalMaxRows = session.settings.ReadNetworkLimits().alarmMaxRows + AlarmIntake::kNoticeReserve;
    return o;
}

} // namespace

AlarmMenuController::AlarmMenuController(CoreSession &session, AlarmWindow &window, CommandTable &commands,
                                         QObject *parent)
    : QObject(parent), m_session(session), m_window(window),
      m_saves(std::make_unique<AlarmSaveService>(session.alarms, session.catalog, *session.console.clock,
                                                 session.errorLog, saveOptions(session), window.saveTimer())),
      m_ownFolders(std::make_unique<FileDialogFolderChooser>()),
      m_ownFiles(std::make_unique<FileDialogSaveFileChooser>())
{
    // The public folder and file choosers default to owned file-dialog ones; N10Click and
    // N_QueryAlarmsClick read the pointers each time, so a replacement set later is used.
    folders = m_ownFolders.get();
    files = m_ownFiles.get();
    commands.add(QStringLiteral("N_ClearAlarms"), [this] { N_ClearAlarmsClick(); });
    commands.add(QStringLiteral("N_SaveAlarms"), [this] { N_SaveAlarmsClick(); });
    commands.add(QStringLiteral("N_QueryAlarms"), [this] { N_QueryAlarmsClick(); });
    commands.add(QStringLiteral("N10"), [this] { N10Click(); });
    commands.add(QStringLiteral("N_TestAddAlarm"), [this] { N_TestAddAlarmClick(); });
    connect(m_saves.get(), &AlarmSaveService::saveStarted, this, &AlarmMenuController::saveStarted);
    // Steps by the difference from the current position so the bar lands on done, e.g. at position
    // 40 with done 100 it steps 60.
    connect(m_saves.get(), &AlarmSaveService::progress, this, [this](AlarmSaveKind, int done, int total) {
        if (m_panel) {
            m_panel->SetMax(total);
            m_panel->Step(done - m_panel->position());
        }
    });
    connect(m_saves.get(), &AlarmSaveService::saveFinished, this, &AlarmMenuController::saveFinished);
    // While closing, the panel appears only if the final save is still running after
    // kClosePanelMs, so short saves finish without one.
    m_closePanel.setSingleShot(true);
    m_closePanel.setInterval(kClosePanelMs);
    connect(&m_closePanel, &QTimer::timeout, this, [this] {
        if (m_saves->busy())
            showPanel(m_session.alarms.count() + m_saves->carriedRows());
    });
}

AlarmMenuController::~AlarmMenuController()
{
    delete m_panel;
}

int AlarmMenuController::exec(QDialog &dialog)
{
    // When runDialog is set it replaces the modal loop, and its return value stands in for the
    // dialog result.
    return runDialog ? runDialog(dialog) : dialog.exec();
}

void AlarmMenuController::N_ClearAlarmsClick()
{
    ClearAlarms(m_session.alarms, *m_session.console.messages, m_session.catalog);
}

void AlarmMenuController::N_TestAddAlarmClick()
{
    AddTestAlarms(m_session.alarms, TestAlarmCount(m_window.testMemoText()), *m_session.console.clock);
}

void AlarmMenuController::N_SaveAlarmsClick()
{
    SaveAlarmsToDb();
}

bool AlarmMenuController::SaveAlarmsToDb()
{
    const MessageCatalog &cat = m_session.catalog;
    // With no alarms listed, or a manual save already requested and not yet finished, no
    // confirmation is asked.
    if (m_session.alarms.count() == 0 || m_manualAsked)
        return false;
    if (!m_session.console.messages->standardConfirmation(cat.GetMsgText("N_EmpAftSaveYN")))
        return false;
    // The service may refuse the request; then no flag, cursor or panel is set.
    if (!m_saves->request(AlarmSaveKind::Manual, AlarmSaveTarget{true, QString()}))
        return false;
    // The panel shows at once, also while another save finishes first.
    m_manualAsked = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The panel's maximum is the listed alarms plus the service's carriedRows().
    showPanel(m_session.alarms.count() + m_saves->carriedRows());
    return true;
}

void AlarmMenuController::showPanel(int rows)
{
    // The panel is created once and then reused while it exists; later calls only change its
    // maximum.
    if (!m_panel) {
        m_panel = new TProcPanel(m_window.alarmWindowWidget());
        m_window.windowLock().hold(m_panel); // busy until the panel goes
        m_panel->setCap(m_session.catalog.GetMsgText("N_InSavePlsWait"));
        m_panel->Start(true);
    }
    m_panel->SetMax(rows);
}

void AlarmMenuController::closePanel()
{
    if (!m_panel)
        return;
    m_panel->Finish();
    delete m_panel;
}

void AlarmMenuController::saveStarted(AlarmSaveKind kind, int rows)
{
    if (m_panel && (kind == AlarmSaveKind::Manual || kind == AlarmSaveKind::Final)) {
        m_panel->SetMax(rows);
        // Only manual and final saves reset the panel: Step by minus the position moves it back to
        // 0, so a save that starts after another one counts from zero.
        m_panel->Step(-m_panel->position());
    }
}

void AlarmMenuController::saveFinished(const AlarmSaveResult &result)
{
    const MessageCatalog &cat = m_session.catalog;
    switch (result.kind) {
    case AlarmSaveKind::Manual: {
        closePanel();
        // Clearing the flag lets the next manual save through, and the cursor restore pairs with
        // the one set in SaveAlarmsToDb.
        m_manualAsked = false;
        QApplication::restoreOverrideCursor();
        MessageService &box = *m_session.console.messages;
        if (result.ok())
            box.plain(cat.GetMsgText("N_SaveSuccess"));
        else
            box.plain(cat.GetMsgText("N_OptErrReason") + result.failure);
        break;
    }
    case AlarmSaveKind::Timed:
    case AlarmSaveKind::Recovery:
        // Nobody may be at the console: the status bar says it, no box; a
        // failure was logged once and the save is tried again.
        if (result.ok()) {
            QString text = AlarmTimeText(result.at, QString()) + cat.GetMsgText("N_AlarmLogSaved");
            if (!result.target.toDatabase)
                text += cat.GetMsgText("N_SavePath") + result.target.folder;
            m_window.setStatusPanelText(5, text);
        } else {
            m_window.setStatusPanelText(5, AlarmTimeText(result.at, QString()) +
                                               cat.GetMsgText("N_AlarmLogOffline") +
                                               QString::number(m_session.alarms.count()));
        }
        break;
    case AlarmSaveKind::Final:
        break;
    }
    // This check runs after every kind of save, so a pending close waits until the service is
    // idle, even when another save finishes first.
    if (m_closeWindow && !m_saves->busy()) {
        m_closePanel.stop();
        closePanel();
        // m_closeWindow is emptied and m_closeSaveDone set before the call, so when close reaches
        // readyToClose again it returns true at once instead of queuing another save.
        const std::function<void()> close = std::exchange(m_closeWindow, {});
        m_closeSaveDone = true; // saved or not: what did not go waits in the journal
        close();
    }
}

bool AlarmMenuController::readyToClose(std::function<void()> closeWindow)
{
    if (m_closeSaveDone)
        return true;
    if (m_closeWindow)
        return false; // already saving on the way out
    if (m_saves->journal())
        m_saves->journal()->flush();
    // If the service is idle and refuses the final save, the window closes at once; if it is busy,
    // one final save is queued unless one is already waiting.
    if (!m_saves->busy() && !m_saves->request(AlarmSaveKind::Final, m_saves->configuredTarget()))
        return true;
    if (m_saves->busy() && !m_saves->waiting(AlarmSaveKind::Final))
        m_saves->request(AlarmSaveKind::Final, m_saves->configuredTarget());
    m_closeWindow = std::move(closeWindow);
    m_closePanel.start();
    // False tells the caller not to close yet; the stored callback closes the window later from
    // saveFinished.
    return false;
}

void AlarmMenuController::SetupTimedSave()
{
    m_saves->configure(ReadTimedSave(m_session.settings));
}

void AlarmMenuController::StartTimedSave()
{
    m_saves->start();
}

void AlarmMenuController::N_QueryAlarmsClick()
{
    TfrmDM *dm = m_session.dataModule();
    if (!dm || (!dm->isConnected() && !dm->ConnectDatabase()))
        return; // ConnectDatabase has said why
    AlarmQueryContext ctx;
    ctx.messages = m_session.console.messages;
    ctx.catalog = &m_session.catalog;
    ctx.language = &m_session.language;
    ctx.dm = dm;
    ctx.consoleName = m_session.console.consoleName;
    ctx.errorLog = &m_session.errorLog;
    ctx.files = files;
    ctx.today = m_session.console.clock->now().date();
    // Addresses keep the registry's key order, empty ones are skipped and repeats appear once,
    // e.g. two devices sharing an address give a single entry.
    for (const QString &key : m_session.registry.deviceKeys()) {
        const QString ip = m_session.registry.attribute(key, device_info::kIp);
        if (!ip.isEmpty() && !ctx.deviceAddresses.contains(ip))
            ctx.deviceAddresses << ip;
    }
    TFrmAlarmQuery dialog(std::move(ctx), m_window.alarmWindowWidget());
    exec(dialog);
}

void AlarmMenuController::N10Click()
{
    TFrmSaveInTime dialog(m_session.settings, *m_session.console.messages, m_session.catalog, *folders,
                          &m_session.language, m_window.alarmWindowWidget());
    // Only an accepted dialog has written the settings; then the off choice stops the timer and
    // the on choice reconfigures it from the values just written.
    if (exec(dialog) != QDialog::Accepted)
        return;
    if (dialog.RBNo->isChecked())
        m_saves->timed().stop();
    else
        SetupTimedSave();
}

} // namespace rw
