#pragma once

#include "devices/search.h"

#include <QObject>
#include <functional>

namespace rw {

class DatagramSender;
class DeviceRegistry;
class Language;
class MessageCatalog;
class Settings;
class TFrmMain;

// The main window's search: the search button (also F3, N9 and the console
// message with WParam 1), the wait dialog, automatic refresh, the search type
// dialog and the manual device list.
class SearchController : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        TFrmMain *main = nullptr;
        Console *console = nullptr;
        DeviceRegistry *registry = nullptr;
        DatagramSender *sender = nullptr;
        Settings *settings = nullptr;
        const MessageCatalog *catalog = nullptr;
        Language *language = nullptr; // translates the dialogs
        // The diagram build after a search (quiet for automatic refresh).
        // Without one: duplicate check, sorting, expanding the tree.
        std::function<void(bool quiet)> buildDiagram;
        // Test devices added after the registry is emptied in test mode.
        std::function<void()> addTestDevices;
        // A pause between frames; the default keeps the event loop running.
        SweepSender::Pause pause;
    };

    explicit SearchController(Context context);

    // Wired into the main window's command callback: true when handled.
    bool handleCommand(const QString &objectName);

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

    QStringList manualList() const;
    bool autoRefresh() const { return m_autoRefresh; }
    int refreshInterval() const { return m_refreshInterval; }

private:
    void sendSweep(int pauseMs, bool resend, bool letEventsIn);
    void afterWaitClosed();
    void defaultBuild();
    QString msg(const char *id) const;

    Context m_ctx;
    bool m_autoRefresh = false;
    int m_refreshInterval = 30000;
};

} // namespace rw
