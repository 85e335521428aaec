#pragma once

// The simulator answers broadcasts and broadcasts itself. It must never do
// so on the host's real network: it runs only on a loopback address or
// inside a network namespace of its own (a private lab made with ip netns).

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

namespace rw::sim {

struct NetworkPlace
{
    bool isolated = false; // in a network namespace other than the host's
    QString how;           // how that was decided, for messages
    // The networks of this namespace's own interfaces (address, prefix length):
    // what a datagram may reach without a router.
    QList<QPair<QHostAddress, int>> onLink;
};

// Compares this thread's network namespace with that of process 1; where
// process 1 cannot be looked at, a namespace counts as isolated only when
// it is one of the named namespaces of ip netns (/run/netns).
// When isolated, the namespace's own networks are listed too.
NetworkPlace CurrentNetworkPlace();

// 127.0.0.0/8.
bool IsLoopback(const QHostAddress &address);

// Empty when a simulator bound to `bind` may run here; otherwise the
// reason it must not.
QString RefusalToRun(const QHostAddress &bind, const NetworkPlace &place);

// Whether a datagram may go to `host` from a socket bound to `bind`: on a
// loopback bind only loopback addresses and the limited broadcast (which
// then stays on the loopback interface); otherwise only when isolated, and
// then only to the limited broadcast or an address on one of the
// namespace's own networks (nothing that a router would carry further).
bool DestinationAllowed(const QHostAddress &bind, const NetworkPlace &place, const QHostAddress &host);

} // namespace rw::sim
