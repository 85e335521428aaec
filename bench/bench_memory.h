#pragma once

#include <QByteArray>
#include <QFile>

// The resident set of this process now (VmRSS), in KiB; -1 when unknown.
inline long CurrentRssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}
