#include "protocol/udp_endpoint.h"

#include "common/errors.h"
#include "common/thread_call.h"
#include "protocol/codec.h"
#include "protocol/interface_socket.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QPointer>
#include <QQueue>
#include <QThread>
#include <QUdpSocket>
#include <QVariant>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace rw {

namespace {

// How long one delivery round may run before it yields to the event loop, so
// a long burst does not starve painting and timers.
constexpr qint64 kDeliverySliceMs = 20;
// Datagrams read before the reader hands them over.
constexpr qsizetype kPublishChunk = 256;
// Datagrams the owning thread takes from the queue at a time.
constexpr qsizetype kDeliveryChunk = 256;
// What one queued datagram costs besides its payload, for the queue cap.
constexpr qint64 kQueueOverhead = 64;


} // namespace

namespace detail {

struct Received
{
    QByteArray bytes;
    quint32 sender = 0; // IPv4, first octet most significant; 0 when unknown
};

// Shared by the reader thread (producer) and the owning thread (consumer).
struct EndpointInbox
{
    QMutex mutex;
    QQueue<Received> queue;
    qint64 queuedBytes = 0;
    quint64 dropped = 0;
    // True from the moment a delivery notification is posted until the owning
    // thread has found the queue empty: at most one notification is in flight.
    bool notifyPosted = false;
};

struct OpenResult
{
    bool ok = false;
    QString error;
    quint16 port = 0;
    QString address;
    int buffer = 0;
};

// Lives on the reader thread and owns the socket there.
class EndpointReader : public QObject
{
public:
    EndpointReader(std::shared_ptr<EndpointInbox> inbox, std::function<void()> wake)
        : m_inbox(std::move(inbox)), m_wake(std::move(wake))
    {
    }

    OpenResult open(const QHostAddress &address, quint16 port, int buffer)
    {
        close();
        OpenResult r;
        auto *socket = new QUdpSocket(this);
        int fd = -1;
#ifdef Q_OS_LINUX
        if (address != QHostAddress(QHostAddress::AnyIPv4))
            fd = OpenInterfaceSocket(address, port);
        if (fd == -2) {
            r.error = QStringLiteral("The bound address is already in use");
            delete socket;
            return r;
        }
#endif
        // No address sharing: a second console on the same port must fail
        // loudly instead of silently stealing half of the replies. Qt enables
        // SO_BROADCAST on every UDP socket it creates.
        if (fd >= 0) {
            if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
                r.error = socket->errorString();
#ifdef Q_OS_LINUX
                ::close(fd);
#endif
                delete socket;
                return r;
            }
        } else if (!socket->bind(address, port, QAbstractSocket::DontShareAddress)) {
            r.error = socket->errorString();
            delete socket;
            return r;
        }
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, buffer);
        QObject::connect(socket, &QUdpSocket::readyRead, this, [this] { drain(); });
        m_socket = socket;
        r.ok = true;
        r.port = socket->localPort();
        r.address = fd >= 0 ? address.toString() : socket->localAddress().toString();
        m_source = fd >= 0 ? address : QHostAddress();
        r.buffer = socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
        return r;
    }

    void close()
    {
        if (!m_socket)
            return;
        drain(); // keep what already arrived
        m_socket->close();
        delete m_socket;
        m_socket = nullptr;
        m_source = QHostAddress();
    }

    QString send(const QHostAddress &host, quint16 port, const QByteArray &bytes)
    {
        if (!m_socket)
            return QStringLiteral("the endpoint is not open");
        // A wildcard socket tied to the interface would let the system pick
        // the source address; the datagram leaves from the chosen one.
        if (!m_source.isNull()) {
            QString error;
            if (SendFromAddress(m_socket->socketDescriptor(), m_source, host, port, bytes, &error) != bytes.size())
                return error;
            return QString();
        }
        const qint64 n = m_socket->writeDatagram(bytes, host, port);
        if (n != bytes.size())
            return m_socket->errorString();
        return QString();
    }

private:
    void drain()
    {
        // Every datagram is read into a buffer that holds the largest
        // possible UDP payload, so it arrives whole. Published in chunks so a
        // sustained flood still reaches the owning thread.
        if (!m_socket)
            return;
        QList<Received> batch;
        batch.reserve(kPublishChunk);
        int read = 0;
        // A batch, then back to the event loop: calls of the owning thread
        // queued meanwhile (a send, a close) run, and the socket, still
        // readable, wakes us again for the rest.
#ifdef Q_OS_LINUX
        // Many datagrams a system call, and the sender as the number it is.
        const int fd = int(m_socket->socketDescriptor());
        while (read < UdpEndpoint::kReadBatch) {
            for (int i = 0; i < kSlots; ++i) {
                m_iov[i] = {m_buffer.data() + qsizetype(i) * kSlotSize, std::size_t(kSlotSize)};
                m_msgs[i] = {};
                m_msgs[i].msg_hdr.msg_iov = &m_iov[i];
                m_msgs[i].msg_hdr.msg_iovlen = 1;
                m_msgs[i].msg_hdr.msg_name = &m_from[i];
                m_msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            }
            const int n = ::recvmmsg(fd, m_msgs, kSlots, MSG_DONTWAIT, nullptr);
            if (n <= 0)
                break;
            read += n;
            for (int i = 0; i < n; ++i) {
                const quint32 sender = m_from[i].sin_family == AF_INET ? ntohl(m_from[i].sin_addr.s_addr) : 0;
                batch.append({QByteArray(m_buffer.constData() + qsizetype(i) * kSlotSize,
                                         qsizetype(m_msgs[i].msg_len)),
                              sender});
            }
            if (batch.size() >= kPublishChunk)
                publish(batch);
        }
        {
            // One read through the socket object as well: it tells Qt that
            // the data were taken, so that more data are announced again (a
            // datagram that came just now is kept, of course).
            QHostAddress sender;
            const qint64 last = m_socket->readDatagram(m_buffer.data(), kSlotSize, &sender);
            if (last >= 0)
                batch.append({QByteArray(m_buffer.constData(), last), sender.toIPv4Address()});
        }
#else
        while (read < UdpEndpoint::kReadBatch && m_socket->hasPendingDatagrams()) {
            QHostAddress sender;
            const qint64 n = m_socket->readDatagram(m_buffer.data(), m_buffer.size(), &sender);
            if (n < 0)
                break;
            ++read;
            batch.append({QByteArray(m_buffer.constData(), n), sender.toIPv4Address()});
            if (batch.size() >= kPublishChunk)
                publish(batch);
        }
#endif
        publish(batch);
    }

    void publish(QList<Received> &batch)
    {
        if (batch.isEmpty())
            return;
        bool post = false;
        {
            QMutexLocker lock(&m_inbox->mutex);
            for (Received &d : batch) {
                const qint64 cost = d.bytes.size() + kQueueOverhead;
                if (m_inbox->queuedBytes + cost > UdpEndpoint::kMaxQueuedBytes) {
                    ++m_inbox->dropped;
                    continue;
                }
                m_inbox->queuedBytes += cost;
                m_inbox->queue.enqueue(std::move(d));
            }
            if (!m_inbox->notifyPosted && !m_inbox->queue.isEmpty()) {
                m_inbox->notifyPosted = true;
                post = true;
            }
        }
        batch.clear();
        if (post)
            m_wake();
    }

    std::shared_ptr<EndpointInbox> m_inbox;
    std::function<void()> m_wake;
    QUdpSocket *m_socket = nullptr;
    QHostAddress m_source; // set when the socket is the interface's wildcard
#ifdef Q_OS_LINUX
    static constexpr int kSlots = 16;
    static constexpr int kSlotSize = 65536;
    QByteArray m_buffer = QByteArray(qsizetype(kSlots) * kSlotSize, Qt::Uninitialized);
    mmsghdr m_msgs[kSlots];
    iovec m_iov[kSlots];
    sockaddr_in m_from[kSlots];
#else
    QByteArray m_buffer = QByteArray(65536, Qt::Uninitialized);
#endif
};

} // namespace detail

UdpEndpoint::UdpEndpoint(QObject *parent)
    : QObject(parent), m_inbox(std::make_shared<detail::EndpointInbox>()), m_thread(new QThread)
{
    m_thread->setObjectName(QStringLiteral("rw-udp-reader"));
    m_reader = new detail::EndpointReader(m_inbox, [this] { postDelivery(); });
    m_reader->moveToThread(m_thread);
    m_thread->start();
}

UdpEndpoint::~UdpEndpoint()
{
    // Close the socket and hand the reader back on its own thread, so that
    // nothing of it is touched from here while its thread still runs.
    QThread *owner = thread();
    CallAndWait(m_reader, [this, owner] {
        m_reader->close();
        m_reader->moveToThread(owner);
    });
    m_thread->quit();
    m_thread->wait();
    delete m_reader;
    delete m_thread;
}

void UdpEndpoint::setReceiver(Receiver receiver)
{
    if (!receiver) {
        m_receiver = nullptr;
        return;
    }
    setSenderReceiver([receiver = std::move(receiver)](const QByteArray &d, quint32) { receiver(d); });
}

void UdpEndpoint::setSenderReceiver(SenderReceiver receiver)
{
    m_receiver = receiver ? std::make_shared<const SenderReceiver>(std::move(receiver)) : nullptr;
}

void UdpEndpoint::setListenPort(quint16 port)
{
    m_listenPort = port;
}

void UdpEndpoint::setReceiveBufferSize(int bytes)
{
    m_requestedBuffer = qMax(bytes, kMinReceiveBufferSize);
}

quint64 UdpEndpoint::droppedDatagrams() const
{
    QMutexLocker lock(&m_inbox->mutex);
    return m_inbox->dropped;
}

void UdpEndpoint::OpenEndpoint(const QString &adapterAddress)
{
    open(adapterAddress);
}

void UdpEndpoint::RebindEndpoint(const QString &adapterAddress)
{
    open(adapterAddress);
}

void UdpEndpoint::open(const QString &adapterAddress)
{
    CloseEndpoint();
    QHostAddress address(QHostAddress::AnyIPv4);
    if (!adapterAddress.isEmpty()) {
        address = QHostAddress(adapterAddress);
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            throw NetworkError(QStringLiteral("'%1' is not a valid IPv4 address").arg(adapterAddress));
    }
    detail::OpenResult r;
    const quint16 port = m_listenPort;
    const int buffer = m_requestedBuffer;
    const bool called = CallAndWait(m_reader, [&] { r = m_reader->open(address, port, buffer); });
    if (!called || !r.ok)
        throw NetworkError(QStringLiteral("Could not bind UDP %1:%2: %3")
                               .arg(address.toString())
                               .arg(port)
                               .arg(called ? r.error : QStringLiteral("reader thread not running")));
    m_open = true;
    m_localPort = r.port;
    m_localAddress = r.address;
    m_effectiveBuffer = r.buffer;
}

void UdpEndpoint::CloseEndpoint()
{
    if (!m_open)
        return;
    CallAndWait(m_reader, [this] { m_reader->close(); });
    m_open = false;
    m_localPort = 0;
    m_localAddress.clear();
    m_effectiveBuffer = 0;
}

void UdpEndpoint::SendDatagram(const QString &host, quint16 port, const QByteArray &bytes)
{
    const QHostAddress target(host);
    if (target.protocol() != QAbstractSocket::IPv4Protocol)
        throw NetworkError(QStringLiteral("'%1' is not a valid IPv4 address").arg(host));
    if (!m_open)
        throw NetworkError(
            QStringLiteral("Cannot send to %1:%2: the endpoint is not open").arg(host).arg(port));
    QString error = QStringLiteral("reader thread not running");
    CallAndWait(m_reader, [&] { error = m_reader->send(target, port, bytes); });
    if (!error.isEmpty())
        throw NetworkError(QStringLiteral("Cannot send to %1:%2: %3").arg(host).arg(port).arg(error));
}

// Called on the reader thread (through the wake function) and on the owning
// thread when a delivery round yields; posts to the owning thread either way.
void UdpEndpoint::postDelivery()
{
    PostCall(this, [this] { deliverPending(); });
}

void UdpEndpoint::deliverPending()
{
    // Only one notification is ever in flight and it is consumed here, so a
    // receiver that spins the event loop finds nothing of ours to run; the
    // flag is a second line of defence.
    if (m_delivering)
        return;
    m_delivering = true;
    QPointer<UdpEndpoint> self(this);

    // Whatever way the round ends (queue empty, slice used up, receiver
    // threw), leave a notification in flight if datagrams may remain.
    struct RoundEnd
    {
        QPointer<UdpEndpoint> &self;
        bool drained = false;
        ~RoundEnd()
        {
            if (!self)
                return;
            self->m_delivering = false;
            if (!drained)
                self->postDelivery(); // notifyPosted is still true
        }
    } end{self};

    // Datagrams are taken from the queue a chunk at a time (one lock, one
    // look at the clock per chunk); what a round leaves of its chunk goes
    // back to the front of the queue.
    QElapsedTimer slice;
    slice.start();
    QList<detail::Received> chunk;
    qsizetype next = 0;
    struct PutBack
    {
        QList<detail::Received> &chunk;
        qsizetype &next;
        std::shared_ptr<detail::EndpointInbox> inbox; // outlives us if the receiver deletes us
        ~PutBack()
        {
            if (next >= chunk.size())
                return;
            QMutexLocker lock(&inbox->mutex);
            for (qsizetype i = chunk.size() - 1; i >= next; --i) {
                inbox->queuedBytes += chunk[i].bytes.size() + kQueueOverhead;
                inbox->queue.prepend(std::move(chunk[i]));
            }
        }
    } putBack{chunk, next, m_inbox};
    std::shared_ptr<const SenderReceiver> receiver = m_receiver;
    for (;;) {
        if (next >= chunk.size()) {
            chunk.clear();
            next = 0;
            QMutexLocker lock(&m_inbox->mutex);
            if (m_inbox->queue.isEmpty()) {
                m_inbox->notifyPosted = false;
                end.drained = true;
                return;
            }
            if (slice.elapsed() >= kDeliverySliceMs)
                return;
            const qsizetype n = std::min<qsizetype>(m_inbox->queue.size(), kDeliveryChunk);
            chunk.reserve(n);
            for (qsizetype i = 0; i < n; ++i) {
                chunk.append(m_inbox->queue.dequeue());
                m_inbox->queuedBytes -= chunk.last().bytes.size() + kQueueOverhead;
            }
        }
        if (receiver.get() != m_receiver.get())
            receiver = m_receiver; // set meanwhile: it takes over from here
        detail::Received datagram = std::move(chunk[next++]);
        if (receiver)
            (*receiver)(datagram.bytes, datagram.sender);
        if (!self)
            return; // the receiver destroyed us
    }
}

} // namespace rw
