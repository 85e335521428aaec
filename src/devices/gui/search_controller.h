#pragma once

#include "devices/search.h"

#include <QObject>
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
    void TimerInvalTimer();
    // The wait dialog (resends, then the diagram build when it closes); also
    // shown after test devices are loaded from a file.
    void ShowWaitDialog();
    // Start-up: sys/IpList.dt into CBIP.
    void LoadManualListIntoCBIP();

    bool autoRefresh() const { return m_autoRefresh; }
    int refreshInterval() const { return m_refreshInterval; }
    // True while a search or a refresh pass sends its frames or waits.
    bool searching() const { return m_searching; }

    // A pause between frames; the default keeps the event loop running.
    SweepSender::Pause pause;

private:
    // A search or a refresh pass begins: pending Search, the registry
    // emptied (and filled with test devices in test mode), the search type read.
    void startPass();
    void sendSweep(int pauseMs, bool resend, bool letEventsIn);
    void addTestDevices();
    void afterWaitClosed(BuildProgress &progress);
    QString msg(const char *id) const;

    CoreSession &m_session;
    SearchWindow &m_window;
    bool m_searching = false;
    bool m_autoRefresh = false;
    int m_refreshInterval = 30000;
};

} // namespace rw
