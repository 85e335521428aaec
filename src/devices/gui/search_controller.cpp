#include "devices/gui/search_controller.h"

#include "app/command_table.h"
#include "common/console_message.h"
#include "common/errors.h"
#include "config/gui/UAddDevice.h"
#include "config/manual_list.h"
#include "console/core_session.h"
#include "devices/gui/UFilterDevice.h"
#include "devices/gui/UWait.h"
#include "devices/gui/search_window.h"
#include "devices/test_device_file.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace rw {

namespace {

// The automatic refresh builds the diagram without captions or progress,
// but the window still breathes.
class QuietProgress : public BuildProgress
{
public:
    explicit QuietProgress(QWidget *window) : m_window(window) {}
    void post() override { QCoreApplication::postEvent(m_window, new ConsoleMessageEvent(3333, 0)); }
    void process() override { QCoreApplication::processEvents(); }

private:
    QWidget *m_window;
};

// Marks a search as running for its scope: the window disables what could
// start another one.
class Running
{
public:
    Running(bool &flag, SearchWindow &window) : m_flag(flag), m_window(window)
    {
        m_flag = true;
        m_window.setSearchRunning(true);
    }
    ~Running()
    {
        m_flag = false;
        m_window.setSearchRunning(false);
    }

private:
    bool &m_flag;
    SearchWindow &m_window;
};

} // namespace

SearchController::SearchController(CoreSession &session, SearchWindow &window, CommandTable &commands,
                                   QObject *parent)
    : QObject(parent), pause(PumpEventsFor), m_session(session), m_window(window)
{
    commands.add(QStringLiteral("ToolButton7"), [this] { ToolButton7Click(); });
    commands.add(QStringLiteral("N9"), [this] { ToolButton7Click(); });
    commands.add(QStringLiteral("N36"), [this] { N36Click(); });
    commands.add(QStringLiteral("N8"), [this] { N8Click(); });
    commands.add(QStringLiteral("ChRef"), [this] { ChRefClick(); });
    connect(m_window.refreshTimer(), &QTimer::timeout, this, &SearchController::TimerInvalTimer);
}

QString SearchController::msg(const char *id) const
{
    return m_session.catalog.GetMsgText(id);
}

void SearchController::LoadManualListIntoCBIP()
{
    m_window.setManualList(m_session.ManualList());
}

void SearchController::sendSweep(int pauseMs, bool resend, bool letEventsIn)
{
    SweepSender sweep(m_session.endpoint, m_session.console, pause);
    std::function<void()> before;
    if (letEventsIn)
        before = [] { QCoreApplication::processEvents(); };
    sweep.SendSweep(m_window.manualList(), pauseMs, resend, before);
}

void SearchController::addTestDevices()
{
    for (const DeviceAnnouncement &a : GenerateTestDevices(TestDeviceCount(m_window.testMemoFirstLine())))
        m_session.registry.AddDevice(a);
}

void SearchController::startPass()
{
    Console &c = m_session.console;
    c.pending = PendingOp::Search;
    m_session.registry.ClearDevices();
    if (c.testMode)
        addTestDevices();
    // Read once per pass; the wait dialog's resends use the same type.
    c.searchType = DeviceTypeFromText(m_session.settings.ReadSearchType());
}

void SearchController::ToolButton7Click()
{
    // The pauses between frames let events in: a second request then (F3,
    // the console message, a menu) is ignored.
    if (m_searching)
        return;
    Console &c = m_session.console;
    {
        Running running(m_searching, m_window);
        try {
            startPass();
            sendSweep(kButtonPauseMs, false, true);
            m_window.showDiagramPage();
            ShowWaitDialog();
        } catch (const Error &e) {
            c.pending = PendingOp::Idle; // nothing waits for an answer any more
            c.messages->warning(QStringLiteral("Infomation"), msg("N_OptErrReason") + e.message());
        }
    }

    QTimer *timer = m_window.refreshTimer();
    if (m_autoRefresh && c.searchAddedDevice)
        timer->start(m_refreshInterval);
    else
        timer->stop();
}

void SearchController::ShowWaitDialog()
{
    TFrmWait::Hooks hooks;
    hooks.resend = [this] { sendSweep(kResendPauseMs, true, false); };
    hooks.error = [this](const QString &text) { m_session.console.messages->plain(text); };
    hooks.closed = [this](BuildProgress &progress) { afterWaitClosed(progress); };
    TFrmWait wait(m_window.searchWindowWidget(), &m_window.windowLock(), msg("N_InSearchPlsWait"), std::move(hooks),
                  &m_session.language);
    wait.exec();
}

void SearchController::afterWaitClosed(BuildProgress &progress)
{
    m_session.console.pending = PendingOp::Idle;
    m_window.buildDiagramAfterSearch(progress);
}

void SearchController::N36Click()
{
    TFrmFilterDevice dialog(m_session.settings, *m_session.console.messages, m_session.catalog,
                            m_window.searchWindowWidget(), &m_session.language);
    dialog.exec();
}

void SearchController::N8Click()
{
    TFrmAddIP::Context ctx;
    ctx.messages = m_session.console.messages;
    ctx.catalog = &m_session.catalog;
    ctx.language = &m_session.language;
    ctx.foundAddresses = [this] { return m_session.registry.deviceAddresses(); };
    ctx.ipListFile = m_session.console.home.manualListFile();
    ctx.setManualList = [this](const QStringList &list) { m_window.setManualList(list); };
    TFrmAddIP dialog(std::move(ctx), m_window.manualList(), m_window.searchWindowWidget());
    dialog.exec();
}

void SearchController::ChRefClick()
{
    if (m_window.autoRefreshChecked()) {
        const QString question = m_session.console.langId == 0
                                     ? QStringLiteral("确实要选择自动刷新功能吗？")
                                     : QStringLiteral("Are you sure start auto-refresh function ?");
        if (m_session.console.messages->standardConfirmation(question)) {
            m_autoRefresh = true;
            m_refreshInterval = RefreshIntervalMs(m_window.refreshIntervalIndex());
            ToolButton7Click();
            return;
        }
        m_window.setAutoRefreshChecked(false);
    }
    m_autoRefresh = false;
    ToolButton7Click();
}

void SearchController::TimerInvalTimer()
{
    if (m_searching)
        return;
    Running running(m_searching, m_window);
    Console &c = m_session.console;
    for (int pass = 0; pass < 3; ++pass) {
        try {
            startPass();
            sendSweep(kRefreshPauseMs, false, false);
        } catch (const Error &e) {
            c.pending = PendingOp::Idle;
            c.messages->warning(QStringLiteral("Infomation"), msg("N_OptErrReason") + e.message());
        }
        pause(1000);
        // The pass's wait is over: reports are taken again.
        c.pending = PendingOp::Idle;
    }
    QCoreApplication::processEvents();
    QuietProgress quiet(m_window.searchWindowWidget());
    m_window.buildDiagramAfterSearch(quiet);
}

} // namespace rw
