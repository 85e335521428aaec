#include "alarms/gui/alarm_menu_controller.h"

#include "alarms/gui/alarm_window.h"
#include "app/command_table.h"
#include "console/core_session.h"

namespace rw {

AlarmMenuController::AlarmMenuController(CoreSession &session, AlarmWindow &window, CommandTable &commands,
                                         QObject *parent)
    : QObject(parent), m_session(session), m_window(window)
{
    commands.add(QStringLiteral("N_ClearAlarms"), [this] { N_ClearAlarmsClick(); });
    commands.add(QStringLiteral("N_TestAddAlarm"), [this] { N_TestAddAlarmClick(); });
}

void AlarmMenuController::N_ClearAlarmsClick()
{
    ClearAlarms(m_session.alarms, *m_session.console.messages, m_session.catalog);
}

void AlarmMenuController::N_TestAddAlarmClick()
{
    AddTestAlarms(m_session.alarms, TestAlarmCount(m_window.testMemoText()), *m_session.console.clock);
}

} // namespace rw
