#pragma once

#include <QString>
#include <functional>

namespace rw {

// Who answers for an address on the LAN: "MAC" + twelve upper-case digits of
// the owner's hardware address, "No" when nobody does, or kArpUnchecked where
// the system gives no way to ask (the check could not run: a dialog asks the
// operator instead of taking silence for "No"). A service, so that the
// dialogs' tests can script the answers.
inline constexpr char kArpUnchecked[] = "Unchecked";

// True for the answer of a probe that could not run.
inline bool ArpUnchecked(const QString &owner)
{
    return owner.trimmed() == QLatin1String(kArpUnchecked);
}

class ArpProbe
{
public:
    virtual ~ArpProbe() = default;
    virtual QString ArpOwner(const QString &address) = 0;
};

// The console's own address and netmask: the network a probe may ask in.
struct LocalNetwork
{
    QString address;
    QString netmask;
};

// The real probe's work with the network given: callable from any thread.
// Only an address on that network is probed (anything else is "No" at
// once); our own addresses answer with our own MAC; otherwise one datagram
// makes the system ask, and its neighbour table is read until the owner
// shows or timeoutMs have passed. Where this system has no neighbour table
// to read, kArpUnchecked.
QString ArpOwnerOn(const QString &address, const LocalNetwork &local, int timeoutMs = 1000);

// The real probe. Only an address on the network of the console's own
// adapter (the address and netmask given) is ever probed; anything else is
// "No" at once. Our own addresses answer with our own MAC. Otherwise one
// datagram to the address makes the system resolve it, and its neighbour
// table is read until the owner shows or about a second has passed.
class NeighbourTableArp : public ArpProbe
{
public:
    NeighbourTableArp(std::function<QString()> localAddress, std::function<QString()> localNetmask,
                      int timeoutMs = 1000);
    QString ArpOwner(const QString &address) override;
    // The network it probes in now (read on the caller's thread).
    LocalNetwork localNetwork() const;

private:
    std::function<QString()> m_localAddress;
    std::function<QString()> m_localNetmask;
    int m_timeoutMs;
};

// The hardware address of the complete entry for ip in an ARP table in the
// form of /proc/net/arp ("00:11:22:33:44:ab"), or empty.
QString NeighbourOf(const QByteArray &arpTable, const QString &ip);

} // namespace rw
