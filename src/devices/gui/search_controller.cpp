/*
 * Drives device searches from the main window. A manual search sends one sweep, brings the diagram
 * page forward and runs the wait dialog; the dialog's close hook finishes the console's Search
 * operation and builds the diagram. An automatic refresh instead runs three passes one second
 * apart on a single-shot timer, then builds the diagram quietly. m_searching is set and cleared in
 * pairs, and it blocks a second search or refresh while a sweep's pauses let events in. Every pass
 * begins by claiming the console's Search operation, emptying the registry and reading the search
 * type.
 */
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
    // Posts the same console message event that the wait dialog posts, so the build keeps the
    // window's handling going without showing progress.
    void post() override { QCoreApplication::postEvent(m_window, new ConsoleMessageEvent(3333, 0)); }
    void process() override { QCoreApplication::processEvents(); }

private:
    QWidget *m_window;
};

// Marks a search as running for its scope.
class Running
{
public:
    // begin runs in the constructor and end in the destructor, so endSearching runs on every exit
    // from the scope, including a return from a catch block.
    Running(std::function<void()> begin, std::function<void()> end) : m_end(std::move(end)) { begin(); }
    ~Running() { m_end(); }

private:
    std::function<void()> m_end;
};

} // namespace

SearchController::SearchController(CoreSession &session, SearchWindow &window, CommandTable &commands,
                                   QObject *parent)
    : QObject(parent), pause(PumpEventsFor), m_session(session), m_window(window), m_passWait(new QTimer(this))
{
    // One second after each refresh pass, refreshPassWaited runs; being single-shot, it fires once
    // per start.
    m_passWait->setSingleShot(true);
    m_passWait->setInterval(1000);
    connect(m_passWait, &QTimer::timeout, this, &SearchController::refreshPassWaited);
    // ToolButton7 and N9 run the same search.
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
    // A sweep sender is built for each call from the session's endpoint and console, using the
    // controller's pause.
    SweepSender sweep(m_session.endpoint, m_session.console, pause);
    std::function<void()> before;
    // Only the button search sets letEventsIn; the sender then gets a callback that processes
    // pending events.
    if (letEventsIn)
        before = [] { QCoreApplication::processEvents(); };
    sweep.SendSweep(m_window.manualList(), pauseMs, resend, before);
}

void SearchController::addTestDevices()
{
    // The count of test devices is taken from the test memo's first line.
    for (const DeviceAnnouncement &a : GenerateTestDevices(TestDeviceCount(m_window.testMemoFirstLine())))
        m_session.registry.AddDevice(a);
}

void SearchController::beginSearching()
{
    m_searching = true;
    m_window.setSearchRunning(true);
}

void SearchController::endSearching()
{
    m_searching = false;
    m_window.setSearchRunning(false);
}

void SearchController::startPass()
{
    Console &c = m_session.console;
    // start refuses while another operation is pending; callers see that refusal as
    // OperationRunningError.
    if (!c.operation->start(PendingOp::Search))
        throw OperationRunningError();
    // Emptying the registry resets the tree model, so each pass shows only what answers it.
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
        // Everything inside this block runs while m_searching is set.
        Running running([this] { beginSearching(); }, [this] { endSearching(); });
        try {
            startPass();
            sendSweep(kButtonPauseMs, false, true);
            m_window.showDiagramPage();
            // exec blocks until the wait has closed and its build has run, so the running mark
            // covers the whole wait.
            ShowWaitDialog();
        } catch (const OperationRunningError &) {
            c.messages->plain(msg("N_OperationRunning"));
            // Returning skips the refresh timer handling below, but Running's destructor still
            // ends the search.
            return;
        } catch (const Error &e) {
            // Nothing waits for an answer any more.
            if (c.pending() == PendingOp::Search)
                c.operation->finish(OperationOutcome::Failure);
            c.messages->warning(QStringLiteral("Infomation"), msg("N_OptErrReason") + e.message());
        }
    }

    QTimer *timer = m_window.refreshTimer();
    // Past the block, m_searching is clear. The refresh timer runs only when auto-refresh is on
    // and the console's searchAddedDevice flag is set; otherwise it is stopped.
    if (m_autoRefresh && c.searchAddedDevice)
        timer->start(m_refreshInterval);
    else
        timer->stop();
}

void SearchController::ShowWaitDialog()
{
    TFrmWait::Hooks hooks;
    // Resends pass resend as true and get no event callback, since the wait dialog's own loop is
    // running.
    hooks.resend = [this] { sendSweep(kResendPauseMs, true, false); };
    hooks.error = [this](const QString &text) { m_session.console.messages->plain(text); };
    hooks.closed = [this](BuildProgress &progress) { afterWaitClosed(progress); };
    // The main window is passed only as the widget to centre on and post to, not as parent.
    TFrmWait wait(m_window.searchWindowWidget(), &m_window.windowLock(), msg("N_InSearchPlsWait"), std::move(hooks),
                  &m_session.language);
    wait.exec();
}

void SearchController::afterWaitClosed(BuildProgress &progress)
{
    // The Search operation is finished as a success only if it is still the pending one; the build
    // runs either way.
    if (m_session.console.pending() == PendingOp::Search)
        m_session.console.operation->finish(OperationOutcome::Success);
    m_window.buildDiagramAfterSearch(progress);
}

void SearchController::SearchWith(const std::function<void()> &fill)
{
    Console &c = m_session.console;
    // Because of short-circuiting, the operation is claimed only when no search is going; either
    // refusal shows the same message.
    if (m_searching || !c.operation->start(PendingOp::Search)) {
        c.messages->plain(msg("N_OperationRunning"));
        return;
    }
    Running running([this] { beginSearching(); }, [this] { endSearching(); });
    // fill runs after the operation is claimed and the search controls are off.
    fill();
    m_window.showDiagramPage();
    ShowWaitDialog();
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
    // The found addresses are read when the dialog asks, not when it opens.
    ctx.foundAddresses = [this] { return m_session.registry.deviceAddresses(); };
    ctx.ipListFile = m_session.console.home.manualListFile();
    ctx.setManualList = [this](const QStringList &list) { m_window.setManualList(list); };
    TFrmAddIP dialog(std::move(ctx), m_window.manualList(), m_window.searchWindowWidget());
    dialog.exec();
}

void SearchController::ChRefClick()
{
    if (m_window.autoRefreshChecked()) {
        // langId 0 picks the first text; any other id picks the English one.
        const QString question = m_session.console.langId == 0
                                     ? QStringLiteral("确实要选择自动刷新功能吗？")
                                     : QStringLiteral("Are you sure start auto-refresh function ?");
        if (m_session.console.messages->standardConfirmation(question)) {
            m_autoRefresh = true;
            // The interval comes from the chosen index and is used when the search ends to start
            // the refresh timer.
            m_refreshInterval = RefreshIntervalMs(m_window.refreshIntervalIndex());
            ToolButton7Click();
            return;
        }
        // Declining unchecks the box and falls through to turn auto-refresh off.
        m_window.setAutoRefreshChecked(false);
    }
    m_autoRefresh = false;
    // Either way a search runs at once, and its end starts or stops the refresh timer according to
    // m_autoRefresh.
    ToolButton7Click();
}

void SearchController::TimerInvalTimer()
{
    // A refresh never takes over: a command awaiting its answer or a batch
    // run keeps the console, and the next tick tries again.
    if (m_searching || m_session.console.operation->running())
        return;
    // The refresh sets the mark without Running because it spans several timer callbacks; the
    // final build or a refused pass clears it.
    beginSearching();
    // Reset to 0 here; runRefreshPass increments it, so the first pass is 1.
    m_refreshPass = 0;
    runRefreshPass();
}

void SearchController::runRefreshPass()
{
    Console &c = m_session.console;
    ++m_refreshPass;
    try {
        startPass();
        sendSweep(kRefreshPauseMs, false, false);
    } catch (const OperationRunningError &) {
        // Something else started between two passes: this refresh ends
        // here, and the diagram of the last pass stays as it is.
        m_refreshPass = 0;
        endSearching();
        return;
    } catch (const Error &e) {
        if (c.pending() == PendingOp::Search)
            c.operation->finish(OperationOutcome::Failure);
        // After any other error the pass still waits its second and counts toward the three.
        c.messages->warning(QStringLiteral("Infomation"), msg("N_OptErrReason") + e.message());
    }
    // The pass's answers arrive meanwhile; nothing spins.
    m_passWait->start();
}

void SearchController::refreshPassWaited()
{
    Console &c = m_session.console;
    // The pass's wait is over: reports are taken again.
    if (c.pending() == PendingOp::Search)
        c.operation->finish(OperationOutcome::Success);
    // After passes 1 and 2 another pass starts; after pass 3 the build follows, giving three
    // passes each with a one-second wait.
    if (m_refreshPass < 3) {
        runRefreshPass();
        return;
    }
    m_refreshPass = 0;
    QuietProgress quiet(m_window.searchWindowWidget());
    // The build reports through QuietProgress, so no captions or progress appear.
    m_window.buildDiagramAfterSearch(quiet);
    endSearching();
    // refreshed is emitted after endSearching, so listeners see searching() false.
    Q_EMIT refreshed();
}

} // namespace rw
