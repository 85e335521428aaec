#pragma once

#include "common/app_home.h"
#include "common/services.h"

#include <QString>

namespace rw {

// The error log sys/SysErrorMsg.dt: one GBK line per entry,
// "yyyy-MM-dd HH:mm:ss" TAB text TAB CR LF, only ever appended.
class ErrorLog
{
public:
    // Without a clock the local system time is used.
    explicit ErrorLog(AppHome home, const Clock *clock = nullptr);

    // Appends one entry; creates the file when it is missing but never the
    // sys folder. Never throws: an entry that cannot be written is lost.
    void LogError(const QString &text) const noexcept;

    // Logs an error that no handler caught (see ApplicationExceptionText);
    // reads the system's last error code first. Never throws.
    void LogApplicationException(const QString &className, const QString &message) const noexcept;

    const AppHome &home() const { return m_home; }

private:
    AppHome m_home;
    const Clock *m_clock;
};

// The text the application-wide handler logs:
// "Application Exception class: <class> error msg: <message>,<code>".
QString ApplicationExceptionText(const QString &className, const QString &message, long long systemErrorCode);

// The operating system's last error code (errno here, GetLastError on Windows).
long long LastSystemErrorCode();

} // namespace rw
