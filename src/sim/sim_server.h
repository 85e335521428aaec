#pragma once

// The simulator's network side: one UDP socket on the command port that
// answers for the whole plant, a paced send queue, periodic reports, the
// devices' web pages (web_server.h) and the control channels (stdin lines, a
// local socket).

#include "sim/net_safety.h"
#include "sim/plant_simulator.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <memory>
#include <queue>
#include <random>

class QLocalServer;
class QSocketNotifier;
class QUdpSocket;

namespace rw::sim {

class SimWebServer;

class SimServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAnyHttpPort = -1;

    struct Options
    {
        QHostAddress bind = QHostAddress(QHostAddress::AnyIPv4);
        quint16 port = 65533;
        // Sending pace: at most `rate` datagrams a second (0: no limit), in
        // bursts of at most `burst`. A search of a big plant produces
        // thousands of answers at once; a real plant spreads them over its
        // devices' reaction times, and so does the pace.
        int rate = 20000;
        int burst = 64;
        int reportIntervalMs = 0; // 0: status reports only when something changes
        QString controlPath;      // local socket for control lines; empty: none
        quint32 seed = 1;         // for dropping datagrams
        bool verbose = false;
        // TCP port of the devices' web pages on the same address: 0 none,
        // kAnyHttpPort whatever port is free (tests). When it cannot be had
        // the simulator goes on without web pages.
        int httpPort = 80;
        int httpTimeoutMs = 5000; // a web connection is closed this long after it opened
    };

    SimServer(PlantSimulator &sim, Options options, QObject *parent = nullptr);
    ~SimServer() override;

    // Checks that it may run here (loopback bind or a private network
    // namespace), binds and opens the control socket. False with a reason.
    // The web pages come last; without them it still runs (with a warning).
    bool start(QString *error);
    quint16 localPort() const;
    // The web pages' port; 0 when there are none.
    quint16 httpPort() const;
    int httpConnections() const;

    // Reads control lines from standard input; replies go to standard output.
    void attachStdin();

    // Runs one control line and returns the reply (one or more lines, the
    // last beginning "ok" or "error:").
    QString control(const QString &line);

    quint64 sent() const { return m_sent; }
    quint64 dropped() const { return m_dropped; }
    quint64 refused() const { return m_refused; }
    qsizetype queued() const { return qsizetype(m_queue.size()); }

Q_SIGNALS:
    void quitRequested();

private:
    struct Pending
    {
        qint64 dueMs;
        quint64 seq;
        Outgoing out;
        bool operator>(const Pending &o) const { return dueMs != o.dueMs ? dueMs > o.dueMs : seq > o.seq; }
    };

    void readDatagrams();
    void enqueue(std::vector<Outgoing> out);
    void pump();
    void schedulePump();
    void readStdin();
    void acceptControl();
    void log(const QString &text) const;

    PlantSimulator &m_sim;
    Options m_options;
    NetworkPlace m_place;
    QUdpSocket *m_socket = nullptr;
    bool m_wildcardOnLoopback = false; // bound 0.0.0.0 on lo: send from the bind address
    QLocalServer *m_control = nullptr;
    SimWebServer *m_web = nullptr;
    QSocketNotifier *m_stdin = nullptr;
    QByteArray m_stdinBuffer;
    QTimer m_pumpTimer;
    QTimer m_reportTimer;
    QElapsedTimer m_clock;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> m_queue;
    quint64 m_seq = 0;
    double m_tokens = 0;
    qint64 m_lastRefillMs = 0;
    std::mt19937 m_rng;
    quint64 m_sent = 0;
    quint64 m_dropped = 0;
    quint64 m_refused = 0;
    quint64 m_failed = 0;
};

} // namespace rw::sim
