#include "config/arp_probe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QThread>
#include <QUdpSocket>

namespace rw {

namespace {

constexpr int ATF_COM_FLAG = 0x2; // a complete entry: the owner answered

QString keyOfHardwareAddress(const QString &hw)
{
    QString digits = hw;
    digits.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    return digits.size() == 12 ? QStringLiteral("MAC") + digits.toUpper() : QString();
}

QByteArray readArpTable()
{
    // This thread's network namespace (a lab test may run in another one
    // than the process).
    for (const char *path : {"/proc/thread-self/net/arp", "/proc/net/arp"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    return {};
}

} // namespace

QString NeighbourOf(const QByteArray &arpTable, const QString &ip)
{
    const QList<QByteArray> lines = arpTable.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line names the columns
        const QList<QByteArray> f = lines.at(i).simplified().split(' ');
        if (f.size() < 6 || QString::fromLatin1(f.at(0)) != ip)
            continue;
        bool ok = false;
        const int flags = f.at(2).toInt(&ok, 16);
        if (!ok || !(flags & ATF_COM_FLAG) || f.at(3) == "00:00:00:00:00:00")
            continue;
        return QString::fromLatin1(f.at(3));
    }
    return {};
}

NeighbourTableArp::NeighbourTableArp(std::function<QString()> localAddress, std::function<QString()> localNetmask,
                                     int timeoutMs)
    : m_localAddress(std::move(localAddress)), m_localNetmask(std::move(localNetmask)), m_timeoutMs(timeoutMs)
{
}

LocalNetwork NeighbourTableArp::localNetwork() const
{
    return {m_localAddress ? m_localAddress() : QString(), m_localNetmask ? m_localNetmask() : QString()};
}

QString NeighbourTableArp::ArpOwner(const QString &address)
{
    return ArpOwnerOn(address, localNetwork(), m_timeoutMs);
}

QString ArpOwnerOn(const QString &address, const LocalNetwork &localNetwork, int timeoutMs)
{
    const QString no = QStringLiteral("No");
    QHostAddress target;
    if (!target.setAddress(address.trimmed()) || target.protocol() != QAbstractSocket::IPv4Protocol)
        return no;
    const QHostAddress local(localNetwork.address);
    const QHostAddress mask(localNetwork.netmask);
    if (local.protocol() != QAbstractSocket::IPv4Protocol || mask.protocol() != QAbstractSocket::IPv4Protocol)
        return no;
    // Never anything beyond our own adapter's network.
    if ((target.toIPv4Address() & mask.toIPv4Address()) != (local.toIPv4Address() & mask.toIPv4Address()))
        return no;

    // One of our own addresses: we are the owner.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces)
        for (const QNetworkAddressEntry &e : iface.addressEntries())
            if (e.ip() == target)
                return keyOfHardwareAddress(iface.hardwareAddress());

#ifdef Q_OS_LINUX
    // A datagram to the discard port makes the system ask who has the address.
    QUdpSocket probe;
    if (probe.bind(local, 0))
        probe.writeDatagram(QByteArray(1, '\0'), target, 9);
    const QString ip = target.toString();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QString hw = NeighbourOf(readArpTable(), ip);
        if (!hw.isEmpty())
            return keyOfHardwareAddress(hw);
        if (waited.elapsed() >= timeoutMs)
            return no;
        QThread::msleep(20);
    }
#else
    // No way to ask here: say so rather than "nobody".
    return QString::fromLatin1(kArpUnchecked);
#endif
}

} // namespace rw
