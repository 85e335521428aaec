// Burst reception over loopback: N datagrams of 244 bytes (a long frame) sent
// back to back from another thread to an open endpoint on 127.0.0.1, and how
// many of them reach the receiver on the main thread, how fast.
//
//   bench_endpoint [--count N] [--size BYTES] [--runs R] [--rcvbuf BYTES]
//
// Time is from the first send to the last delivery; datagrams/s is received
// datagrams over that time.
//
// Scenarios:
//   idle   the main thread runs its event loop while the burst arrives
//   busy   the main thread is blocked (a handler sleeping between sends) for
//          the whole burst and drains afterwards
//   plain  for comparison: a QUdpSocket read directly on the main thread (no
//          reader thread), main thread busy as in "busy" - what the kernel
//          buffer alone holds
// Without --rcvbuf every scenario runs with 51200 and with the endpoint's
// default request. Only 127.0.0.1 and ephemeral ports are used.

#include "protocol/udp_endpoint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const QHostAddress kLo(QStringLiteral("127.0.0.1"));

struct Result
{
    int sent = 0;
    int received = 0;
    bool inOrder = true;
    double ms = 0;
    int effectiveBuffer = 0;
};

// Sends count datagrams from a fresh loopback socket on its own thread.
std::thread StartSender(quint16 port, int count, int size, std::atomic<int> &sent, std::atomic<bool> &done)
{
    return std::thread([=, &sent, &done] {
        QUdpSocket s;
        s.bind(kLo, 0);
        QByteArray d(size, '\0');
        for (int i = 0; i < count; ++i) {
            d[0] = char(0x7F);
            d[1] = char(i >> 16);
            d[2] = char(i >> 8);
            d[3] = char(i);
            if (s.writeDatagram(d, kLo, port) == size)
                sent.fetch_add(1, std::memory_order_relaxed);
        }
        done = true;
    });
}

int SeqOf(const QByteArray &d)
{
    return (quint8(d[1]) << 16) | (quint8(d[2]) << 8) | quint8(d[3]);
}

// Runs the event loop until every datagram is in, or nothing came for idleMs
// after the sender finished.
void WaitForBurst(const std::atomic<bool> &done, const int &received, int count, int idleMs = 300)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    int last = -1;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (received != last) {
            last = received;
            sinceProgress.restart();
        }
        if (received >= count || (done && sinceProgress.elapsed() > idleMs))
            loop.quit();
    });
    poll.start(2);
    loop.exec();
}

Result RunEndpoint(int count, int size, int rcvbuf, bool busy)
{
    Result r;
    rw::UdpEndpoint ep;
    ep.setListenPort(0);
    ep.setReceiveBufferSize(rcvbuf);
    ep.OpenEndpoint(QStringLiteral("127.0.0.1"));
    r.effectiveBuffer = ep.receiveBufferSize();

    std::vector<QByteArray> copies;
    copies.reserve(count);
    QElapsedTimer t;
    qint64 lastAt = 0;
    int received = 0;
    int expectSeq = 0;
    ep.setReceiver([&](const QByteArray &d) {
        copies.push_back(d);
        if (d.size() >= 4) {
            const int seq = SeqOf(d);
            if (seq < expectSeq)
                r.inOrder = false;
            expectSeq = seq + 1;
        }
        ++received;
        lastAt = t.nsecsElapsed();
    });

    std::atomic<int> sent{0};
    std::atomic<bool> done{false};
    t.start();
    std::thread sender = StartSender(ep.localPort(), count, size, sent, done);
    if (busy) {
        while (!done)
            QThread::msleep(1); // the GUI thread is stuck in a handler
    }
    WaitForBurst(done, received, count);
    sender.join();
    r.ms = double(lastAt) / 1e6; // first send to last delivery
    r.sent = sent;
    r.received = received;
    return r;
}

Result RunPlainSocket(int count, int size, int rcvbuf)
{
    Result r;
    QUdpSocket s;
    s.bind(kLo, 0, QAbstractSocket::DontShareAddress);
    s.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, rcvbuf);
    r.effectiveBuffer = s.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    int received = 0;
    QElapsedTimer t;
    qint64 lastAt = 0;
    QObject::connect(&s, &QUdpSocket::readyRead, [&] {
        while (s.hasPendingDatagrams()) {
            s.receiveDatagram();
            ++received;
            lastAt = t.nsecsElapsed();
        }
    });
    std::atomic<int> sent{0};
    std::atomic<bool> done{false};
    t.start();
    std::thread sender = StartSender(s.localPort(), count, size, sent, done);
    while (!done)
        QThread::msleep(1);
    WaitForBurst(done, received, count);
    sender.join();
    r.ms = double(lastAt) / 1e6;
    r.sent = sent;
    r.received = received;
    return r;
}

void Print(const char *scenario, int rcvbuf, int run, const Result &r)
{
    const double lost = r.sent ? 100.0 * (r.sent - r.received) / r.sent : 0;
    std::printf("%-6s rcvbuf=%-8d (os %-8d) run %d: sent %6d  received %6d  lost %5.1f%%  %8.1f ms  %9.0f "
                "datagrams/s%s\n",
                scenario, rcvbuf, r.effectiveBuffer, run, r.sent, r.received, lost, r.ms,
                r.ms > 0 ? r.received / (r.ms / 1000.0) : 0.0, r.inOrder ? "" : "  OUT OF ORDER");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int count = 20000;
    int size = 244;
    int runs = 3;
    std::vector<int> buffers = {rw::UdpEndpoint::kMinReceiveBufferSize,
                                rw::UdpEndpoint::kDefaultReceiveBufferSize};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString k = args[i];
        const int v = args[i + 1].toInt();
        if (k == "--count")
            count = v;
        else if (k == "--size")
            size = qMax(4, v);
        else if (k == "--runs")
            runs = v;
        else if (k == "--rcvbuf")
            buffers = {v};
    }
    std::printf("bench_endpoint: %d datagrams of %d bytes over 127.0.0.1, %d run(s) each\n", count, size,
                runs);
    for (int buffer : buffers) {
        for (int run = 1; run <= runs; ++run)
            Print("idle", buffer, run, RunEndpoint(count, size, buffer, false));
        for (int run = 1; run <= runs; ++run)
            Print("busy", buffer, run, RunEndpoint(count, size, buffer, true));
        for (int run = 1; run <= runs; ++run)
            Print("plain", buffer, run, RunPlainSocket(count, size, buffer));
    }
    return 0;
}
