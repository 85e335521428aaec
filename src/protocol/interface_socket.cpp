/*
 * Opens, and sends on, a Linux UDP socket tied to one network interface. OpenInterfaceSocket finds
 * the interface that owns the local address. It binds the wildcard address there with broadcast
 * enabled and returns the raw descriptor, or -1 or -2. SendFromAddress sends through such a
 * descriptor with an explicit source address. On other systems both report failure, and the caller
 * takes its own path.
 */
#include "protocol/interface_socket.h"

#include <QNetworkInterface>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace rw {

int OpenInterfaceSocket(const QHostAddress &address, quint16 port)
{
#ifdef Q_OS_LINUX
    QByteArray device;
    const auto interfaces = QNetworkInterface::allInterfaces();
    // Every address entry of every interface is compared; when several match, the last one found
    // names the device.
    for (const QNetworkInterface &iface : interfaces)
        for (const QNetworkAddressEntry &e : iface.addressEntries())
            if (e.ip() == address)
                device = iface.name().toLocal8Bit();
    if (device.isEmpty())
        return -1;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    // Tying the socket to the interface comes before the bind; when any step fails, the descriptor
    // is closed before returning.
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.constData(), socklen_t(device.size())) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0) {
        const int err = errno;
        ::close(fd);
        // A port in use is a real failure; anything else falls back.
        return err == EADDRINUSE ? -2 : -1;
    }
    return fd;
#else
    Q_UNUSED(address);
    Q_UNUSED(port);
    return -1;
#endif
}

qint64 SendFromAddress(qintptr fd, const QHostAddress &source, const QHostAddress &host, quint16 port,
                       const QByteArray &bytes, QString *error)
{
#ifdef Q_OS_LINUX
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(host.toIPv4Address());
    iovec iov{const_cast<char *>(bytes.constData()), std::size_t(bytes.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // ipi_spec_dst sets the source address; the interface index stays 0, so the socket's own
    // binding chooses the interface.
    info.ipi_spec_dst.s_addr = htonl(source.toIPv4Address());
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    const ssize_t n = ::sendmsg(int(fd), &msg, MSG_NOSIGNAL);
    // errno is read right after sendmsg, before any other call can change it.
    if (n < 0 && error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return qint64(n);
#else
    Q_UNUSED(fd);
    Q_UNUSED(source);
    Q_UNUSED(host);
    Q_UNUSED(port);
    Q_UNUSED(bytes);
    if (error)
        *error = QStringLiteral("not supported");
    return -1;
#endif
}

} // namespace rw
