#pragma once

// The small web page every device serves on its own address, as the real
// devices do. One TCP server on the simulator's bind address answers for the
// whole plant: the local address of a connection picks the device (in the lab
// every device has an address of its own). On an address that no device
// owns, e.g. 127.0.0.1, an index links to every device's page at
// /device/KEY.
//
// Requests are bounded: a request is read up to 8 KiB, a connection lives
// 5 s at most, and at most 64 are open at once. A device whose web service
// is off, or that is silent or restarting, closes the connection without a
// word.

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace rw::sim {

class PlantSimulator;

class SimWebServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxRequestBytes = 8 * 1024;
    static constexpr int kMaxConnections = 64;

    // clock is the plant's (a restarting device is silent until a time on it);
    // every connection is closed timeoutMs after it was opened.
    SimWebServer(const PlantSimulator &sim, const QElapsedTimer &clock, int timeoutMs,
                 QObject *parent = nullptr);
    ~SimWebServer() override;

    // Port 0: any free port. False with a reason.
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;

    int connections() const { return int(m_open.size()); }
    quint64 answered() const { return m_answered; }

private:
    struct Connection
    {
        QByteArray request;
        bool answered = false;
    };

    void accept();
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, int status, const QString &page, bool withBody,
                const QByteArray &extraHeaders = {});
    void refuse(QTcpSocket *socket);
    void finish(QTcpSocket *socket);
    int deviceAt(const QHostAddress &local) const;
    int deviceWithKey(const QByteArray &key) const;
    bool refuses(int index) const;

    const PlantSimulator &m_sim;
    const QElapsedTimer &m_clock;
    int m_timeoutMs;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Connection> m_open;
    quint64 m_answered = 0;
};

} // namespace rw::sim
