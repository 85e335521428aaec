#pragma once

#include "protocol/udp_endpoint.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace rwtest {

// Opens a UdpEndpoint for a test, and only on 127.0.0.1 with an ephemeral
// port: a test must never listen or broadcast on a real adapter, and tests
// run in parallel. Any other address fails the test before anything is bound.
class LoopbackEndpoint
{
public:
    rw::UdpEndpoint endpoint;

    // Use with ASSERT_NO_FATAL_FAILURE(ep.open(...)).
    void open(const QString &address = QStringLiteral("127.0.0.1"))
    {
        ASSERT_EQ(address, QStringLiteral("127.0.0.1"))
            << "test endpoints bind 127.0.0.1 only, refused: " << address.toStdString();
        endpoint.setListenPort(0);
        endpoint.OpenEndpoint(address);
        ASSERT_TRUE(endpoint.isOpen());
        ASSERT_NE(endpoint.localPort(), 0);
    }

    void rebind(const QString &address = QStringLiteral("127.0.0.1"))
    {
        ASSERT_EQ(address, QStringLiteral("127.0.0.1"))
            << "test endpoints bind 127.0.0.1 only, refused: " << address.toStdString();
        endpoint.setListenPort(0);
        endpoint.RebindEndpoint(address);
        ASSERT_TRUE(endpoint.isOpen());
    }
};

// Opens an endpoint that belongs to someone else (a core session's) the same
// way: 127.0.0.1, an ephemeral port. Use with ASSERT_NO_FATAL_FAILURE.
inline void openOnLoopback(rw::UdpEndpoint &endpoint)
{
    endpoint.setListenPort(0);
    endpoint.OpenEndpoint(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(endpoint.isOpen());
    ASSERT_NE(endpoint.localPort(), 0);
}

// Runs the event loop of this thread until pred() holds or timeoutMs passes.
template <typename Pred> bool waitUntil(Pred pred, int timeoutMs = 5000)
{
    if (pred())
        return true;
    QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec();
    return pred();
}

} // namespace rwtest
