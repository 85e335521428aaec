/*
 * Runs the timed wait after a search sweep as a parentless, application-modal, always-on-top
 * dialog. Each timer tick passes the real elapsed time to SearchWait::Next, which gives the bar
 * value and says when to resend the sweep and when to close. The first showing starts the clock,
 * takes the window lock and centres the dialog on the main window. Any close goes through done,
 * which runs the closed hook once while the dialog is still on screen and only then releases the
 * lock. Meanwhile the dialog is the BuildProgress the diagram build reports to.
 */
#include "devices/gui/UWait.h"

#include "app/window_lock.h"
#include "common/console_message.h"
#include "common/errors.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace rw {

TFrmWait::TFrmWait(QWidget *mainWindow, WindowLock *lock, QString caption, Hooks hooks, Language *language)
    : TfrmBase(language, nullptr), m_main(mainWindow), m_lock(lock), m_hooks(std::move(hooks))
{
    // No parent: disabling the main window must not disable the dialog.
    setObjectName(QStringLiteral("FrmWait"));
    setWindowTitle(QStringLiteral("请等待......"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    resize(360, 60);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TFrmWait::Timer1Timer);
    // The caption is stored here and set on the first showing, after the base class has handled
    // its translation.
    m_caption = std::move(caption);
}

void TFrmWait::showEvent(QShowEvent *e)
{
    TfrmBase::showEvent(e);
    // showEvent runs on every show; the started clock limits the setup to the first one.
    if (m_started.isValid())
        return;
    setWindowTitle(m_caption);
    m_started.start();
    Timer1->setInterval(SearchWait::kTickMs);
    ProgressBar1->setMaximum(SearchWait::kProgressMax);
    ProgressBar1->setValue(0);
    if (m_lock)
        m_lock->hold(this);
    // Centres the dialog by moving its own rect's centre onto the main window's centre.
    if (m_main)
        move(m_main->geometry().center() - rect().center());
    m_closed = false;
    Timer1->start();
}

void TFrmWait::Timer1Timer()
{
    // Passing the real elapsed time means a tick delayed by a resend's pauses still lands at the
    // right point of the schedule.
    TickAt(m_started.elapsed());
}

void TFrmWait::TickAt(qint64 elapsedMs)
{
    // The resend pauses keep the event loop running: ticks due meanwhile
    // are skipped rather than nested.
    if (m_inTick)
        return;
    m_inTick = true;
    // Next takes the elapsed time and the current bar value and returns the new progress, plus
    // whether to resend or close.
    const SearchWait::Tick t = SearchWait::Next(elapsedMs, ProgressBar1->value());
    if (t.close) {
        Timer1->stop();
        closeOnce();
    } else {
        if (t.resend && m_hooks.resend) {
            try {
                m_hooks.resend();
            } catch (const Error &e) {
                Timer1->stop();
                if (m_hooks.error)
                    m_hooks.error(e.message());
                closeOnce();
                // The guard is also cleared on this early return; otherwise every later tick would
                // be skipped.
                m_inTick = false;
                return;
            }
        }
        ProgressBar1->setValue(t.progress);
    }
    m_inTick = false;
}

void TFrmWait::closeOnce()
{
    // Both the close step and a failed resend lead here, and the flag makes sure accept runs only
    // once.
    if (m_closed)
        return;
    m_closed = true;
    accept();
}

void TFrmWait::done(int r)
{
    // done runs on every close route, so stopping the timer and setting m_closed here keeps a late
    // tick from accepting again.
    Timer1->stop();
    m_closed = true;
    // The close step (the diagram build) runs while the dialog still shows
    // its captions and progress.
    if (m_hooks.closed) {
        // The hook is moved out and cleared before it runs, so a nested done during the build,
        // which processes events, does not start it a second time.
        auto closed = std::move(m_hooks.closed);
        m_hooks.closed = nullptr;
        closed(*this);
    }
    // The lock is released only after the build, so the main window stays busy until the diagram
    // is ready.
    if (m_lock)
        m_lock->release(this);
    TfrmBase::done(r);
}

void TFrmWait::caption(const QString &text)
{
    setWindowTitle(text);
}

void TFrmWait::raiseTo(int percent)
{
    // Integer share of the maximum: with a maximum of 1000, 37 percent gives 370.
    const int value = percent * ProgressBar1->maximum() / 100;
    if (ProgressBar1->value() < value)
        ProgressBar1->setValue(value);
}

void TFrmWait::post()
{
    if (m_main)
        QCoreApplication::postEvent(m_main, new ConsoleMessageEvent(3333, 0));
}

void TFrmWait::process()
{
    QCoreApplication::processEvents();
}

} // namespace rw
