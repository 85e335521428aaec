#include "alarms/gui/alarm_menu_controller.h"

#include "app/window_lock.h"
#include "alarms/alarm_log.h"
#include "alarms/alarm_store.h"
#include "alarms/gui/UAlarmQuery.h"
#include "alarms/gui/USaveInTime.h"
#include "alarms/gui/alarm_window.h"
#include "app/command_table.h"
#include "app/folder_chooser.h"
#include "app/unt_Processing.h"
#include "common/errors.h"
#include "console/core_session.h"
#include "devices/device_info.h"

#include <QApplication>
#include <QRadioButton>

namespace rw {

namespace {

struct BusyCursor
{
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

AlarmMenuController::AlarmMenuController(CoreSession &session, AlarmWindow &window, CommandTable &commands,
                                         QObject *parent)
    : QObject(parent), m_session(session), m_window(window),
      m_timed(std::make_unique<TimedSave>(*session.console.clock,
                                          [this](const TimedSaveSettings &s) { timedSaveDue(s); },
                                          window.saveTimer())),
      m_ownFolders(std::make_unique<FileDialogFolderChooser>()),
      m_ownFiles(std::make_unique<FileDialogSaveFileChooser>())
{
    folders = m_ownFolders.get();
    files = m_ownFiles.get();
    commands.add(QStringLiteral("N_ClearAlarms"), [this] { N_ClearAlarmsClick(); });
    commands.add(QStringLiteral("N_SaveAlarms"), [this] { N_SaveAlarmsClick(); });
    commands.add(QStringLiteral("N_QueryAlarms"), [this] { N_QueryAlarmsClick(); });
    commands.add(QStringLiteral("N10"), [this] { N10Click(); });
    commands.add(QStringLiteral("N_TestAddAlarm"), [this] { N_TestAddAlarmClick(); });
}

AlarmMenuController::~AlarmMenuController() = default;

int AlarmMenuController::exec(QDialog &dialog)
{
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
    SaveAlarmsToDb(true);
}

bool AlarmMenuController::SaveAlarmsToDb(bool confirm, QString *failureOut)
{
    AlarmList &list = m_session.alarms;
    MessageService &box = *m_session.console.messages;
    const MessageCatalog &cat = m_session.catalog;
    if (list.count() == 0 || m_saving)
        return false;
    if (confirm && !box.standardConfirmation(cat.GetMsgText("N_EmpAftSaveYN")))
        return false;

    m_saving = true;
    QWidget *w = m_window.alarmWindowWidget();
    QString failure;
    {
        BusyCursor busy;
        // The store connects (again) itself: a server that was away is
        // reached on the next save without a box in between.
        TfrmDM *dm = m_session.dataModule();
        if (!dm) {
            failure = QStringLiteral("no alarm database");
        } else {
            auto *panel = new TProcPanel(w);
            m_window.windowLock().hold(panel);
            panel->setCap(cat.GetMsgText("N_InSavePlsWait"));
            panel->SetMax(list.count());
            panel->Start(true);
            try {
                AlarmStore store(*dm, m_session.console.consoleName);
                SaveListToDatabase(list, store, [panel](int i) {
                    panel->Step(i + 1 - panel->position());
                    QCoreApplication::processEvents();
                });
                panel->Finish();
            } catch (const Error &e) {
                failure = e.message();
            }
            delete panel; // and with it the window's hold
        }
    }
    m_saving = false;
    if (failureOut)
        *failureOut = failure;
    if (!failure.isEmpty()) {
        if (confirm)
            box.plain(cat.GetMsgText("N_OptErrReason") + failure);
        return false;
    }
    if (confirm)
        box.plain(cat.GetMsgText("N_SaveSuccess"));
    return true;
}

void AlarmMenuController::SetupTimedSave()
{
    m_timed->setup(ReadTimedSave(m_session.settings));
}

void AlarmMenuController::timedSaveDue(const TimedSaveSettings &settings)
{
    AlarmList &list = m_session.alarms;
    const MessageCatalog &cat = m_session.catalog;
    if (list.count() == 0) {
        m_timed->saveSucceeded();
        return;
    }
    const QDateTime now = m_session.console.clock->now();
    QString failure;
    if (settings.toDatabase) {
        SaveAlarmsToDb(false, &failure);
    } else {
        try {
            BusyCursor busy;
            SaveListToText(list, TextLogFileName(settings.folder, now.date()));
        } catch (const Error &e) {
            failure = e.message();
        }
    }
    if (failure.isEmpty()) {
        m_timed->saveSucceeded();
        if (m_availability.succeeded())
            m_session.errorLog.LogError(QStringLiteral("Alarm log back online: the rows kept meanwhile are saved"));
        QString text = AlarmTimeText(now, QString()) + cat.GetMsgText("N_AlarmLogSaved");
        if (!settings.toDatabase)
            text += cat.GetMsgText("N_SavePath") + settings.folder;
        m_window.setStatusPanelText(5, text);
        return;
    }
    // Logged once, not shown: nobody may be at the console, and the save is
    // tried again on the next ticks. The rows stay in the list.
    if (m_availability.failed(failure))
        m_session.errorLog.LogError(QStringLiteral("Alarm log offline (%1); the rows stay in the list and the "
                                                   "save is retried")
                                        .arg(failure));
    m_timed->retryLater();
    m_window.setStatusPanelText(5, AlarmTimeText(now, QString()) + cat.GetMsgText("N_AlarmLogOffline") +
                                       QString::number(list.count()));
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
    if (exec(dialog) != QDialog::Accepted)
        return;
    if (dialog.RBNo->isChecked())
        m_timed->stop();
    else
        SetupTimedSave();
}

} // namespace rw
