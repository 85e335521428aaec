#pragma once

#include <QString>
#include <QUrl>

namespace rw {

// True when the page of the device at deviceUrl may go to target: http or
// https to the device's own host (any port, any path).
inline bool DevicePageAllows(const QUrl &deviceUrl, const QUrl &target)
{
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString host = deviceUrl.host();
    return !host.isEmpty() && target.host().compare(host, Qt::CaseInsensitive) == 0;
}

} // namespace rw
