/*
 * Runs the simulated plant's network side. Datagrams from the UDP socket go to
 * PlantSimulator::HandleDatagram, and its answers join the periodic status reports and the sends
 * caused by control lines. All of them pass through enqueue into a queue ordered by due time, then
 * arrival. pump drains the due items under a token-bucket rate limit, applies the simulator's drop
 * percentage and the destination check, and schedulePump re-arms a single-shot timer for the next
 * item. Control lines from stdin or the local socket go through control; all times are read from
 * m_clock, which the constructor starts.
 */
#include "sim/sim_server.h"

#include <cerrno>

#include "protocol/interface_socket.h"
#include "sim/web_server.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QUdpSocket>
#include <cstdio>

#include <unistd.h>

namespace rw::sim {

namespace {

// Both socket buffers are asked for 1 MiB so that a burst of answers to a search can be held while
// pump paces it out.
constexpr int kReceiveBuffer = 1 << 20;
constexpr int kSendBuffer = 1 << 20;

} // namespace

SimServer::SimServer(PlantSimulator &sim, Options options, QObject *parent)
    : QObject(parent), m_sim(sim), m_options(std::move(options)), m_rng(m_options.seed)
{
    m_clock.start();
    m_pumpTimer.setSingleShot(true);
    m_pumpTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pumpTimer, &QTimer::timeout, this, &SimServer::pump);
    connect(&m_reportTimer, &QTimer::timeout, this,
            [this] { enqueue(m_sim.StatusReports(m_clock.elapsed())); });
}

SimServer::~SimServer()
{
    if (m_control)
        m_control->close();
    // m_web is a child of this, but children are deleted only in ~QObject, after members such as
    // m_clock are destroyed; deleting it here keeps m_clock alive while it is torn down.
    delete m_web; // it reads m_clock
}

bool SimServer::start(QString *error)
{
    m_place = CurrentNetworkPlace();
    if (const QString refusal = RefusalToRun(m_options.bind, m_place); !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    m_socket = new QUdpSocket(this);
    // On loopback, hear the console's broadcast searches too (a socket bound
    // to 127.0.0.1 alone would not).
    const int fd = IsLoopback(m_options.bind) ? OpenInterfaceSocket(m_options.bind, m_options.port) : -1;
    // fd is a socket opened by OpenInterfaceSocket, or -2 when its address is in use. Any other
    // negative value, which is -1 for every non-loopback bind, falls back to QUdpSocket::bind
    // below.
    m_wildcardOnLoopback = fd >= 0;
    if (fd >= 0 && !m_socket->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
        *error = QStringLiteral("cannot use the loopback socket: %1").arg(m_socket->errorString());
        return false;
    }
    if (fd == -2) {
        *error = QStringLiteral("cannot bind UDP %1:%2: the address is in use")
                     .arg(m_options.bind.toString())
                     .arg(m_options.port);
        return false;
    }
    if (fd < 0 && !m_socket->bind(m_options.bind, m_options.port, QAbstractSocket::DontShareAddress)) {
        *error = QStringLiteral("cannot bind UDP %1:%2: %3")
                     .arg(m_options.bind.toString())
                     .arg(m_options.port)
                     .arg(m_socket->errorString());
        return false;
    }
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBuffer);
    m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBuffer);
    connect(m_socket, &QUdpSocket::readyRead, this, &SimServer::readDatagrams);

    if (!m_options.controlPath.isEmpty()) {
        m_control = new QLocalServer(this);
        // Only the owning user may connect. A leftover socket of the same name is removed first,
        // since listen fails on a name that is in use.
        m_control->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(m_options.controlPath);
        if (!m_control->listen(m_options.controlPath)) {
            *error = QStringLiteral("cannot open the control socket %1: %2")
                         .arg(m_options.controlPath, m_control->errorString());
            return false;
        }
        connect(m_control, &QLocalServer::newConnection, this, &SimServer::acceptControl);
    }
    if (m_options.reportIntervalMs > 0)
        m_reportTimer.start(m_options.reportIntervalMs);

    // The web pages are an extra: a port that is taken or needs privileges
    // the simulator does not have costs a warning, not the plant.
    if (m_options.httpPort != 0) {
        m_web = new SimWebServer(m_sim, m_clock, m_options.httpTimeoutMs, this);
        // kAnyHttpPort becomes port 0, which lets the system pick a free port; httpPort() then
        // reports the one picked.
        const quint16 port = m_options.httpPort == kAnyHttpPort ? 0 : quint16(m_options.httpPort);
        QString why;
        if (!m_web->listen(m_options.bind, port, &why)) {
            log(QStringLiteral("warning: no web pages: %1").arg(why));
            delete m_web;
            m_web = nullptr;
        }
    }
    log(QStringLiteral("serving %1 devices on %2:%3 (%4)%5")
            .arg(m_sim.deviceCount())
            .arg(m_options.bind.toString())
            .arg(localPort())
            .arg(IsLoopback(m_options.bind) ? QStringLiteral("loopback") : m_place.how)
            .arg(m_web ? QStringLiteral(", web pages on TCP port %1").arg(httpPort()) : QString()));
    return true;
}

quint16 SimServer::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

quint16 SimServer::httpPort() const
{
    return m_web ? m_web->port() : 0;
}

int SimServer::httpConnections() const
{
    return m_web ? m_web->connections() : 0;
}

void SimServer::log(const QString &text) const
{
    std::fprintf(stderr, "ringwatch-sim: %s\n", qPrintable(text));
}

void SimServer::readDatagrams()
{
    while (m_socket->hasPendingDatagrams()) {
        // 65536 bytes holds any IPv4 UDP payload, so no datagram is cut short.
        const QNetworkDatagram d = m_socket->receiveDatagram(65536);
        if (!d.isValid())
            break;
        if (m_options.verbose)
            log(QStringLiteral("%1 bytes from %2:%3 to %4: %5")
                    .arg(d.data().size())
                    .arg(d.senderAddress().toString())
                    .arg(d.senderPort())
                    .arg(d.destinationAddress().toString(),
                         QString::fromLatin1(d.data().left(16).toHex(' '))));
        // Without a known destination the datagram counts as broadcast.
        QHostAddress to = d.destinationAddress();
        if (to.protocol() == QAbstractSocket::IPv6Protocol) {
            bool ok = false;
            const quint32 v4 = to.toIPv4Address(&ok);
            to = ok ? QHostAddress(v4) : QHostAddress();
        }
        QHostAddress from = d.senderAddress();
        if (from.protocol() == QAbstractSocket::IPv6Protocol) {
            bool ok = false;
            const quint32 v4 = from.toIPv4Address(&ok);
            from = ok ? QHostAddress(v4) : from;
        }
        enqueue(m_sim.HandleDatagram(d.data(), from, quint16(d.senderPort()), to, m_clock.elapsed()));
    }
}

void SimServer::enqueue(std::vector<Outgoing> out)
{
    if (out.empty())
        return;
    // Each item is due at now plus its own delay and gets a rising sequence number. The queue
    // orders by due time, then sequence, so items due at the same moment leave in the order they
    // came.
    const qint64 now = m_clock.elapsed();
    for (Outgoing &o : out)
        m_queue.push(Pending{now + o.delayMs, m_seq++, std::move(o)});
    // Always: an answer due now must not wait for the timer of a later one
    // (a restarted switch's boot report held every answer behind it).
    pump();
}

void SimServer::pump()
{
    const qint64 now = m_clock.elapsed();
    const bool limited = m_options.rate > 0;
    // Token bucket: tokens grow by rate per second since the last refill and are capped at burst.
    // Example: rate 20000 and 3 ms since the last refill add 60 tokens; with 10 left and a burst
    // of 64 the bucket then holds 64. Both values start at 0, so the first pump refills from the
    // clock's start.
    if (limited) {
        m_tokens =
            qMin<double>(m_options.burst, m_tokens + double(now - m_lastRefillMs) * m_options.rate / 1000.0);
        m_lastRefillMs = now;
    }
    std::uniform_int_distribution<int> percent(0, 99);
    // The loop stops at the first item not yet due, because the top is always the earliest, or
    // when less than one token is left. Dropped and refused items still spend their token.
    while (!m_queue.empty() && m_queue.top().dueMs <= now && (!limited || m_tokens >= 1.0)) {
        Pending p = m_queue.top();
        m_queue.pop();
        if (limited)
            m_tokens -= 1.0;
        // percent is uniform over 0..99, so a drop percentage of 5 discards the draws 0 to 4; the
        // seeded m_rng repeats the same draws for the same seed.
        if (m_sim.dropPercent() > 0 && percent(m_rng) < m_sim.dropPercent()) {
            ++m_dropped;
            continue;
        }
        if (!DestinationAllowed(m_options.bind, m_place, p.out.host)) {
            ++m_refused;
            log(QStringLiteral("not sending to %1: outside the private network").arg(p.out.host.toString()));
            continue;
        }
        // Bound as the wildcard of lo, leave from the bind address, not the
        // system's pick (which may be an address of a real interface).
        errno = 0;
        // errno is saved right after the send, so that later calls cannot change it before the raw
        // path's check reads it.
        const qint64 n = m_wildcardOnLoopback
                             ? SendFromAddress(m_socket->socketDescriptor(), m_options.bind, p.out.host, p.out.port,
                                               p.out.bytes, nullptr)
                             : m_socket->writeDatagram(p.out.bytes, p.out.host, p.out.port);
        const int sendErrno = errno;
        if (n == p.out.bytes.size()) {
            ++m_sent;
            continue;
        }
        // Send buffer full: on the raw path errno says so, on Qt's the socket.
        const bool temporary = m_wildcardOnLoopback
                                   ? (sendErrno == EAGAIN || sendErrno == EWOULDBLOCK || sendErrno == ENOBUFS)
                                   : m_socket->error() == QAbstractSocket::TemporaryError;
        if (temporary) {
            // Send buffer full: try again on the next round.
            m_queue.push(p);
            // The item keeps its due time and sequence, so it is first in the queue again. The
            // loop stops instead of retrying at once, and schedulePump sets the next attempt.
            break;
        }
        ++m_failed;
        log(QStringLiteral("sending to %1:%2 failed: %3")
                .arg(p.out.host.toString())
                .arg(p.out.port)
                .arg(m_socket->errorString()));
    }
    schedulePump();
}

void SimServer::schedulePump()
{
    if (m_queue.empty())
        return;
    const qint64 now = m_clock.elapsed();
    qint64 wait = qMax<qint64>(m_queue.top().dueMs - now, 0);
    // When short of a token, the timer also waits for the missing fraction. Example: rate 20000
    // and 0.5 tokens give 0.5 * 1000 / 20000 = 0.025 ms, which truncates to 0.
    if (m_options.rate > 0 && m_tokens < 1.0)
        wait = qMax<qint64>(wait, qint64((1.0 - m_tokens) * 1000.0 / m_options.rate));
    // The wait is at least 1 ms, so the example above waits 1 ms instead of firing again with no
    // time passed and no token gained.
    m_pumpTimer.start(int(qMax<qint64>(wait, 1)));
}

QString SimServer::control(const QString &line)
{
    PlantSimulator::ControlResult r = m_sim.Control(line, m_clock.elapsed());
    // The line is matched after trimming and lowercasing, so " STATS " also gets the server's
    // counters appended to the simulator's reply.
    if (line.trimmed().toLower() == QLatin1String("stats"))
        r.reply += QStringLiteral(" sent=%1 dropped=%2 refused=%3 failed=%4 queued=%5 http=%6")
                       .arg(m_sent)
                       .arg(m_dropped)
                       .arg(m_refused)
                       .arg(m_failed)
                       .arg(m_queue.size())
                       .arg(m_web ? m_web->answered() : 0);
    enqueue(std::move(r.sends));
    if (r.quit)
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT quitRequested(); }, Qt::QueuedConnection);
    return r.reply;
}

void SimServer::attachStdin()
{
    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, &SimServer::readStdin);
}

void SimServer::readStdin()
{
    char buf[4096];
    // Each notification reads at most 4096 bytes; a line split across reads waits in m_stdinBuffer
    // until its newline arrives.
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // Zero means end of input and a negative value means an error. Both disable the notifier,
    // which would otherwise keep firing on a descriptor that stays readable.
    if (n <= 0) {
        // End of input: the plant keeps running; quit with the command or a signal.
        m_stdin->setEnabled(false);
        return;
    }
    m_stdinBuffer.append(buf, n);
    qsizetype nl;
    while ((nl = m_stdinBuffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_stdinBuffer.left(nl));
        m_stdinBuffer.remove(0, nl + 1);
        if (line.trimmed().isEmpty())
            continue;
        const QByteArray reply = control(line).toUtf8() + '\n';
        std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
        std::fflush(stdout);
    }
}

void SimServer::acceptControl()
{
    while (QLocalSocket *c = m_control->nextPendingConnection()) {
        connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
        connect(c, &QLocalSocket::readyRead, this, [this, c] {
            // Only complete lines are taken; a partial line stays in the socket until its newline
            // arrives, and each reply goes back to the same client.
            while (c->canReadLine()) {
                const QString line = QString::fromUtf8(c->readLine());
                if (line.trimmed().isEmpty())
                    continue;
                c->write(control(line).toUtf8() + '\n');
            }
        });
    }
}

} // namespace rw::sim
