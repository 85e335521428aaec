/*
 * Decides whether the simulator runs inside an isolated network namespace, and from that whether
 * it may serve and where it may send. Namespaces are compared by the device and inode that stat
 * reports for the ns/net paths in /proc, first against process 1's and, when that cannot be read,
 * against the named namespaces in the netns directories. Only an isolated place gathers the
 * on-link IPv4 networks that DestinationAllowed checks. A loopback bind is allowed everywhere but
 * may send only to loopback or the limited broadcast address.
 */
#include "sim/net_safety.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>

#include <sys/stat.h>

namespace rw::sim {

namespace {

// Two paths name the same namespace exactly when stat gives both the same device and inode.
struct NsId
{
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const NsId &) const = default;
};

// Returns false and leaves out untouched when stat fails.
bool NamespaceOf(const QString &path, NsId *out)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *out = NsId{st.st_dev, st.st_ino};
    return true;
}

} // namespace

namespace {

// Every IPv4 address of every interface Qt lists, with its prefix length.
QList<QPair<QHostAddress, int>> OnLinkNetworks()
{
    QList<QPair<QHostAddress, int>> out;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces)
        for (const QNetworkAddressEntry &e : iface.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                out.append({e.ip(), e.prefixLength()});
    return out;
}

// Isolated or not, and how that was decided.
NetworkPlace namespacePlace()
{
    NetworkPlace place;
    NsId self;
    // The thread's own namespace is read first; /proc/self is read only when that fails.
    if (!NamespaceOf(QStringLiteral("/proc/thread-self/ns/net"), &self) &&
        !NamespaceOf(QStringLiteral("/proc/self/ns/net"), &self)) {
        place.how = QStringLiteral("cannot read /proc/self/ns/net");
        return place;
    }
    NsId init;
    if (NamespaceOf(QStringLiteral("/proc/1/ns/net"), &init)) {
        place.isolated = !(self == init);
        place.how = place.isolated ? QStringLiteral("network namespace differs from process 1's")
                                   : QStringLiteral("network namespace is process 1's (the host network)");
        return place;
    }
    // Only a match with a named namespace sets isolated here; otherwise the reason text explains
    // that no decision could be confirmed.
    for (const QString &dir : {QStringLiteral("/run/netns"), QStringLiteral("/var/run/netns")}) {
        const QStringList names = QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden);
        for (const QString &name : names) {
            NsId named;
            if (NamespaceOf(dir + u'/' + name, &named) && named == self) {
                place.isolated = true;
                place.how = QStringLiteral("inside the network namespace '%1'").arg(name);
                return place;
            }
        }
    }
    place.how =
        QStringLiteral("not inside a namespace made with ip netns (process 1's namespace is unreadable)");
    return place;
}

} // namespace

NetworkPlace CurrentNetworkPlace()
{
    NetworkPlace place = namespacePlace();
    // onLink is filled only when isolated, the only case in which DestinationAllowed reads it.
    if (place.isolated)
        place.onLink = OnLinkNetworks();
    return place;
}

bool IsLoopback(const QHostAddress &address)
{
    // Any address 127.x.x.x, for example 127.0.0.2.
    return address.protocol() == QAbstractSocket::IPv4Protocol && (address.toIPv4Address() >> 24) == 127;
}

QString RefusalToRun(const QHostAddress &bind, const NetworkPlace &place)
{
    // An empty string means the simulator may run.
    if (IsLoopback(bind) || place.isolated)
        return QString();
    return QStringLiteral("refusing to serve on %1: the simulator broadcasts, and this is the host's network "
                          "(%2). Bind 127.0.0.1 (--bind 127.0.0.1) or run it inside a private network "
                          "namespace (scripts/netlab exec plant ...).")
        .arg(bind.toString(), place.how);
}

bool DestinationAllowed(const QHostAddress &bind, const NetworkPlace &place, const QHostAddress &host)
{
    // A loopback bind may send only to loopback hosts or to 255.255.255.255.
    if (IsLoopback(bind))
        return IsLoopback(host) || host == QHostAddress(QHostAddress::Broadcast);
    if (!place.isolated)
        return false;
    if (host == QHostAddress(QHostAddress::Broadcast))
        return true;
    for (const auto &[network, prefix] : place.onLink)
        if (host.isInSubnet(network, prefix))
            return true;
    return false;
}

} // namespace rw::sim
