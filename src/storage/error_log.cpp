#include "storage/error_log.h"

#include "common/gbk.h"

#include <QFile>
#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace rw {

namespace {

const Clock &systemClock()
{
    static const SystemClock clock;
    return clock;
}

} // namespace

ErrorLog::ErrorLog(AppHome home, const Clock *clock) : m_home(std::move(home)), m_clock(clock) {}

void ErrorLog::LogError(const QString &text) const noexcept
{
    try {
        const Clock &clock = m_clock ? *m_clock : systemClock();
        const QString entry = clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                              QLatin1Char('\t') + text + QStringLiteral("\t\r\n");
        const QByteArray bytes = toGbk(entry);
        // Append mode creates a missing file but not a missing folder, and an
        // unbuffered device hands the entry to the system in one write, so
        // entries from two processes do not interleave.
        QFile file(m_home.errorLogFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            file.write(bytes);
    } catch (...) {
        // The entry is lost; the caller goes on.
    }
}

void ErrorLog::LogApplicationException(const QString &className, const QString &message) const noexcept
{
    try {
        const long long code = LastSystemErrorCode();
        LogError(ApplicationExceptionText(className, message, code));
    } catch (...) {
    }
}

QString ApplicationExceptionText(const QString &className, const QString &message, long long systemErrorCode)
{
    return QStringLiteral("Application Exception class: ") + className + QStringLiteral(" error msg: ") +
           message + QLatin1Char(',') + QString::number(systemErrorCode);
}

long long LastSystemErrorCode()
{
#ifdef _WIN32
    return static_cast<long long>(GetLastError());
#else
    return errno;
#endif
}

} // namespace rw
