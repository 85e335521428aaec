#include "console/command_line.h"

#include <QHostAddress>

namespace rw {

bool TakeCommonOption(const QStringList &args, int &i, CommonOptions &options, QString &error)
{
    const QString &a = args.at(i);
    const bool home = a == QLatin1String("--home");
    if (!home && a != QLatin1String("--bind"))
        return false;
    if (i + 1 >= args.size()) {
        error = QStringLiteral("%1 needs a value").arg(a);
        return true;
    }
    const QString value = args.at(++i);
    if (home) {
        options.home = value;
        return true;
    }
    options.bindAddress = value;
    QHostAddress probe;
    if (!probe.setAddress(value) || probe.protocol() != QAbstractSocket::IPv4Protocol)
        error = QStringLiteral("--bind needs an IPv4 address, not '%1'").arg(value);
    return true;
}

} // namespace rw
