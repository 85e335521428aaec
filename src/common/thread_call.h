#pragma once

// Calls into another thread's event loop.
//
// Qt's queued calls order everything the caller did before posting before
// the call, and (for a blocking call) everything the call did before the
// caller goes on. Qt takes its own locks for that inside libQt6Core, which a
// thread sanitizer cannot see unless Qt itself was built with it, so every
// value handed over through such a call would be reported as a race. These
// helpers make the same calls and mark the two hand-off points for the
// sanitizer; in any other build the marks are empty.

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define RW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RW_THREAD_SANITIZER 1
#endif
#endif

#ifdef RW_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace rw {

namespace detail {
inline void HandOver(void *token)
{
#ifdef RW_THREAD_SANITIZER
    __tsan_release(token);
#else
    (void)token;
#endif
}
inline void TakeOver(void *token)
{
#ifdef RW_THREAD_SANITIZER
    __tsan_acquire(token);
#else
    (void)token;
#endif
}
} // namespace detail

// Runs fn on target's thread and waits until it has run. False when it could
// not be posted (fn did not run).
template <typename F>
bool CallAndWait(QObject *target, F &&fn)
{
    int token = 0;
    detail::HandOver(&token);
    const bool called = QMetaObject::invokeMethod(
        target,
        [&token, &fn] {
            detail::TakeOver(&token);
            fn();
            detail::HandOver(&token);
        },
        Qt::BlockingQueuedConnection);
    detail::TakeOver(&token);
    return called;
}

// Posts fn to target's thread; it runs there later (or never, when target
// goes first). fn is moved into a box of its own so that whatever it holds
// is handed over with it.
template <typename F>
bool PostCall(QObject *target, F &&fn)
{
    auto box = std::make_shared<std::decay_t<F>>(std::forward<F>(fn));
    detail::HandOver(box.get());
    return QMetaObject::invokeMethod(
        target,
        [box] {
            detail::TakeOver(box.get());
            (*box)();
        },
        Qt::QueuedConnection);
}

} // namespace rw
