#pragma once

#include <QApplication>
#include <functional>

namespace rw {

// The application object. Its notify() is the application-wide error
// handler: an exception that escapes an event handler is logged, never
// shown, and the event loop goes on.
class RingwatchApplication : public QApplication
{
public:
    RingwatchApplication(int &argc, char **argv);

    // What must be said before the application object exists (nothing at
    // present: the embedded browser, loaded with the first device page, sets
    // up its own graphics then rather than at every start).
    static void prepareProcess();

    // Receives the finished log line; installed once the error log exists.
    void setErrorHandler(std::function<void(const QString &)> log) { m_log = std::move(log); }

    bool notify(QObject *receiver, QEvent *event) override;

    // "Application Exception class: <class> error msg: <message>,<os error>"
    static QString exceptionText(const QObject *sender, const QString &message, int osError);

private:
    void report(QObject *receiver, const QString &message);
    std::function<void(const QString &)> m_log;
};

} // namespace rw
