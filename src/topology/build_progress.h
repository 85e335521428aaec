#pragma once

#include <QString>

namespace rw {

// What a long topology run tells whoever waits for it: captions and a
// progress bar, and the moments at which a window may process its pending
// messages so it stays alive. The search's wait dialog shows it; the
// automatic refresh keeps only the breathing; the command-line tool and the
// tests leave it silent.
class BuildProgress
{
public:
    virtual ~BuildProgress() = default;

    // The wait dialog's caption.
    virtual void caption(const QString &text) { (void)text; }
    // Raises the progress bar to percent of its maximum when it stands lower
    // (100 sets it to the maximum).
    virtual void raiseTo(int percent) { (void)percent; }
    // Asks the window to process its pending messages soon (console message
    // with WParam 3333).
    virtual void post() {}
    // Processes the pending messages at once.
    virtual void process() {}

    // A progress that says nothing.
    static BuildProgress &silent()
    {
        static BuildProgress none;
        return none;
    }
};

// The hidden test memo of the main window: the automatic arrangement writes
// its elements there in test mode.
class TestMemo
{
public:
    virtual ~TestMemo() = default;
    virtual bool memoActive() const = 0; // test mode is on
    virtual void clearMemo() = 0;
    virtual void memoLine(const QString &text) = 0;
};

} // namespace rw
