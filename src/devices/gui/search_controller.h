#pragma once

#include "devices/search.h"

#include <QObject>

class QTimer;
#include <functional>

namespace rw {

class BuildProgress;
class CommandTable;
class CoreSession;
class SearchWindow;

// The main window's search: the search button (also F3, N9 and the console
// message with WParam 1), the wait dialog, automatic refresh, the search type
// dialog and the manual device list. Registers ToolButton7, N9, N36, N8 and
// ChRef with the command table.
class SearchController : public QObject
{
    Q_OBJECT
public:
    SearchController(CoreSession &session, SearchWindow &window, CommandTable &commands,
                     QObject *parent = nullptr);

    void ToolButton7Click();
    void N36Click();
    void N8Click();
    void ChRefClick();
    // A refresh tick: three passes a second apart, then the diagram is built
    // quietly. Skipped while another operation runs (a command awaiting its
    // answer, a batch run) or a search is going.
    void TimerInvalTimer();
    // The wait dialog (resends, then the diagram build when it closes).
    void ShowWaitDialog();
    // Test devices loaded from a file: fill empties and fills the registry
    // inside the search's guard (nothing else runs, the controls that touch
    // the devices are off), then the wait dialog.
    void SearchWith(const std::function<void()> &fill);
    // Start-up: sys/IpList.dt into CBIP.
    void LoadManualListIntoCBIP();

    bool autoRefresh() const { return m_autoRefresh; }
    int refreshInterval() const { return m_refreshInterval; }
    // True while a search or a refresh sends its frames or waits.
    bool searching() const { return m_searching; }
    // The refresh's passes: 0 when none runs.
    int refreshPass() const { return m_refreshPass; }

Q_SIGNALS:
    // A refresh's passes are over and the diagram is built.
    void refreshed();

public:
    // A pause between frames; the default keeps the event loop running.
    SweepSender::Pause pause;

private:
    // A search or a refresh pass begins: the console's operation Search
    // (OperationRunningError while another runs), the registry emptied (and
    // filled with test devices in test mode), the search type read.
    void startPass();
    void beginSearching();
    void endSearching();
    void runRefreshPass();
    void refreshPassWaited();
    void sendSweep(int pauseMs, bool resend, bool letEventsIn);
    void addTestDevices();
    void afterWaitClosed(BuildProgress &progress);
    QString msg(const char *id) const;

    CoreSession &m_session;
    SearchWindow &m_window;
    bool m_searching = false;
    int m_refreshPass = 0;
    QTimer *m_passWait;
    bool m_autoRefresh = false;
    int m_refreshInterval = 30000;
};

} // namespace rw
