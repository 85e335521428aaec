#pragma once

#include <QStringList>

class QTimer;
class QWidget;

namespace rw {

class WindowLock;

class BuildProgress;

// What the search controller sees of the main window.
class SearchWindow
{
public:
    virtual ~SearchWindow() = default;

    // The window itself: the parent of the search dialogs.
    virtual QWidget *searchWindowWidget() = 0;
    // Whether the window takes input (busy while the wait dialog shows; a
    // search waits for the login).
    virtual WindowLock &windowLock() = 0;
    // The manual device list (the hidden CBIP).
    virtual QStringList manualList() const = 0;
    virtual void setManualList(const QStringList &addresses) = 0;
    // The automatic refresh controls and their timer.
    virtual bool autoRefreshChecked() const = 0;
    virtual void setAutoRefreshChecked(bool checked) = 0;
    virtual int refreshIntervalIndex() const = 0;
    virtual QTimer *refreshTimer() = 0;
    // Brings the diagram page to the front.
    virtual void showDiagramPage() = 0;
    // The first line of the hidden test memo (how many test devices a search
    // in test mode adds).
    virtual QString testMemoFirstLine() const = 0;
    // The diagram build when a search's wait has ended, reporting through
    // progress.
    virtual bool buildDiagramAfterSearch(BuildProgress &progress) = 0;
    // While a sweep runs (its pauses let events in), the commands that would
    // start another search or change the pending operation are disabled.
    virtual void setSearchRunning(bool running) = 0;
};

} // namespace rw
