#include "common/errors.h"
#include "protocol/udp_endpoint.h"
#include "support/loopback_endpoint.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <atomic>
#include <QNetworkDatagram>
#include <QPointer>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using rwtest::LoopbackEndpoint;
using rwtest::waitUntil;

namespace {

const QHostAddress kLo(QStringLiteral("127.0.0.1"));

// A peer on 127.0.0.1 with an ephemeral port, standing in for the devices.
struct Peer
{
    QUdpSocket socket;
    // DontShareAddress stops another socket from binding the same port while the peer holds it.
    Peer() { EXPECT_TRUE(socket.bind(kLo, 0, QAbstractSocket::DontShareAddress)); }
    void send(const QByteArray &bytes, quint16 port)
    {
        // A short or failed write fails the test at once. Being an ASSERT in a void function, it
        // only returns from send, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(socket.writeDatagram(bytes, kLo, port), bytes.size());
    }
};

// Datagram i: its index first, then a pattern with zero bytes in it.
QByteArray Numbered(int i, int length)
{
    // Every byte whose index is a multiple of 3 is zero and the others are (i*31+k)&0xFF, so for
    // i=2 byte 1 is 63. Byte 0 is then overwritten with i, wrapping modulo 256. Length 0 gives an
    // empty datagram.
    QByteArray d(length, '\0');
    for (int k = 0; k < length; ++k)
        d[k] = (k % 3 == 0) ? '\0' : char((i * 31 + k) & 0xFF);
    if (length > 0)
        d[0] = char(i);
    return d;
}

struct Recorder
{
    QList<QByteArray> got;
    bool allOnMainThread = true;
    // The callback appends each delivered datagram and clears allOnMainThread if any call runs off
    // the application's thread.
    void attach(rw::UdpEndpoint &ep)
    {
        ep.setReceiver([this](const QByteArray &d) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                allOnMainThread = false;
            got.append(d);
        });
    }
};

TEST(UdpEndpoint, FixtureRefusesEveryAddressButLoopback)
{
    EXPECT_FATAL_FAILURE(
        {
            rwtest::LoopbackEndpoint ep;
            ep.open(QStringLiteral("0.0.0.0"));
        },
        "127.0.0.1 only");
    EXPECT_FATAL_FAILURE(
        {
            rwtest::LoopbackEndpoint ep;
            ep.open(QString()); // empty means every local address
        },
        "127.0.0.1 only");
    EXPECT_FATAL_FAILURE(
        {
            rwtest::LoopbackEndpoint ep;
            ep.open(QStringLiteral("192.168.1.10"));
        },
        "127.0.0.1 only");
    EXPECT_FATAL_FAILURE(
        {
            rwtest::LoopbackEndpoint ep;
            ep.rebind(QStringLiteral("10.0.0.1"));
        },
        "127.0.0.1 only");
}

TEST(UdpEndpoint, OpensOnLoopbackWithEphemeralPortAndBuffer)
{
    LoopbackEndpoint lo;
    ASSERT_NO_FATAL_FAILURE(lo.open());
    EXPECT_EQ(lo.endpoint.localAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_GE(lo.endpoint.receiveBufferSize(), rw::UdpEndpoint::kMinReceiveBufferSize);
    lo.endpoint.CloseEndpoint();
    EXPECT_FALSE(lo.endpoint.isOpen());
    // After CloseEndpoint the local port reads 0.
    EXPECT_EQ(lo.endpoint.localPort(), 0);
}

TEST(UdpEndpoint, BufferRequestNeverBelowTheConsoleValue)
{
    rw::UdpEndpoint ep;
    // The listen port defaults to 65534.
    EXPECT_EQ(ep.listenPort(), 65534);
    EXPECT_EQ(ep.requestedReceiveBufferSize(), rw::UdpEndpoint::kDefaultReceiveBufferSize);
    ep.setReceiveBufferSize(1000);
    // A request of 1000 is raised to 51200; the setter never stores less.
    EXPECT_EQ(ep.requestedReceiveBufferSize(), 51200);
}

TEST(UdpEndpoint, DeliversWholeDatagramsInOrderOnTheMainThread)
{
    LoopbackEndpoint lo;
    ASSERT_NO_FATAL_FAILURE(lo.open());
    Recorder rec;
    rec.attach(lo.endpoint);

    // The lengths include an empty datagram and 513 and 9000 bytes, beyond 512, to show each
    // datagram arrives whole at its own length.
    const int lengths[] = {1, 244, 600, 208, 0, 512, 513, 2, 9000, 244};
    QList<QByteArray> sent;
    Peer peer;
    for (int i = 0; i < int(std::size(lengths)); ++i) {
        sent.append(Numbered(i, lengths[i]));
        ASSERT_NO_FATAL_FAILURE(peer.send(sent.last(), lo.endpoint.localPort()));
    }
    // Waits until at least as many datagrams have arrived as were sent, and prints the count on
    // timeout.
    ASSERT_TRUE(waitUntil([&] { return rec.got.size() >= sent.size(); })) << rec.got.size();
    EXPECT_EQ(rec.got, sent);
    EXPECT_TRUE(rec.allOnMainThread);
    EXPECT_EQ(lo.endpoint.droppedDatagrams(), 0u);
}

TEST(UdpEndpoint, BurstThatFitsTheBufferArrivesComplete)
{
    LoopbackEndpoint lo;
    ASSERT_NO_FATAL_FAILURE(lo.open());
    Recorder rec;
    rec.attach(lo.endpoint);
    Peer peer;
    QList<QByteArray> sent;
    // 500 datagrams of 244 bytes make 122000 bytes. Byte 0 wraps at 256, so byte 1 carries i >> 8:
    // i=300 gets 44 and 1, unlike i=44.
    for (int i = 0; i < 500; ++i) {
        QByteArray d = Numbered(i, 244);
        d[1] = char(i >> 8);
        sent.append(d);
        ASSERT_NO_FATAL_FAILURE(peer.send(d, lo.endpoint.localPort()));
    }
    ASSERT_TRUE(waitUntil([&] { return rec.got.size() >= sent.size(); })) << rec.got.size();
    EXPECT_EQ(rec.got, sent);
}

// The console's handlers spin the event loop (console message 3333) or show
// modal boxes; the next datagram must wait until the handler has returned.
// The handler of the first datagram makes the others arrive one by one while
// it spins, the way replies come in while the console is busy.
void ExpectNoReentry(const std::function<void()> &spin)
{
    LoopbackEndpoint lo;
    ASSERT_NO_FATAL_FAILURE(lo.open());
    Peer peer;
    QList<QByteArray> sent;
    for (int i = 0; i < 6; ++i)
        sent.append(Numbered(i, 20 + i));
    QStringList trace;
    QList<QByteArray> got;
    // depth counts calls in progress. maxDepth staying 1 proves no call started inside another.
    int depth = 0;
    int maxDepth = 0;
    lo.endpoint.setReceiver([&](const QByteArray &d) {
        maxDepth = qMax(maxDepth, ++depth);
        trace << QStringLiteral("begin %1").arg(int(d[0]));
        got.append(d);
        // Only the first call sends the other five and spins after each send, so they arrive while
        // it is still running.
        if (got.size() == 1) {
            for (int i = 1; i < sent.size(); ++i) {
                peer.send(sent[i], lo.endpoint.localPort());
                spin();
            }
        } else {
            spin();
        }
        trace << QStringLiteral("end %1").arg(int(d[0]));
        --depth;
    });
    ASSERT_NO_FATAL_FAILURE(peer.send(sent[0], lo.endpoint.localPort()));
    // depth == 0 makes the wait also cover the last handler returning, not just its start.
    ASSERT_TRUE(waitUntil([&] { return got.size() >= sent.size() && depth == 0; })) << got.size();
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(got, sent);
    QStringList expected;
    for (int i = 0; i < 6; ++i)
        expected << QStringLiteral("begin %1").arg(i) << QStringLiteral("end %1").arg(i);
    // The trace must alternate strictly, begin i then end i, for i = 0 to 5.
    EXPECT_EQ(trace.join(u' ').toStdString(), expected.join(u' ').toStdString());
}

TEST(UdpEndpoint, ReceiverRunningProcessEventsIsNotReentered)
{
    ExpectNoReentry([] {
        QElapsedTimer t;
        t.start();
        // Spins for 30 ms, processing every event with 1 ms sleeps in between.
        while (t.elapsed() < 30) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(1);
        }
    });
}

TEST(UdpEndpoint, ReceiverRunningANestedEventLoopIsNotReentered)
{
    ExpectNoReentry([] {
        QEventLoop loop; // what a modal message box does
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    });
}

TEST(UdpEndpoint, SendDatagramLeavesFromTheListenPort)
{
    LoopbackEndpoint lo;
    ASSERT_NO_FATAL_FAILURE(lo.open());
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(kLo, 0, QAbstractSocket::DontShareAddress));

    // A 4-byte frame, a 244-byte one and a 600-byte one.
    const QByteArray frames[] = {QByteArray("\x7F\x00\x00\x0D", 4), Numbered(1, 244), Numbered(2, 600)};
    for (const QByteArray &f : frames)
        lo.endpoint.SendDatagram(QStringLiteral("127.0.0.1"), listener.localPort(), f);
    for (const QByteArray &f : frames) {
        ASSERT_TRUE(listener.hasPendingDatagrams() || listener.waitForReadyRead(3000));
        const QNetworkDatagram d = listener.receiveDatagram();
        EXPECT_EQ(d.data(), f);
        // The datagram leaves from the endpoint's own bound port and address, not from a separate
        // sending socket.
        EXPECT_EQ(d.senderPort(), int(lo.endpoint.localPort()));
        EXPECT_EQ(d.senderAddress(), kLo);
    }
}

TEST(UdpEndpoint, BroadcastFromLoopbackIsAllowed)
{
    // Bound to 127.0.0.1 the limited broadcast stays on lo. Sent to our own
    // ephemeral port so that nobody else can be addressed.
    LoopbackEndpoint lo;
    ASSERT_NO_FATAL_FAILURE(lo.open());
    Recorder rec;
    rec.attach(lo.endpoint);
    // Sending to the limited broadcast must not throw. On Linux the endpoint then hears its own
    // broadcast once.
    EXPECT_NO_THROW(lo.endpoint.SendDatagram(QStringLiteral("255.255.255.255"), lo.endpoint.localPort(),
                                             QByteArray(208, 'x')));
#ifdef Q_OS_LINUX
    // Bound to an adapter's address, the endpoint still hears broadcasts on
    // that adapter (devices without a monitoring address report that way).
    EXPECT_TRUE(rwtest::waitUntil([&] { return rec.got.size() == 1; }));
#endif
}

TEST(UdpEndpoint, SendFailuresThrowNetworkError)
{
    rw::UdpEndpoint closed;
    // An endpoint that was never opened refuses to send.
    EXPECT_THROW(closed.SendDatagram(QStringLiteral("127.0.0.1"), 9, QByteArray("x")), rw::NetworkError);

    LoopbackEndpoint lo;
    ASSERT_NO_FATAL_FAILURE(lo.open());
    EXPECT_THROW(lo.endpoint.SendDatagram(QStringLiteral("not.an.address"), 9, QByteArray("x")),
                 rw::NetworkError);
    EXPECT_THROW(lo.endpoint.SendDatagram(QString(), 9, QByteArray("x")), rw::NetworkError);
    // An IPv6 destination is refused with the same error.
    EXPECT_THROW(lo.endpoint.SendDatagram(QStringLiteral("::1"), 9, QByteArray("x")), rw::NetworkError);
    // Larger than any UDP datagram can be.
    EXPECT_THROW(lo.endpoint.SendDatagram(QStringLiteral("127.0.0.1"), lo.endpoint.localPort(),
                                          QByteArray(70000, 'x')),
                 rw::NetworkError);
}

TEST(UdpEndpoint, OpenFailuresThrowNetworkErrorAndLeaveItClosed)
{
    // Binding with DontShareAddress keeps the port taken, so the endpoint's bind there fails.
    QUdpSocket holder; // takes a loopback port first
    ASSERT_TRUE(holder.bind(kLo, 0, QAbstractSocket::DontShareAddress));
    rw::UdpEndpoint ep;
    ep.setListenPort(holder.localPort());
    EXPECT_THROW(ep.OpenEndpoint(QStringLiteral("127.0.0.1")), rw::NetworkError);
    EXPECT_FALSE(ep.isOpen());
    // A text that is not an address also fails, and the endpoint stays closed.
    EXPECT_THROW(ep.OpenEndpoint(QStringLiteral("not-an-address")), rw::NetworkError);
    EXPECT_FALSE(ep.isOpen());
}

TEST(UdpEndpoint, RebindMovesToTheNewSocket)
{
    LoopbackEndpoint lo;
    ASSERT_NO_FATAL_FAILURE(lo.open());
    Recorder rec;
    rec.attach(lo.endpoint);
    Peer peer;
    ASSERT_NO_FATAL_FAILURE(peer.send("before", lo.endpoint.localPort()));
    ASSERT_TRUE(waitUntil([&] { return rec.got.size() == 1; }));

    // Keep the old port taken so the rebind cannot land on it again.
    const quint16 oldPort = lo.endpoint.localPort();
    ASSERT_NO_FATAL_FAILURE(lo.rebind());
    QUdpSocket oldPortHolder;
    // The old port can be bound again only if the endpoint really released it.
    const bool held = oldPortHolder.bind(kLo, oldPort, QAbstractSocket::DontShareAddress);
    EXPECT_TRUE(held) << "the old socket should be closed";
    ASSERT_NE(lo.endpoint.localPort(), 0);
    ASSERT_NE(lo.endpoint.localPort(), oldPort);

    ASSERT_NO_FATAL_FAILURE(peer.send("after", lo.endpoint.localPort()));
    ASSERT_TRUE(waitUntil([&] { return rec.got.size() == 2; }));
    EXPECT_EQ(rec.got, (QList<QByteArray>{"before", "after"}));
}

TEST(UdpEndpoint, DestroyedWithUndeliveredDatagrams)
{
    Peer peer;
    for (int round = 0; round < 3; ++round) {
        LoopbackEndpoint lo;
        ASSERT_NO_FATAL_FAILURE(lo.open());
        int count = 0;
        // Each round's endpoint is destroyed at the end of the iteration with about 50 datagrams
        // still undelivered.
        lo.endpoint.setReceiver([&](const QByteArray &) { ++count; });
        for (int i = 0; i < 50; ++i)
            ASSERT_NO_FATAL_FAILURE(peer.send(Numbered(i, 244), lo.endpoint.localPort()));
        QThread::msleep(20); // let the reader queue them; the notification stays unprocessed
    }
    // Pending notifications for the three destroyed endpoints are processed here and must not
    // reach them.
    QCoreApplication::processEvents(); // stale notifications of dead endpoints must do nothing
    SUCCEED();
}

// A sender that floods the endpoint from its own thread until told to stop.
class FloodThread : public QThread
{
public:
    explicit FloodThread(quint16 port) : m_port(port) {}
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};

protected:
    void run() override
    {
        QUdpSocket s;
        s.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        const QByteArray d(101, 'f');
        // Sends until stop is set and counts only successful writes.
        while (!stop)
            if (s.writeDatagram(d, QHostAddress::LocalHost, m_port) > 0)
                ++sent;
    }

private:
    quint16 m_port;
};

TEST(UdpEndpoint, SendsAndClosingDoNotWaitForAFloodToStopAndEachDatagramCarriesItsSender)
{
    LoopbackEndpoint lo;
    ASSERT_NO_FATAL_FAILURE(lo.open());
    QHostAddress from;
    int received = 0;
    // This receiver variant also gets the sender's IPv4 address as a quint32, turned back into a
    // QHostAddress here.
    lo.endpoint.setSenderReceiver([&](const QByteArray &, quint32 sender) {
        from = QHostAddress(sender);
        ++received;
    });
    QUdpSocket target;
    ASSERT_TRUE(target.bind(QHostAddress::LocalHost, 0));
    FloodThread flood(lo.endpoint.localPort());
    flood.start();
    ASSERT_TRUE(waitUntil([&] { return received > 0; }));
    EXPECT_EQ(from, QHostAddress(QStringLiteral("127.0.0.2")));

    // The flood goes on all the time: every send still gets through, and the
    // endpoint closes while datagrams keep coming.
    for (int i = 0; i < 20; ++i)
        lo.endpoint.SendDatagram(QStringLiteral("127.0.0.1"), target.localPort(), "x");
    // The close happens while the flood still runs. isFinished() reading false afterwards shows
    // that closing did not wait for the flood to end.
    lo.endpoint.CloseEndpoint();
    const int sentWhileWorking = flood.sent;
    EXPECT_FALSE(flood.isFinished());
    flood.stop = true;
    flood.wait();
    EXPECT_FALSE(lo.endpoint.isOpen());
    EXPECT_GT(sentWhileWorking, 0);
    int got = 0;
    while (target.hasPendingDatagrams() || target.waitForReadyRead(100))
        got += target.readDatagram(nullptr, 0) >= 0;
    // All 20 sends reached the target even under the flood.
    EXPECT_EQ(got, 20);
}

TEST(UdpEndpoint, ReceiverMayDestroyTheEndpoint)
{
    auto *ep = new rw::UdpEndpoint;
    ep->setListenPort(0);
    ep->OpenEndpoint(QStringLiteral("127.0.0.1"));
    // QPointer tracks the endpoint and turns null once it is deleted.
    QPointer<rw::UdpEndpoint> watch(ep);
    int calls = 0;
    ep->setReceiver([&](const QByteArray &) {
        ++calls;
        // The receiver deletes its own endpoint on the first datagram.
        delete ep;
    });
    Peer peer;
    ASSERT_NO_FATAL_FAILURE(peer.send("a", ep->localPort()));
    // The second datagram must never reach the deleted endpoint, so calls must stay at 1.
    ASSERT_NO_FATAL_FAILURE(peer.send("b", ep->localPort()));
    ASSERT_TRUE(waitUntil([&] { return watch.isNull(); }));
    // Drains any notification left for the deleted endpoint; it must do nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

} // namespace
