#pragma once

// The simulator answers broadcasts and broadcasts itself. It must never do
// so on the host's real network: it runs only on a loopback address or
// inside a network namespace of its own (a private lab made with ip netns).

#include <QHostAddress>
#include <QString>

namespace rw::sim {

struct NetworkPlace
{
    bool isolated = false; // in a network namespace other than the host's
    QString how;           // how that was decided, for messages
};

// Compares this thread's network namespace with that of process 1; where
// process 1 cannot be looked at, a namespace counts as isolated only when
// it is one of the named namespaces of ip netns (/run/netns).
NetworkPlace CurrentNetworkPlace();

// 127.0.0.0/8.
bool IsLoopback(const QHostAddress &address);

// Empty when a simulator bound to `bind` may run here; otherwise the
// reason it must not.
QString RefusalToRun(const QHostAddress &bind, const NetworkPlace &place);

// Whether a datagram may go to `host` from a socket bound to `bind`: on a
// loopback bind only loopback addresses and the limited broadcast (which
// then stays on the loopback interface); otherwise only when isolated.
bool DestinationAllowed(const QHostAddress &bind, const NetworkPlace &place, const QHostAddress &host);

} // namespace rw::sim
