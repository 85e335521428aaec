#pragma once

#include <QObject>

namespace rw {

class AlarmWindow;
class CommandTable;
class CoreSession;

// The alarm popup menu of the current alarm list and the test menu's alarm
// entry. Registers N_ClearAlarms and N_TestAddAlarm.
class AlarmMenuController : public QObject
{
    Q_OBJECT
public:
    AlarmMenuController(CoreSession &session, AlarmWindow &window, CommandTable &commands,
                        QObject *parent = nullptr);

    void N_ClearAlarmsClick();  // "清除告警消息"
    void N_TestAddAlarmClick(); // test menu "添加告警信息"

private:
    CoreSession &m_session;
    AlarmWindow &m_window;
};

} // namespace rw
