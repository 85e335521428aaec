#pragma once

// The console's one UDP endpoint: every command leaves through it (from the
// listening port) and every reply and report arrives through it.
//
// A reader thread owns the socket and drains it into a queue as soon as the
// kernel has data, so a burst is not limited by the socket buffer while the
// GUI thread is busy. The owning thread gets the datagrams through the
// receiver callback, whole, one at a time, in arrival order.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QThread;

namespace rw {

// What senders need from the endpoint; tests of senders substitute a recorder.
class DatagramSender
{
public:
    virtual ~DatagramSender() = default;
    // Sends one datagram; throws rw::NetworkError when it cannot be sent.
    virtual void SendDatagram(const QString &host, quint16 port, const QByteArray &bytes) = 0;
};

namespace detail {
struct EndpointInbox;
class EndpointReader;
} // namespace detail

// Use it from the thread it lives on (the GUI thread in the console): every
// public member must be called there, and the receiver runs there.
class UdpEndpoint : public QObject, public DatagramSender
{
    Q_OBJECT
public:
    using Receiver = std::function<void(const QByteArray &datagram)>;
    // The same with the address the datagram came from (IPv4 as a number,
    // first octet most significant; 0 when unknown).
    using SenderReceiver = std::function<void(const QByteArray &datagram, quint32 sender)>;
    // The reader thread reads at most this many datagrams in a row before it
    // lets the calls of the owning thread in (sends, closing): a flood never
    // holds them up.
    static constexpr int kReadBatch = 1000;

    // The buffer size the console has always asked for; requests never go
    // below it.
    static constexpr int kMinReceiveBufferSize = 51200;
    // What we ask for by default. Even with the reader thread draining, a
    // burst of back-to-back datagrams overflows 51200 bytes whenever the
    // reader is not scheduled for a moment (bench_endpoint: up to 75% of a
    // 20 000-datagram burst lost); 4 MiB lost none. It is a ceiling, not an
    // allocation, and the kernel may cap it (Linux: net.core.rmem_max).
    static constexpr int kDefaultReceiveBufferSize = 4 * 1024 * 1024;
    // Undelivered datagrams waiting for the owning thread are capped at this
    // many bytes (payload plus 64 per datagram); datagrams arriving beyond it
    // are dropped and counted.
    static constexpr qint64 kMaxQueuedBytes = 32 * 1024 * 1024;

    explicit UdpEndpoint(QObject *parent = nullptr);
    ~UdpEndpoint() override; // closes the socket and stops the reader thread

    // Called with every datagram, whole (any length, zeros included), on the
    // owning thread. A receiver that runs processEvents() or a modal dialog is
    // never re-entered: the next datagram waits until it has returned.
    void setReceiver(Receiver receiver);
    void setSenderReceiver(SenderReceiver receiver);

    // Port for the next OpenEndpoint/RebindEndpoint; 65534 unless changed.
    // 0 binds an ephemeral port (tests), see localPort().
    void setListenPort(quint16 port);
    quint16 listenPort() const { return m_listenPort; }

    // Receive buffer requested after binding, never less than 51200.
    void setReceiveBufferSize(int bytes);
    int requestedReceiveBufferSize() const { return m_requestedBuffer; }

    // Binds adapterAddress (any local IPv4 address when empty) on the listen
    // port, enables broadcast, sets the receive buffer and starts receiving.
    // An open endpoint is closed first. Throws rw::NetworkError when the
    // address is not a valid IPv4 address or the bind fails (then it is closed).
    void OpenEndpoint(const QString &adapterAddress);
    // Closes and binds again on adapterAddress (empty: any address) with the
    // same rules as OpenEndpoint. Datagrams received but not yet delivered
    // are still delivered.
    void RebindEndpoint(const QString &adapterAddress);
    void CloseEndpoint();

    bool isOpen() const { return m_open; }
    quint16 localPort() const { return m_localPort; }       // 0 while closed
    QString localAddress() const { return m_localAddress; } // "0.0.0.0" for any
    // The receive buffer size the operating system reports for the open
    // socket (Linux reports twice the requested value); 0 while closed.
    int receiveBufferSize() const { return m_effectiveBuffer; }
    // Datagrams dropped because the queue was over kMaxQueuedBytes.
    quint64 droppedDatagrams() const;

    // Sends from the listening socket, so the source port is localPort().
    // host is a dotted address or "255.255.255.255". Throws rw::NetworkError
    // when closed, when host is no IPv4 address, or when the socket layer
    // refuses. Blocks only for the hand-over to the reader thread.
    void SendDatagram(const QString &host, quint16 port, const QByteArray &bytes) override;

private:
    void open(const QString &adapterAddress);
    void postDelivery();
    void deliverPending();

    std::shared_ptr<detail::EndpointInbox> m_inbox;
    QThread *m_thread = nullptr;
    detail::EndpointReader *m_reader = nullptr;
    std::shared_ptr<const SenderReceiver> m_receiver; // shared so a call survives setReceiver/deletion
    quint16 m_listenPort = 65534;
    int m_requestedBuffer = kDefaultReceiveBufferSize;
    bool m_open = false;
    quint16 m_localPort = 0;
    QString m_localAddress;
    int m_effectiveBuffer = 0;
    bool m_delivering = false;
};

} // namespace rw
