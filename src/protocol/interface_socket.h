#pragma once

#include <QHostAddress>

namespace rw {

// A UDP socket for one local address that also hears broadcasts. On Linux a
// socket bound to one address receives no broadcasts: a device
// without a monitoring address reports to 255.255.255.255, and those reports
// would never arrive. So this binds the wildcard address tied to the
// adapter's interface (SO_BINDTODEVICE): it receives unicast and broadcast of
// that interface only, and everything it sends leaves through it. Returns -1
// (and the caller binds the address itself, as on other systems) when the
// address belongs to no interface or the system refuses.
// -2 means the port is in use there. The descriptor is non-blocking, ready
// for QUdpSocket::setSocketDescriptor(fd, QAbstractSocket::BoundState).
int OpenInterfaceSocket(const QHostAddress &address, quint16 port);

// Sends one datagram on such a socket with `source` as its source address
// (IP_PKTINFO), so the system does not pick another address of the machine.
// Returns the bytes sent, or -1 with the system's reason in *error.
qint64 SendFromAddress(qintptr fd, const QHostAddress &source, const QHostAddress &host, quint16 port,
                       const QByteArray &bytes, QString *error);

} // namespace rw
