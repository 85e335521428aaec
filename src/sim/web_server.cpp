/*
 * Serves small HTML pages about the simulated devices, with one request per connection. accept
 * records each socket in m_open with its buffered request and answered flag. read gathers bytes
 * until ParseHead finds the blank line that ends the head, then routes the request. A connection
 * made to a device's own IP address gets that device's page at "/", while any other address gets
 * an index at "/" and device pages under "/device/<key>". answer writes one response marked
 * Connection: close and half-closes after it, and finish removes the socket from m_open and
 * deletes it; devices that refuse have their connections reset instead.
 */
#include "sim/web_server.h"

#include "sim/plant_simulator.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstring>

#include <sys/socket.h>

namespace rw::sim {

namespace {

struct Request
{
    QByteArray method;
    QByteArray path; // without query or fragment
};

// Incomplete means no blank line has been seen yet; Malformed is returned as soon as any line
// breaks the rules.
enum class Head { Incomplete, Complete, Malformed };

// A method or header name: visible characters but no separators.
bool IsToken(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    for (char c : s) {
        const uchar u = uchar(c);
        // Example: "GET" passes, while "GE T", "Host:" and any byte above 0x7E fail.
        if (u <= 0x20 || u >= 0x7F || std::strchr("()<>@,;:\\\"/[]?={}", c))
            return false;
    }
    return true;
}

bool IsVisible(QByteArrayView s)
{
    for (char c : s)
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7F)
            return false;
    return !s.isEmpty();
}

// "GET /path HTTP/1.1": the method and the path of the target, which is
// either a path or a full "http://host/path".
bool ParseRequestLine(const QByteArray &line, Request *request)
{
    // The line is split on single spaces, so two spaces in a row leave an empty part that IsToken
    // or IsVisible rejects; exactly three parts are required.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !IsToken(parts[0]) || !IsVisible(parts[1]) ||
        (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
        return false;
    QByteArray target = parts[1];
    if (target.toLower().startsWith("http://")) {
        const qsizetype slash = target.indexOf('/', 7);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (!target.startsWith('/'))
        return false;
    // The path ends at the first '?' if there is one, otherwise at the first '#'; with neither,
    // the whole target is the path.
    const qsizetype end = target.indexOf('?') >= 0 ? target.indexOf('?') : target.indexOf('#');
    request->method = parts[0];
    request->path = end < 0 ? target : target.left(end);
    return true;
}

// The request line and the headers, up to the blank line that ends them.
// A line is judged as soon as it is complete, so a garbled request line is
// answered at once. Header values are not needed and not looked at.
Head ParseHead(QByteArrayView buffer, Request *request)
{
    bool haveRequestLine = false;
    qsizetype pos = 0;
    // Only lines ended by '\n' are examined, and the text after the last newline waits for more
    // data. A trailing '\r' is dropped, so both CRLF and bare LF lines work.
    for (qsizetype nl; (nl = buffer.indexOf('\n', pos)) >= 0; pos = nl + 1) {
        QByteArray line = buffer.sliced(pos, nl - pos).toByteArray();
        if (line.endsWith('\r'))
            line.chop(1);
        if (!haveRequestLine) {
            if (line.isEmpty())
                continue; // blank lines before the request line are allowed
            if (!ParseRequestLine(line, request))
                return Head::Malformed;
            haveRequestLine = true;
        } else if (line.isEmpty()) {
            return Head::Complete;
        } else if (const qsizetype colon = line.indexOf(':'); colon <= 0 || !IsToken(line.left(colon))) {
            return Head::Malformed;
        }
    }
    // Example: "GET / HTTP/1.1\r\nHost: x\r\n" has no blank line yet and is Incomplete; one more
    // "\r\n" makes it Complete.
    return Head::Incomplete;
}

QByteArray Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    }
    return "Error";
}

const char kStyle[] = "body{font-family:sans-serif;margin:2em;color:#222}"
                      "table{border-collapse:collapse;margin-bottom:1.5em}"
                      "th,td{text-align:left;padding:.25em 1em;border-bottom:1px solid #ddd}"
                      "th{color:#555;font-weight:600}"
                      ".up{color:#070}.down{color:#b00}";

// The title arrives escaped.
QString Page(const QString &title, const QString &body)
{
    // Page escapes nothing: the title and the body are inserted exactly as given.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>") +
           title + QStringLiteral("</title>\n<style>") + QLatin1String(kStyle) +
           QStringLiteral("</style>\n</head>\n<body>\n") + body + QStringLiteral("</body>\n</html>\n");
}

QString ErrorPage(int status)
{
    const QString text = QString::number(status) + u' ' + QString::fromLatin1(Reason(status));
    return Page(text, QStringLiteral("<h1>") + text + QStringLiteral("</h1>\n"));
}

QString DeviceTypeText(const SimDevice &d)
{
    if (d.isSwitch())
        return QStringLiteral("Ethernet switch");
    if (d.type == kSerialServerType)
        return QStringLiteral("Serial device server");
    return QStringLiteral("Type %1").arg(uint(d.type), 2, 16, QLatin1Char(u'0'));
}

QString DevicePage(const DeviceState &s)
{
    const SimDevice &d = s.current;
    auto row = [](const char *label, const QString &value) {
        return QStringLiteral("<tr><th>") + QLatin1String(label) + QStringLiteral("</th><td>") +
               value.toHtmlEscaped() + QStringLiteral("</td></tr>\n");
    };
    QString body = QStringLiteral("<h1>") + (d.name.isEmpty() ? d.key() : d.name).toHtmlEscaped() +
                   QStringLiteral("</h1>\n<table>\n");
    body += row("Name", d.name);
    body += row("Location", d.location);
    body += row("Model", d.model);
    body += row("Version", d.version);
    body += row("Type", DeviceTypeText(d));
    body += row("MAC address", MacText(d.mac).replace(u':', u'-'));
    body += row("IP address", AddressText(d.ip));
    body += row("Subnet mask", AddressText(d.mask));
    body += row("Gateway", AddressText(d.gateway));
    body += row("Monitoring address", d.monitorIp == 0 ? QStringLiteral("0.0.0.0 (reports are broadcast)")
                                                       : AddressText(d.monitorIp));
    body += row("Web service", s.webService ? QStringLiteral("on") : QStringLiteral("off"));
    body += QStringLiteral("</table>\n<h2>Ports</h2>\n<table>\n<tr><th>Port</th><th>Link</th></tr>\n");
    // There is one row per character of live.links, numbered from 1; only '1' counts as up, and
    // any other character shows as down.
    for (qsizetype i = 0; i < s.live.links.size(); ++i) {
        const bool up = s.live.links.at(i) == '1';
        body += QStringLiteral("<tr><td>%1</td><td class=\"%2\">%2</td></tr>\n")
                    .arg(i + 1)
                    .arg(up ? QStringLiteral("up") : QStringLiteral("down"));
    }
    body += QStringLiteral("</table>\n");
    return Page((d.name + QStringLiteral(" - ") + d.model).toHtmlEscaped(), body);
}

QString IndexPage(const PlantSimulator &sim)
{
    QString body =
        QStringLiteral("<h1>ringwatch-sim</h1>\n<p>%1 devices. On a device's own address its page is "
                       "at /.</p>\n<table>\n<tr><th>Device</th><th>Name</th><th>IP address</th>"
                       "<th>Model</th></tr>\n")
            .arg(sim.deviceCount());
    for (int i = 0; i < sim.deviceCount(); ++i) {
        const SimDevice &d = sim.device(i).current;
        const QString key = d.key();
        body += QStringLiteral("<tr><td><a href=\"/device/") + key + QStringLiteral("\">") + key +
                QStringLiteral("</a></td><td>") + d.name.toHtmlEscaped() + QStringLiteral("</td><td>") +
                AddressText(d.ip) + QStringLiteral("</td><td>") + d.model.toHtmlEscaped() +
                QStringLiteral("</td></tr>\n");
    }
    body += QStringLiteral("</table>\n");
    return Page(QStringLiteral("ringwatch-sim"), body);
}

} // namespace

SimWebServer::SimWebServer(const PlantSimulator &sim, const QElapsedTimer &clock, int timeoutMs,
                           QObject *parent)
    : QObject(parent), m_sim(sim), m_clock(clock), m_timeoutMs(timeoutMs)
{
}

SimWebServer::~SimWebServer()
{
    // Closing a socket signals `disconnected`; the sockets go before the
    // members that signal would touch.
    const QList<QTcpSocket *> open = m_open.keys();
    for (QTcpSocket *socket : open) {
        socket->disconnect(this);
        delete socket;
    }
}

bool SimWebServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    m_server = new QTcpServer(this);
    if (!m_server->listen(address, port)) {
        *error = QStringLiteral("cannot listen on TCP %1:%2: %3")
                     .arg(address.toString())
                     .arg(port)
                     .arg(m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &SimWebServer::accept);
    return true;
}

quint16 SimWebServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

int SimWebServer::deviceAt(const QHostAddress &local) const
{
    bool ok = false;
    // Only IPv4 local addresses can match. If several devices share an IP, the first one wins.
    const quint32 ip = local.toIPv4Address(&ok);
    if (!ok)
        return -1;
    for (int i = 0; i < m_sim.deviceCount(); ++i)
        if (m_sim.device(i).current.ip == ip)
            return i;
    return -1;
}

int SimWebServer::deviceWithKey(const QByteArray &key) const
{
    const QString wanted = QString::fromLatin1(key);
    for (int i = 0; i < m_sim.deviceCount(); ++i)
        if (m_sim.device(i).current.key().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool SimWebServer::refuses(int index) const
{
    return !m_sim.device(index).webService || !m_sim.isAvailable(index, m_clock.elapsed());
}

void SimWebServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        const int device = deviceAt(socket->localAddress());
        // Beyond kMaxConnections open connections, or on the address of a refusing device, the
        // connection is reset without a reply and never enters m_open.
        if (m_open.size() >= kMaxConnections || (device >= 0 && refuses(device))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_open.insert(socket, Connection{});
        // Qt reads no further ahead than a whole request.
        socket->setReadBufferSize(kMaxRequestBytes + 1);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { finish(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
            socket->abort();
            finish(socket);
        });
        // The time limit runs from acceptance, not from the last activity. The socket is the
        // timer's context, so the timer is dropped if the socket is deleted first.
        QTimer::singleShot(m_timeoutMs, socket, [this, socket] {
            socket->abort();
            finish(socket);
        });
        // Data may have come with the connection.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void SimWebServer::read(QTcpSocket *socket)
{
    const auto it = m_open.find(socket);
    if (it == m_open.end())
        return;
    if (it->answered) {
        socket->readAll(); // whatever else the client sends is dropped
        return;
    }
    // At most kMaxRequestBytes + 1 bytes are kept in total, and only the first kMaxRequestBytes
    // are parsed. So a buffer one byte over the limit with no blank line within the limit still
    // counts as Incomplete.
    it->request += socket->read(kMaxRequestBytes + 1 - it->request.size());
    Request request;
    const Head head =
        ParseHead(QByteArrayView(it->request).first(qMin(it->request.size(), kMaxRequestBytes)), &request);
    // read waits for more data only while the head is incomplete and within the limit. A head
    // still incomplete past the limit falls through to 400.
    if (head == Head::Incomplete && it->request.size() <= kMaxRequestBytes)
        return;

    // The local address is a device's: that device answers, or does not.
    const int device = deviceAt(socket->localAddress());
    // The refusal check comes before the parse result, so a refusing device resets even a
    // malformed or oversized request.
    if (device >= 0 && refuses(device)) {
        refuse(socket);
        return;
    }
    if (head != Head::Complete) {
        // A 400 always carries a body, because the method may never have been parsed.
        answer(socket, 400, ErrorPage(400), true);
        return;
    }
    const bool withBody = request.method != "HEAD";
    if (request.method != "GET" && withBody) {
        answer(socket, 405, ErrorPage(405), true, "Allow: GET, HEAD\r\n");
        return;
    }
    int page = -1;
    // On a device's own address only "/" is served, as that device's page; every other path gets
    // 404.
    if (device >= 0) {
        if (request.path == "/")
            page = device;
    } else if (request.path == "/") {
        answer(socket, 200, IndexPage(m_sim), withBody);
        return;
    } else if (request.path.startsWith("/device/")) {
        page = deviceWithKey(request.path.mid(8));
        if (page >= 0 && refuses(page)) {
            refuse(socket);
            return;
        }
    }
    if (page < 0)
        answer(socket, 404, ErrorPage(404), withBody);
    else
        answer(socket, 200, DevicePage(m_sim.device(page)), withBody);
}

void SimWebServer::answer(QTcpSocket *socket, int status, const QString &page, bool withBody,
                          const QByteArray &extraHeaders)
{
    const QByteArray body = page.toUtf8();
    // Content-Length gives the body's size even when a HEAD reply leaves the body out.
    // extraHeaders must end with CRLF.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) +
                     "\r\n"
                     "Content-Type: text/html; charset=utf-8\r\n"
                     "Content-Length: " +
                     QByteArray::number(body.size()) + "\r\n" + extraHeaders +
                     "Cache-Control: no-store\r\n"
                     "Connection: close\r\n\r\n";
    if (withBody)
        out += body;
    m_open[socket].answered = true;
    ++m_answered;
    socket->readAll();
    // Once everything is out, close our side and wait for the client to close
    // (or the time limit): closing outright while the client still sends
    // would reset the connection, and the reset can cost it the answer.
    connect(socket, &QTcpSocket::bytesWritten, this, [socket] {
        // The write side is shut only after the last bytesWritten empties the buffer. The socket
        // stays in m_open until a disconnect, an error or the timeout calls finish.
        if (socket->bytesToWrite() == 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    });
    socket->write(out);
}

void SimWebServer::refuse(QTcpSocket *socket)
{
    socket->abort();
    finish(socket);
}

void SimWebServer::finish(QTcpSocket *socket)
{
    // The socket is deleted only if it was still in m_open, so it is deleted once even when error,
    // disconnect, timeout and refuse all call finish for it.
    if (m_open.remove(socket))
        socket->deleteLater();
}

} // namespace rw::sim
