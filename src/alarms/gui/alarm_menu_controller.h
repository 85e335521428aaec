#pragma once

#include "alarms/alarm_save_service.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QDialog;

namespace rw {

class AlarmWindow;
class CommandTable;
class CoreSession;
class FolderChooser;
class SaveFileChooser;
class TProcPanel;

// The alarm popup menu of the current alarm list, the alarm log (saving,
// the once-a-day save and its dialog, the query dialog, the save at close)
// and the test menu's alarm entry. Registers N_ClearAlarms, N_SaveAlarms,
// N_QueryAlarms, N10 and N_TestAddAlarm. The saves themselves are the core's
// AlarmSaveService: this shows their progress and outcome.
class AlarmMenuController : public QObject
{
    Q_OBJECT
public:
    AlarmMenuController(CoreSession &session, AlarmWindow &window, CommandTable &commands,
                        QObject *parent = nullptr);
    ~AlarmMenuController() override;

    void N_ClearAlarmsClick();  // "清除告警消息"
    void N_SaveAlarmsClick();   // "保存告警日志"
    void N_QueryAlarmsClick();  // "告警日志查询"
    void N10Click();            // "告警信息定时保存设定"
    void N_TestAddAlarmClick(); // test menu "添加告警信息"

    // "保存告警日志": asks N_EmpAftSaveYN, then saves the list's rows into
    // the database off the GUI thread, with the busy panel over the window
    // until it ends; a box says how it went. False when nothing was started
    // (an empty list, No).
    bool SaveAlarmsToDb();
    // A save runs or waits.
    bool saving() const { return m_saves->busy(); }
    const LogAvailability &logAvailability() const { return m_saves->availability(); }
    // Reads [AutoSave] and sets the once-a-day save up; it ticks once
    // started.
    void SetupTimedSave();
    // Timed saving from now on (and the rows an earlier run left in the
    // journal are saved). The window calls it once the operator may use it.
    void StartTimedSave();
    TimedSave &timedSave() { return m_saves->timed(); }
    AlarmSaveService &saves() { return *m_saves; }

    // The window is about to close: true when nothing is left to save.
    // Otherwise the rows are saved into the configured log first (a busy
    // panel shows when that takes longer than kClosePanelMs) and closeWindow
    // runs once it has ended, saved or not (what did not go stays in the
    // journal for the next start).
    static constexpr int kClosePanelMs = 300;
    bool readyToClose(std::function<void()> closeWindow);

    // Tests answer the file and folder dialogs and drive the modal dialogs:
    // with runDialog set it is called instead of exec() and returns the result.
    FolderChooser *folders = nullptr;
    SaveFileChooser *files = nullptr;
    std::function<int(QDialog &)> runDialog;

private:
    int exec(QDialog &dialog);
    void showPanel(int rows);
    void closePanel();
    void saveStarted(AlarmSaveKind kind, int rows);
    void saveFinished(const AlarmSaveResult &result);

    CoreSession &m_session;
    AlarmWindow &m_window;
    std::unique_ptr<AlarmSaveService> m_saves;
    std::unique_ptr<FolderChooser> m_ownFolders;
    std::unique_ptr<SaveFileChooser> m_ownFiles;
    QPointer<TProcPanel> m_panel;
    bool m_manualAsked = false; // the operator's save runs or waits: its panel shows
    std::function<void()> m_closeWindow;
    bool m_closeSaveDone = false;
    QTimer m_closePanel;
};

} // namespace rw
