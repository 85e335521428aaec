#pragma once

#include "devices/search.h"
#include "topology/build_progress.h"

#include "app/untBase.h"
#include <QElapsedTimer>
#include <functional>

class QProgressBar;
class QTimer;

namespace rw {

class WindowLock;

// The wait after a search: 1.8 s with a progress bar, resending the sweep
// during the first 40 ms of every second. Shown modally; the main window is
// disabled while it shows and enabled again by the diagram build that runs
// when it closes, which reports its steps through the dialog.
class TFrmWait : public TfrmBase, public BuildProgress
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> resend;             // one sweep with 40 ms pauses; throws NetworkError
        std::function<void(const QString &)> error; // the bare error text of a failed resend
        std::function<void(BuildProgress &)> closed; // pending Idle, then the diagram build
    };

    // With a language the dialog is translated at each showing (before the
    // caption of the search is put in).
    // The main window is busy (lock) while the wait shows and its build runs.
    TFrmWait(QWidget *mainWindow, WindowLock *lock, QString caption, Hooks hooks, Language *language = nullptr);

    QProgressBar *ProgressBar1 = nullptr;
    QTimer *Timer1 = nullptr;

    // One tick at elapsedMs after the start (the timer passes the real time).
    void TickAt(qint64 elapsedMs);

    // The diagram build's steps: the caption, the bar raised (never lowered)
    // to a share of its maximum, and the main window kept alive.
    void caption(const QString &text) override;
    void raiseTo(int percent) override;
    void post() override;
    void process() override;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    // Escape and the close button: the wait ends only when its time is up.
    void reject() override {}

private:
    void Timer1Timer();
    void closeOnce();

    QWidget *m_main;
    WindowLock *m_lock;
    Hooks m_hooks;
    QElapsedTimer m_started;
    bool m_closed = false;
    bool m_inTick = false;
    QString m_caption;
};

} // namespace rw
