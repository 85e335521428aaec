#include "app/application.h"

#include "common/errors.h"
#include "storage/error_log.h"

namespace rw {

RingwatchApplication::RingwatchApplication(int &argc, char **argv) : QApplication(argc, argv) {}

void RingwatchApplication::prepareProcess()
{
    // A context shared with the embedded browser would load the system's
    // whole GL stack at every start (tens of MB); the browser library makes
    // its own the first time a device page opens.
}

QString RingwatchApplication::exceptionText(const QObject *sender, const QString &message, int osError)
{
    const QString cls =
        sender ? QString::fromLatin1(sender->metaObject()->className()) : QStringLiteral("nil");
    return ApplicationExceptionText(cls, message, osError);
}

void RingwatchApplication::report(QObject *receiver, const QString &message)
{
    try {
        const int os = int(LastSystemErrorCode());
        if (m_log)
            m_log(exceptionText(receiver, message, os));
    } catch (...) {
        // the handler itself never fails
    }
}

bool RingwatchApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        report(receiver, ErrorText(e));
    } catch (...) {
        report(receiver, QStringLiteral("unknown exception"));
    }
    return false;
}

} // namespace rw
