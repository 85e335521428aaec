#pragma once

#include "alarms/alarm_log.h"

#include <QObject>
#include <functional>
#include <memory>

class QDialog;

namespace rw {

class AlarmWindow;
class CommandTable;
class CoreSession;
class FolderChooser;
class SaveFileChooser;
class TimedSave;
struct TimedSaveSettings;

// The alarm popup menu of the current alarm list, the alarm log (saving,
// the once-a-day save and its dialog, the query dialog) and the test menu's
// alarm entry. Registers N_ClearAlarms, N_SaveAlarms, N_QueryAlarms, N10
// and N_TestAddAlarm.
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

    // Stores the list's rows in the database (asking first when confirm)
    // and removes them from the list. False when nothing was saved.
    // confirm: the operator asked (question first, boxes for the outcome);
    // otherwise the timed save, which says nothing in boxes and leaves the
    // reason of a failure in *failure.
    bool SaveAlarmsToDb(bool confirm, QString *failure = nullptr);
    const LogAvailability &logAvailability() const { return m_availability; }
    // Reads [AutoSave] and starts or stops the once-a-day save. The window
    // runs it when it is first shown.
    void SetupTimedSave();
    TimedSave &timedSave() { return *m_timed; }

    // Tests answer the file and folder dialogs and drive the modal dialogs:
    // with runDialog set it is called instead of exec() and returns the result.
    FolderChooser *folders = nullptr;
    SaveFileChooser *files = nullptr;
    std::function<int(QDialog &)> runDialog;

private:
    void timedSaveDue(const TimedSaveSettings &settings);
    int exec(QDialog &dialog);

    CoreSession &m_session;
    AlarmWindow &m_window;
    std::unique_ptr<TimedSave> m_timed;
    std::unique_ptr<FolderChooser> m_ownFolders;
    std::unique_ptr<SaveFileChooser> m_ownFiles;
    bool m_saving = false;
    LogAvailability m_availability;
};

} // namespace rw
