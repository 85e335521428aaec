// The devices' web pages, served by the simulator on 127.0.0.1: the index on
// an address no device owns, each device's page, the devices that keep
// quiet, and requests that are garbled, too big, idle or too many. Command
// frames are literal bytes; their CRCs were computed with an independent
// bitwise CRC-16/UMTS.

#include "protocol/test_bytes.h"
#include "sim/plant_simulator.h"
#include "sim/sim_server.h"
#include "support/loopback_endpoint.h"

#include <QMap>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace rw::sim;
using rwtest::Placed;

namespace {

// A's name and location hold what HTML must escape, and Chinese.
const char kPlant[] = R"({"devices": [
  {"mac": "02:52:57:00:00:0A", "type": "11", "ip": "192.168.1.10", "mask": "255.255.255.0",
   "gateway": "192.168.1.254", "name": "泵房<b>&\"", "location": "一号&二号", "model": "RW-S1010",
   "version": "V2.1", "monitorIp": "127.0.0.1", "links": "1010000000"},
  {"mac": "02:52:57:00:00:0B", "type": "11", "ip": "192.168.1.11", "name": "SW-B", "model": "RW-8GE"},
  {"mac": "02:52:57:00:00:0C", "type": "12", "ip": "192.168.1.12", "name": "NS-C"}
]})";

// Set-network for B: 127.0.0.1, 255.0.0.0, 0.0.0.0; and its acknowledgement.
const QByteArray kSetNetworkB = Placed(208, {{0, "7F 10 05 00 D0 11 06"},
                                             {71, "02 52 57 00 00 0B 7F 00 00 01 FF 00 00 00 00 00 00 00"},
                                             {205, "A3 36 0D"}});
// The reply is compared byte for byte, as hex with spaces, with what comes back on the UDP socket,
// so every field of the acknowledgement, its trailing check bytes included, must match.
const QByteArray kSetNetworkAckB =
    Placed(208, {{0, "7F 10 06 00 D0 11 06"}, {71, "02 52 57 00 00 0B 00"}, {205, "9E 5B 0D"}});
// Web service off for C; and its acknowledgement.
const QByteArray kWebOffC =
    Placed(208, {{0, "7F 01 00 00 D0 12 06"}, {71, "02 52 57 00 00 0C 00"}, {205, "1C 69 0D"}});
// C's acknowledgement; the test that sends the command also checks that device index 2 then
// reports webService as false.
const QByteArray kWebOffAckC =
    Placed(208, {{0, "7F 01 01 00 D0 12 06"}, {71, "02 52 57 00 00 0C 00"}, {205, "52 45 0D"}});

// The UDP console, the command port and the HTTP port all use this address. No device in kPlant
// starts with it as its IP, so connections here get the index page until a command moves a device
// onto it.
const QHostAddress kLoopback(QStringLiteral("127.0.0.1"));

// Filled by Exchange. When no blank line ends the head, only raw and closed are set, and
// statusLine, headers and body stay empty; that is what a silent device produces.
struct HttpReply
{
    // True only if the socket reached UnconnectedState within Exchange's 8000 ms wait; false means
    // the server held the connection open.
    bool closed = false; // the server closed the connection
    QByteArray raw;
    QByteArray statusLine;
    // Exchange lower-cases each name, so lookups such as "content-length" work whatever case the
    // server sends.
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// Sends the request on a new connection and takes everything until the
// server closes it.
HttpReply Exchange(quint16 port, const QByteArray &request)
{
    // The socket is stack-owned, so it closes when Exchange returns, even when the server never
    // did.
    HttpReply r;
    QTcpSocket socket;
    socket.connectToHost(kLoopback, port);
    socket.write(request);
    // Data is drained inside the predicate on every check, so bytes that arrive just before the
    // disconnect are kept. The result tells whether the close happened within 8000 ms.
    r.closed = rwtest::waitUntil(
        [&] {
            r.raw += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        8000);
    // One last read picks up anything that came in together with the close.
    r.raw += socket.readAll();
    // The head ends at the first CRLF CRLF. Without one (no answer, or a cut-off answer), the
    // parsed fields stay empty.
    const qsizetype end = r.raw.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    // Splitting on '\n' leaves a trailing '\r' on each line; trimmed() strips it from the status
    // line and from the values.
    const QList<QByteArray> lines = r.raw.left(end).split('\n');
    r.statusLine = lines[0].trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        r.headers.insert(lines[i].left(colon).toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // The body starts after the four bytes of the blank-line separator.
    r.body = r.raw.mid(end + 4);
    return r;
}

// Each test gets a fresh simulator of kPlant, plus a server whose UDP and HTTP ports are picked at
// bind time.
class SimWebTest : public ::testing::Test
{
protected:
    // The UDP socket is bound first so its port can be passed as consolePort before the simulator
    // is built.
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so parallel runs don't collide.
        ASSERT_TRUE(udp.bind(kLoopback, 0));
        PlantSimulator::Settings settings;
        settings.consolePort = udp.localPort();
        sim = std::make_unique<PlantSimulator>(ParsePlant(kPlant), settings);
        // startServer uses ASSERT_*, which only returns from startServer; wrapping the call makes
        // SetUp stop on that failure instead of going on with no server.
        ASSERT_NO_FATAL_FAILURE(startServer(30000));
    }

    // The timeout test calls this a second time with 100 ms; the long 30000 ms default keeps
    // half-sent requests open while other tests hold them on purpose.
    void startServer(int timeoutMs)
    {
        // The old server is destroyed before the new one is built, so only one instance ever
        // exists in the fixture.
        server.reset();
        SimServer::Options options;
        options.bind = kLoopback;
        options.port = 0;
        options.httpPort = SimServer::kAnyHttpPort;
        options.httpTimeoutMs = timeoutMs;
        server = std::make_unique<SimServer>(*sim, options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
        // The tests connect to whatever httpPort() reports after start, so it must be a real port
        // by then.
        ASSERT_NE(server->httpPort(), 0);
    }

    HttpReply get(const QByteArray &path)
    {
        // Each call opens its own connection, since the server answers with Connection: close.
        return Exchange(server->httpPort(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }

    // Sends a command frame and returns the one datagram that comes back.
    QByteArray command(const QByteArray &frame)
    {
        // The frame goes to the server's UDP port; the acknowledgement is expected back on this
        // same socket.
        udp.writeDatagram(frame, kLoopback, server->localPort());
        QByteArray got;
        // The result of the wait is ignored. If nothing arrives within 3000 ms, got stays empty
        // and the caller's hex comparison fails with a readable diff.
        rwtest::waitUntil(
            [&] {
                if (udp.hasPendingDatagrams())
                    got = udp.receiveDatagram().data();
                // Only the first datagram is taken; any later one stays queued on the socket.
                return !got.isEmpty();
            },
            3000);
        return got;
    }

    // Doubles as the sender of command frames and as the console port given to the simulator.
    QUdpSocket udp;
    std::unique_ptr<PlantSimulator> sim;
    std::unique_ptr<SimServer> server;
};

// Content-length must equal the bytes actually received. With UTF-8 Chinese names, a count in
// characters would fall short: "泵房" is 2 characters but 6 bytes.
void ExpectPageHeaders(const HttpReply &r)
{
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(r.headers.value("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(r.headers.value("connection"), "close");
    EXPECT_EQ(r.headers.value("content-length"), QByteArray::number(r.body.size()));
    // The first 40 bytes go into the failure message so a wrong page start can be seen.
    EXPECT_TRUE(r.body.startsWith("<!DOCTYPE html>\n")) << r.body.left(40).toStdString();
    EXPECT_TRUE(r.body.endsWith("</html>\n"));
}

} // namespace

TEST_F(SimWebTest, AnAddressOfNoDeviceGetsAnIndexOfEveryDevice)
{
    const HttpReply r = get("/");
    ExpectPageHeaders(r);
    const QString page = QString::fromUtf8(r.body);
    // Keys are "MAC" plus the twelve hex digits with no separators, as the device links are built.
    for (const char *key : {"MAC02525700000A", "MAC02525700000B", "MAC02525700000C"})
        EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"/device/%1\">").arg(QLatin1String(key)))) << key;
    // Every special character in A's name is escaped: '<' to &lt;, '>' to &gt;, '&' to &amp; and
    // '"' to &quot;.
    EXPECT_TRUE(page.contains(QStringLiteral("泵房&lt;b&gt;&amp;&quot;")));
    // No raw "<b>" may appear anywhere, so neither the name's markup nor the page template may
    // produce it.
    EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
    // The stats counter has seen exactly the one request this test made.
    EXPECT_TRUE(server->control("stats").endsWith(" http=1"));
}

// A is the only device with location, version, mask, gateway, monitorIp and links set, so its page
// shows every row.
TEST_F(SimWebTest, DevicePageShowsTheDeviceWithItsTextsEscaped)
{
    const HttpReply r = get("/device/MAC02525700000A");
    ExpectPageHeaders(r);
    const QString page = QString::fromUtf8(r.body);
    // links "1010000000" maps character i to port i: '1' gives up and '0' gives down. So ports 1
    // and 3 are up, and 2 and 10 are down.
    for (const char *piece : {
             "<title>泵房&lt;b&gt;&amp;&quot; - RW-S1010</title>",
             "<tr><th>Name</th><td>泵房&lt;b&gt;&amp;&quot;</td></tr>",
             "<tr><th>Location</th><td>一号&amp;二号</td></tr>",
             "<tr><th>Model</th><td>RW-S1010</td></tr>",
             "<tr><th>Version</th><td>V2.1</td></tr>",
             "<tr><th>MAC address</th><td>02-52-57-00-00-0A</td></tr>",
             "<tr><th>IP address</th><td>192.168.1.10</td></tr>",
             "<tr><th>Subnet mask</th><td>255.255.255.0</td></tr>",
             "<tr><th>Gateway</th><td>192.168.1.254</td></tr>",
             "<tr><th>Monitoring address</th><td>127.0.0.1</td></tr>",
             "<tr><th>Web service</th><td>on</td></tr>",
             "<tr><td>1</td><td class=\"up\">up</td></tr>",
             "<tr><td>2</td><td class=\"down\">down</td></tr>",
             "<tr><td>3</td><td class=\"up\">up</td></tr>",
             "<tr><td>10</td><td class=\"down\">down</td></tr>",
         })
        EXPECT_TRUE(page.contains(QString::fromUtf8(piece))) << piece;
    // The links string has ten characters, so no row for port 11 appears.
    EXPECT_FALSE(page.contains(QStringLiteral("<tr><td>11</td>")));
    EXPECT_FALSE(page.contains(QStringLiteral("<b>")));

    // HEAD: the same head, no body.
    const HttpReply head = Exchange(server->httpPort(), "HEAD /device/MAC02525700000A HTTP/1.1\r\n\r\n");
    // HEAD takes the same path as GET.
    EXPECT_EQ(head.statusLine, "HTTP/1.1 200 OK");
    // The HEAD head announces the length of the GET body even though no body follows.
    EXPECT_EQ(head.headers.value("content-length"), QByteArray::number(r.body.size()));
    EXPECT_TRUE(head.body.isEmpty());

    // The page shows the links as they are now.
    EXPECT_TRUE(server->control("unplug #0 1").startsWith("ok"));
    // The MAC in the path is given in lower case and still finds A, so the key match ignores case;
    // a fresh request shows port 1 down.
    EXPECT_TRUE(QString::fromUtf8(get("/device/mac02525700000a").body)
                    .contains(QStringLiteral("<tr><td>1</td><td class=\"down\">down</td></tr>")));
}

// Which page a connection gets depends on the device that owns the address at the moment the
// request is handled.
TEST_F(SimWebTest, TheLocalAddressPicksTheDeviceThatHasItNow)
{
    // B moves to 127.0.0.1: a connection to that address is B's.
    EXPECT_EQ(command(kSetNetworkB).toHex(' '), kSetNetworkAckB.toHex(' '));
    const HttpReply r = get("/");
    ExpectPageHeaders(r);
    EXPECT_TRUE(r.body.contains("<title>SW-B - RW-8GE</title>"));
    EXPECT_TRUE(r.body.contains("<tr><th>IP address</th><td>127.0.0.1</td></tr>"));
    EXPECT_TRUE(r.body.contains("<tr><th>Subnet mask</th><td>255.0.0.0</td></tr>"));
    // A device serves its own page only.
    EXPECT_EQ(get("/device/MAC02525700000A").statusLine, "HTTP/1.1 404 Not Found");

    // Silent, B takes no connection at all, and one it had taken before
    // ends without an answer.
    QTcpSocket before;
    // Only the request line is sent, with no blank line, so the request stays unfinished and the
    // server keeps the connection open.
    before.connectToHost(kLoopback, server->httpPort());
    before.write("GET / HTTP/1.1\r\n");
    // Waiting until the server counts the connection makes sure it was accepted before B turns
    // silent.
    ASSERT_TRUE(rwtest::waitUntil([&] { return server->httpConnections() == 1; }, 5000));
    // B is named here by its device name instead of an index.
    EXPECT_TRUE(server->control("silent SW-B on").startsWith("ok"));
    // A new connection after silence ends with no bytes at all.
    const HttpReply silent = get("/");
    EXPECT_TRUE(silent.closed);
    EXPECT_TRUE(silent.raw.isEmpty()) << silent.raw.left(40).toStdString();
    // Completing the old request now still gets no answer; the connection just closes.
    before.write("\r\n");
    EXPECT_TRUE(rwtest::waitUntil([&] { return before.state() == QAbstractSocket::UnconnectedState; }, 5000));
    // Nothing arrived before the close.
    EXPECT_TRUE(before.readAll().isEmpty());
}

// The two reasons for no answer are checked together, and then silence is undone.
TEST_F(SimWebTest, ADeviceWithoutWebServiceOrSilentClosesWithoutAnAnswer)
{
    // The web-off frame reaches C over UDP and must be acknowledged exactly.
    EXPECT_EQ(command(kWebOffC).toHex(' '), kWebOffAckC.toHex(' '));
    // Index 2 is C, the third entry in kPlant, counting from zero.
    EXPECT_FALSE(sim->device(2).webService);
    EXPECT_TRUE(server->control("silent SW-B on").startsWith("ok"));
    // C has web service off and B is silent; both close the connection without sending anything.
    for (const char *path : {"/device/MAC02525700000C", "/device/MAC02525700000B"}) {
        const HttpReply r = get(path);
        EXPECT_TRUE(r.closed) << path;
        EXPECT_TRUE(r.raw.isEmpty()) << path << ": " << r.raw.left(40).toStdString();
    }
    // Silence is reversible: once it is off, B's page is served again.
    EXPECT_TRUE(server->control("silent SW-B off").startsWith("ok"));
    EXPECT_EQ(get("/device/MAC02525700000B").statusLine, "HTTP/1.1 200 OK");
}

// Each case uses a new connection. After every error the server must close cleanly and keep
// serving the next case.
TEST_F(SimWebTest, EveryOtherRequestGetsItsErrorAndTheServerGoesOn)
{
    struct Case
    {
        QByteArray request;
        const char *statusLine;
    };
    // 18 cases: 10 give 400, 2 give 405, 3 give 404 and 3 give 200. A missing or wrong version, a
    // doubled space, "*", a header without a colon, a folded line and binary bytes all give 400.
    // Heads over 8 KiB give 400 too: 9000 filler bytes, or 2000 lines of 6 bytes each, which is
    // 12000 bytes. Lower-case "get" gives 405, so method names are case-sensitive. A query string,
    // HTTP/1.0, a leading empty line, bare LF line ends and an absolute URI are all still served.
    const Case cases[] = {
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/2.0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET  / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET * HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\n folded: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {QByteArray("\x00\xff\xfe GET\r\n\r\n", 11), "HTTP/1.1 400 Bad Request"},
        // Bigger than 8 KiB before the blank line.
        {"GET / HTTP/1.1\r\nX-Filler: " + QByteArray(9000, 'a') + "\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\n" + QByteArray("X: a\r\n").repeated(2000) + "\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"get / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"GET /nothing HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /device/MAC0252570000FF HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /device/MAC02525700000A/more HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        // What a request may look like and still be served.
        {"GET /?refresh=1 HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK"},
        {"\r\nGET / HTTP/1.1\nHost: 127.0.0.1\n\n", "HTTP/1.1 200 OK"},
        {"GET http://127.0.0.1/device/MAC02525700000B HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},
    };
    for (const Case &c : cases) {
        // The first 40 bytes of the request tag each failure.
        const std::string what = c.request.left(40).toStdString();
        // Errors must also carry a content-length that matches their body.
        const HttpReply r = Exchange(server->httpPort(), c.request);
        EXPECT_TRUE(r.closed) << what;
        EXPECT_EQ(r.statusLine, c.statusLine) << what;
        EXPECT_EQ(r.headers.value("content-length"), QByteArray::number(r.body.size())) << what;
        // Only a 405 is checked for the Allow header, which must list exactly GET and HEAD.
        if (r.statusLine.startsWith("HTTP/1.1 405")) {
            EXPECT_EQ(r.headers.value("allow"), "GET, HEAD") << what;
        }
    }
    // The counter equals the number of cases, so every request is counted, the rejected ones
    // included.
    EXPECT_TRUE(server->control("stats").endsWith(QStringLiteral(" http=%1").arg(std::size(cases))));
}

// The server holds at most 64 HTTP connections; the 65th is refused, and slots free up once the
// earlier ones finish.
TEST_F(SimWebTest, AtMost64ConnectionsAreOpenAtOnce)
{
    // 64 clients that have sent half a request.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // Each client sends only a request line, so it occupies a connection slot without being
    // answered.
    for (int i = 0; i < 64; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket &c = *clients.back();
        c.connectToHost(kLoopback, server->httpPort());
        c.write("GET / HTTP/1.1\r\n");
        // One at a time, so the listen queue never overflows.
        ASSERT_TRUE(rwtest::waitUntil([&] { return c.state() == QAbstractSocket::ConnectedState; }, 5000));
    }
    // All 64 must be counted by the server before the extra connection is tried.
    ASSERT_TRUE(rwtest::waitUntil([&] { return server->httpConnections() == 64; }, 8000))
        << server->httpConnections();

    // One more is closed at once, even with a whole request.
    const HttpReply extra = get("/");
    // The extra connection is closed with no bytes, even though its request is complete.
    EXPECT_TRUE(extra.closed);
    EXPECT_TRUE(extra.raw.isEmpty()) << extra.raw.left(40).toStdString();
    // Refusing the extra connection does not change the count.
    EXPECT_EQ(server->httpConnections(), 64);

    // The 64 finish their requests and are served.
    for (auto &c : clients)
        c->write("\r\n");
    // One buffer per client; each is filled inside the wait predicate so no reply is lost at
    // disconnect.
    std::vector<QByteArray> got(clients.size());
    ASSERT_TRUE(rwtest::waitUntil(
        [&] {
            bool all = true;
            // The wait ends only when every client is disconnected.
            for (size_t i = 0; i < clients.size(); ++i) {
                got[i] += clients[i]->readAll();
                all = all && clients[i]->state() == QAbstractSocket::UnconnectedState;
            }
            return all;
        },
        8000));
    // All 64 held requests are served once they are completed.
    for (const QByteArray &g : got)
        EXPECT_TRUE(g.startsWith("HTTP/1.1 200 OK\r\n")) << g.left(40).toStdString();
    // The count drops back to zero after the replies, which frees the slots.
    ASSERT_TRUE(rwtest::waitUntil([&] { return server->httpConnections() == 0; }, 8000));
    // A new connection is served once the slots are free.
    EXPECT_EQ(get("/").statusLine, "HTTP/1.1 200 OK");
}

// The server is restarted with a 100 ms request timeout.
TEST_F(SimWebTest, AConnectionThatDoesNotFinishItsRequestIsClosed)
{
    // SetUp's server is replaced; startServer resets it before building the new one.
    ASSERT_NO_FATAL_FAILURE(startServer(100));
    // The head never ends in a blank line, so the request is never complete. Exchange waits up to
    // 8 s, but the server should close well before that.
    const HttpReply r = Exchange(server->httpPort(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_TRUE(r.closed);
    // A timed-out request gets no answer at all.
    EXPECT_TRUE(r.raw.isEmpty()) << r.raw.left(40).toStdString();
    EXPECT_TRUE(rwtest::waitUntil([&] { return server->httpConnections() == 0; }, 3000));
    // An unfinished request is not counted in the stats.
    EXPECT_TRUE(server->control("stats").endsWith(" http=0"));
}
