#pragma once

#include <QString>

class QTimer;
class QWidget;

namespace rw {

class WindowLock;

// What the alarm menu controller sees of the main window.
class AlarmWindow
{
public:
    virtual ~AlarmWindow() = default;
    // The window: parent of the alarm dialogs and of the save's busy panel.
    virtual QWidget *alarmWindowWidget() = 0;
    // Busy while the list is saved with the busy panel; the timed save
    // starts once the login has succeeded.
    virtual WindowLock &windowLock() = 0;
    // The whole text of the hidden test memo (how many test rows to add).
    virtual QString testMemoText() const = 0;
    // The status bar's panels (the sixth, index 5, says when the log was saved).
    virtual void setStatusPanelText(int panel, const QString &text) = 0;
    // The once-a-day save's timer, TimerSave.
    virtual QTimer *saveTimer() = 0;
};

} // namespace rw
