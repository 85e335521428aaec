// The simulator over loopback: literal command frames in, literal device
// frames out. Every CRC below was computed once with an independent bitwise
// CRC-16/UMTS and pasted as literal bytes.

#include "protocol/test_bytes.h"
#include "sim/net_safety.h"
#include "sim/plant_simulator.h"
#include "sim/sim_server.h"
#include "support/loopback_endpoint.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace rw::sim;
using rwtest::At;
using rwtest::Hex;
using rwtest::Placed;

namespace {

// Two switches in ring 7 (A ten-port, B eight-port: A port 1 faces B port 2,
// A port 2 faces B port 1) and a serial device server. All report to
// 127.0.0.1, where the test listens.
const char kPlant[] = R"({"devices": [
  {"mac": "02:52:57:00:00:0A", "type": "11", "tab": "10", "ip": "192.168.1.10", "mask": "255.255.255.0",
   "gateway": "192.168.1.254", "name": "SW-A", "location": "Hall 1", "model": "RW-S1010", "version": "V1",
   "monitorIp": "127.0.0.1",
   "rings": [{"id": 7, "type": 0, "ports": [1, 2], "farPorts": [2, 1],
              "neighbours": ["02:52:57:00:00:0B", "02:52:57:00:00:0B"]}]},
  {"mac": "02:52:57:00:00:0B", "type": "11", "tab": "10", "ip": "192.168.1.11", "mask": "255.255.255.0",
   "gateway": "192.168.1.254", "name": "SW-B", "location": "", "model": "RW-8GE", "version": "V1",
   "monitorIp": "127.0.0.1",
   "rings": [{"id": 7, "type": 0, "ports": [1, 2], "farPorts": [2, 1],
              "neighbours": ["02:52:57:00:00:0A", "02:52:57:00:00:0A"]}]},
  {"mac": "02:52:57:00:00:0C", "type": "12", "tab": "13", "ip": "192.168.1.12", "mask": "255.255.255.0",
   "gateway": "192.168.1.254", "name": "NS-C", "location": "一号", "monitorIp": "127.0.0.1"}
]})";

// Each piece of hex is laid at its offset inside a frame of the given length. The last three bytes
// of a 208-byte frame start at 205, and those of a 244-byte frame start at 241.
const QByteArray kSearch12Short = Placed(208, {{0, "7F 10 03 00 D0 12 06"}, {205, "EE 63 0D"}});
const QByteArray kSearch11Long = Placed(244, {{0, "7F 10 03 00 F4 11 06"}, {241, "98 D5 0D"}});

// The serial server's announcement: type 12, feature code 13, MAC, address,
// mask, gateway, "NS-C", "一号" in GBK, no ring entries.
const QByteArray kAnnouncementC =
    Placed(244, {{0, "7F 10 04 00 F4 12 06"},
                 {71, "13 02 52 57 00 00 0C C0 A8 01 0C FF FF FF 00 C0 A8 01 FE"},
                 {90, "4E 53 2D 43"},
                 {111, "D2 BB BA C5"},
                 {241, "02 BA 0D"}});

// Set-network for A: 192.168.2.20, 255.255.0.0, 192.168.2.1.
const QByteArray kSetNetworkA = Placed(208, {{0, "7F 10 05 00 D0 11 06"},
                                             {71, "02 52 57 00 00 0A C0 A8 02 14 FF FF 00 00 C0 A8 02 01"},
                                             {205, "FE CB 0D"}});
// The acknowledgement repeats the target MAC and ends it with a status byte. 00 is success, and
// the variants below change that byte or the MAC.
const QByteArray kSetNetworkAckA =
    Placed(208, {{0, "7F 10 06 00 D0 11 06"}, {71, "02 52 57 00 00 0A 00"}, {205, "A6 5D 0D"}});

// Name frame for B: name "泵房" (GBK B1 C3 B7 BF), number "L2".
const QByteArray kNameB = Placed(
    244,
    {{0, "7F 10 07 00 F4 11 06"}, {71, "02 52 57 00 00 0B B1 C3 B7 BF"}, {98, "4C 32"}, {241, "F2 8C 0D"}});
const QByteArray kNameAckB =
    Placed(244, {{0, "7F 10 08 00 F4 11 06"}, {71, "02 52 57 00 00 0B 00"}, {241, "D6 82 0D"}});
// Sent while "status SW-B 5" is in force.
const QByteArray kNameAckBStatus5 =
    Placed(244, {{0, "7F 10 08 00 F4 11 06"}, {71, "02 52 57 00 00 0B 05"}, {241, "6D 59 0D"}});
// Sent while "foreign #1 02:52:57:00:00:FF" is in force, so the MAC field carries the foreign
// address.
const QByteArray kNameAckForeign =
    Placed(244, {{0, "7F 10 08 00 F4 11 06"}, {71, "02 52 57 00 00 FF 00"}, {241, "53 5C 0D"}});

// Restart command for A and the acknowledgement A sends before it goes silent.
const QByteArray kRestartA =
    Placed(208, {{0, "7F 10 1C 00 D0 11 06"}, {71, "02 52 57 00 00 0A"}, {205, "A9 B1 0D"}});
const QByteArray kRestartAckA =
    Placed(208, {{0, "7F 10 1D 00 D0 11 06"}, {71, "02 52 57 00 00 0A"}, {205, "E7 9D 0D"}});

// A's announcement after the set-network frame: new address, ring 7 on
// ports 1 and 2, both facing B.
const QByteArray kAnnouncementANew =
    Placed(244, {{0, "7F 10 04 00 F4 11 06"},
                 {71, "10 02 52 57 00 00 0A C0 A8 02 14 FF FF 00 00 C0 A8 02 01"},
                 {90, "53 57 2D 41"},
                 {111, "48 61 6C 6C 20 31"},
                 {132, "01 07 00 01 02 02 52 57 00 00 0B 02 01 02 52 57 00 00 0B"},
                 {241, "E5 91 0D"}});

// Switch status reports after "unplug SW-A 1" (A port 1 and B port 2 down).
// A, ten-port: ring ports 1 2, far ports 2 1, no neighbour on port 1, B on
// port 2, monitoring address, status bytes (unused, ports 1..10, power 1, 2),
// then the link text, the model and the version, each behind its length.
const QByteArray kStatusAUnplugged = Hex("52 53 57 49 02 52 57 00 00 0A C0 A8 01 0A 01 02 02 01"
                                         "00 00 00 00 00 00 02 52 57 00 00 0B 7F 00 00 01"
                                         "00 00 01 00 00 00 00 00 00 00 00 01 01"
                                         "0A 30 31 30 30 30 30 30 30 30 30"
                                         "08 52 57 2D 53 31 30 31 30"
                                         "02 56 31");
// B, eight-port: ring ports counted from 0 (00 01), status bytes ports 1..8
// from the first byte, power at the last two.
const QByteArray kStatusBUnplugged = Hex("52 53 57 49 02 52 57 00 00 0B C0 A8 01 0B 00 01 02 01"
                                         "02 52 57 00 00 0A 00 00 00 00 00 00 7F 00 00 01"
                                         "01 00 00 00 00 00 00 00 00 00 00 01 01"
                                         "08 31 30 30 30 30 30 30 30"
                                         "06 52 57 2D 38 47 45"
                                         "02 56 31");

// What the serial server sends after "io NS-C 3 1".
const QByteArray kIoReportC = Placed(208, {{0, "7F 30 01 00 D0 12 06"},
                                           {71, "02 52 57 00 00 0C C0 A8 01 0C"},
                                           {84, "01"},
                                           {94, "01"},
                                           {205, "95 43 0D"}});
const QByteArray kPortMessageC = Placed(208, {{0, "7F A0 00 00 D0 12 06"},
                                              {71, "02 52 57 00 00 0C C0 A8 01 0C"},
                                              {81, "70 6F 72 74 20 31 20 75 70"},
                                              {205, "7B 3F 0D"}});

class SimServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's socket acts as the console. Setting consolePort to its port makes unsolicited
        // device reports arrive here as well as the replies.
        ASSERT_TRUE(client.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        PlantSimulator::Settings settings;
        settings.consolePort = client.localPort();
        // The restart takes 200 ms, which is well inside the 3 s that receive waits, so the
        // restart test sees the switch come back.
        settings.restartMs = 200;
        sim = std::make_unique<PlantSimulator>(ParsePlant(kPlant), settings);
        SimServer::Options options;
        options.bind = QHostAddress(QStringLiteral("127.0.0.1"));
        // Port 0 lets the system pick a free UDP port, and send reads it back from localPort.
        options.port = 0;
        options.httpPort = 0;
        server = std::make_unique<SimServer>(*sim, options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
    }

    void send(const QByteArray &bytes)
    {
        // Fails the test if the datagram is not written whole.
        ASSERT_EQ(client.writeDatagram(bytes, QHostAddress(QStringLiteral("127.0.0.1")), server->localPort()),
                  bytes.size());
    }

    // Everything that arrives until n datagrams are in (or 3 s pass).
    std::vector<QByteArray> receive(size_t n)
    {
        std::vector<QByteArray> got;
        // Returns early once n datagrams are in, or returns fewer after 3 s. Callers check the
        // size.
        rwtest::waitUntil(
            [&] {
                while (client.hasPendingDatagrams())
                    got.push_back(client.receiveDatagram().data());
                return got.size() >= n;
            },
            3000);
        return got;
    }

    // What arrives within a short while after the plant has had time to answer.
    std::vector<QByteArray> settle()
    {
        std::vector<QByteArray> got;
        // The predicate is never true, so this always waits the full 150 ms before draining. An
        // empty result shows that nothing was sent.
        rwtest::waitUntil([] { return false; }, 150);
        while (client.hasPendingDatagrams())
            got.push_back(client.receiveDatagram().data());
        return got;
    }

    // Sends one line to the same handler that stdin and the local socket use, and returns its
    // reply.
    QString control(const QString &line) { return server->control(line); }

    QUdpSocket client;
    std::unique_ptr<PlantSimulator> sim;
    std::unique_ptr<SimServer> server;
};

} // namespace

TEST_F(SimServerTest, SearchIsAnsweredByEveryDeviceOfThatTypeWithAFullAnnouncement)
{
    // Only the type-12 serial server answers a type-12 search, and it answers with a 244-byte
    // announcement even though the search is 208 bytes.
    send(kSearch12Short);
    const std::vector<QByteArray> serial = receive(1);
    ASSERT_EQ(serial.size(), 1u);
    EXPECT_EQ(serial[0].toHex(' '), kAnnouncementC.toHex(' '));

    send(kSearch11Long);
    std::vector<QByteArray> switches = receive(2);
    ASSERT_EQ(switches.size(), 2u);
    // Switches answer in plant order. Offset 72 holds the device MAC, as in C's announcement.
    EXPECT_EQ(switches[0].mid(72, 6), Hex("02 52 57 00 00 0A"));
    EXPECT_EQ(switches[1].mid(72, 6), Hex("02 52 57 00 00 0B"));
    EXPECT_TRUE(settle().empty());
}

TEST_F(SimServerTest, FramesThatAreNotSoundAreIgnored)
{
    QByteArray badCrc = kSearch12Short;
    badCrc[205] = char(0x00);
    QByteArray badTrailer = kSearch12Short;
    badTrailer[207] = char(0x0E);
    QByteArray lengthMismatch = kSearch11Long;
    // Offset 4 holds the stated frame length, so this search claims 208 bytes but is 244 long.
    lengthMismatch[4] = char(0xD0); // says 208, is 244
    for (const QByteArray &bad : {badCrc, badTrailer, lengthMismatch, kSearch12Short.left(200),
                                  QByteArray("7F"), QByteArray("RSWD"), QByteArray()})
        send(bad);
    EXPECT_TRUE(settle().empty());
    // Each of the seven unsound datagrams is counted as ignored, and none gets an answer.
    EXPECT_EQ(sim->counters().ignored, 7u);

    // A sound search right after the bad ones is still answered, so ignoring frames leaves the
    // server working.
    send(kSearch12Short);
    EXPECT_EQ(receive(1).size(), 1u);
}

TEST_F(SimServerTest, SetNetworkIsAcknowledgedAndTheNewAddressAnnounced)
{
    send(kSetNetworkA);
    const std::vector<QByteArray> ack = receive(1);
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(ack[0].toHex(' '), kSetNetworkAckA.toHex(' '));

    // Only the first reply, A's, is compared. It now shows the address, mask and gateway set by
    // the set-network frame.
    send(kSearch11Long);
    const std::vector<QByteArray> got = receive(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].toHex(' '), kAnnouncementANew.toHex(' '));
}

TEST_F(SimServerTest, NameFrameSetsNameAndNumber)
{
    send(kNameB);
    const std::vector<QByteArray> ack = receive(1);
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(ack[0].toHex(' '), kNameAckB.toHex(' '));
    // Index 1 is SW-B. The name arrives as GBK bytes and is stored as text, and the frame's number
    // field lands in location.
    EXPECT_EQ(sim->device(1).current.name, QStringLiteral("泵房"));
    EXPECT_EQ(sim->device(1).current.location, "L2");
}

TEST_F(SimServerTest, FaultsChangeTheAcknowledgement)
{
    // A failure status: acknowledged with it, nothing applied.
    EXPECT_TRUE(control("status SW-B 5").startsWith("ok"));
    send(kNameB);
    std::vector<QByteArray> got = receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].toHex(' '), kNameAckBStatus5.toHex(' '));
    // Under a failure status, the name is left as the plant file gave it.
    EXPECT_EQ(sim->device(1).current.name, "SW-B");
    control("status SW-B 0");

    // Answering from a foreign MAC.
    EXPECT_TRUE(control("foreign #1 02:52:57:00:00:FF").startsWith("ok"));
    send(kNameB);
    got = receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].toHex(' '), kNameAckForeign.toHex(' '));
    control("foreign #1 off");

    // Silent, and dropping everything: no answer at all.
    EXPECT_TRUE(control("silent #1 on").startsWith("ok"));
    send(kNameB);
    EXPECT_TRUE(settle().empty());
    control("silent #1 off");
    EXPECT_TRUE(control("drop 100").startsWith("ok"));
    send(kNameB);
    EXPECT_TRUE(settle().empty());
    // drop takes 0 to 100 (101 is refused in ControlLines). At 100 the frame is lost, and the
    // server counts it as dropped.
    EXPECT_EQ(server->dropped(), 1u);
    control("drop 0");
    send(kNameB);
    got = receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].toHex(' '), kNameAckB.toHex(' '));
}

TEST_F(SimServerTest, SwitchTextCommands)
{
    // Monitoring address: applied and acknowledged with exactly 18 bytes.
    send(Hex("53 57 53 52 54 4D 53 49 50 02 52 57 00 00 0A 7F 00 00 02"));
    std::vector<QByteArray> got = receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].toHex(' '), Hex("52 53 57 53 52 54 4D 53 49 50 4F 4B 02 52 57 00 00 0A").toHex(' '));
    EXPECT_EQ(sim->device(0).current.monitorIp, 0x7F000002u);

    // Reset text: back to the plant file's values.
    send(kSetNetworkA);
    receive(1);
    send(Hex("53 57 44 02 52 57 00 00 0A"));
    got = receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].toHex(' '), Hex("52 53 57 44 4F 4B 02 52 57 00 00 0A").toHex(' '));
    // Reset copies the plant file's values back over every current field.
    EXPECT_EQ(sim->device(0).current, sim->device(0).factory);

    // The serial device server does not speak the switches' texts.
    send(Hex("53 57 44 02 52 57 00 00 0C"));
    EXPECT_TRUE(settle().empty());
}

TEST_F(SimServerTest, UnpluggingALinkMakesBothEndsReport)
{
    // Unplugging one end takes down both link ends, A port 1 and the B port facing it, so each
    // switch sends one status report.
    EXPECT_EQ(control("unplug SW-A 1"), "ok MAC02525700000A port 1 down, 2 report(s)");
    std::vector<QByteArray> got = receive(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].toHex(' '), kStatusAUnplugged.toHex(' '));
    EXPECT_EQ(got[1].toHex(' '), kStatusBUnplugged.toHex(' '));

    // The announcement no longer names a neighbour on the dead port.
    send(kSearch11Long);
    got = receive(2);
    ASSERT_EQ(got.size(), 2u);
    // Offset 137 is the neighbour slot for A's port 1 and is now zero, while the neighbour on port
    // 2 at offset 145 still names B.
    EXPECT_EQ(got[0].mid(137, 6), QByteArray(6, '\0'));
    EXPECT_EQ(got[0].mid(145, 6), Hex("02 52 57 00 00 0B"));

    // Plugging back in also makes both ends report. The 13 status bytes from offset 34 are
    // compared for each report.
    control("plug #0 1");
    got = receive(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].mid(34, 13), Hex("00 01 01 00 00 00 00 00 00 00 00 01 01"));
    EXPECT_EQ(got[1].mid(34, 13), Hex("01 01 00 00 00 00 00 00 00 00 00 01 01"));
}

TEST_F(SimServerTest, PowerIoAndPortMessageReports)
{
    // Failing power input 2 on a switch sends one status report with the power bytes changed.
    EXPECT_TRUE(control("power SW-A 2 fail").startsWith("ok"));
    std::vector<QByteArray> got = receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].mid(34, 13), Hex("00 01 01 00 00 00 00 00 00 00 00 01 00"));

    EXPECT_TRUE(control("io NS-C 3 1").startsWith("ok"));
    got = receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].toHex(' '), kIoReportC.toHex(' '));

    // The device can be named by its address as well as by its name or index.
    EXPECT_TRUE(control("message 192.168.1.12 port 1 up").startsWith("ok"));
    got = receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].toHex(' '), kPortMessageC.toHex(' '));

    // Only the two switches send status reports, and the serial server sends none.
    EXPECT_EQ(control("report all"), "ok 2 status report(s)");
    EXPECT_EQ(receive(2).size(), 2u);
}

TEST_F(SimServerTest, ARestartedSwitchIsSilentThenReports)
{
    send(kRestartA);
    std::vector<QByteArray> got = receive(1);
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0].toHex(' '), kRestartAckA.toHex(' '));

    // While it restarts only B answers a search; then A is back with a report.
    send(kSearch11Long);
    // While A restarts, B answers the search, and then A's status report arrives once the 200 ms
    // restart is over.
    got = receive(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].mid(72, 6), Hex("02 52 57 00 00 0B"));
    EXPECT_TRUE(got[1].startsWith("RSWI"));
    EXPECT_EQ(got[1].mid(4, 6), Hex("02 52 57 00 00 0A"));
    // After the restart, both switches answer a search again.
    send(kSearch11Long);
    EXPECT_EQ(receive(2).size(), 2u);
}

TEST_F(SimServerTest, ControlLines)
{
    struct Case
    {
        const char *line;
        const char *reply; // prefix
    };
    const Case cases[] = {
        {"unplug nobody 1", "error: no device 'nobody'"},
        {"unplug SW-A 11", "error: MAC02525700000A has ports 1 to 10"},
        {"unplug SW-B 9", "error: MAC02525700000B has ports 1 to 8"},
        {"unplug SW-A", "error: usage: unplug|plug DEV PORT"},
        {"power SW-A 3 fail", "error: usage: power DEV 1|2 fail|ok"},
        {"status all 256", "error: usage: status"},
        {"silent all on", "ok 3 device(s) silent"},
        {"silent all maybe", "error: usage: silent"},
        {"delay 20", "ok answers wait 20 ms"},
        {"delay all 5", "ok 3 device(s) wait 5 ms more"},
        {"foreign SW-A 02:52", "error: '02:52' is not a MAC address"},
        {"drop 101", "error: usage: drop"},
        {"io NS-C 10 1", "error: usage: io"},
        {"fly", "error: unknown command 'fly'"},
        {"", "error: empty command"},
        {"stats", "ok received=0"},
        {"quit", "ok bye"},
    };
    // Only the start of each reply is checked. On failure, the message sends the line a second
    // time to show the reply.
    for (const Case &c : cases)
        EXPECT_TRUE(control(c.line).startsWith(c.reply)) << c.line << " -> " << control(c.line).toStdString();

    const QStringList list = control("list").split('\n');
    // One line for each of the three devices and a closing "ok" line.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[2], "#2 MAC02525700000C 12 192.168.1.12 NS-C");
    EXPECT_EQ(list[3], "ok 3 devices");
    EXPECT_TRUE(control("show #1").contains(R"("mac":"02:52:57:00:00:0B")"));

    // FindDevice accepts an index with a leading #, any MAC spelling ParseMac takes, an address,
    // or a name. All of these resolve to device 2 here.
    for (const char *name : {"#2", "02-52-57-00-00-0c", "MAC02525700000C", "192.168.1.12", "NS-C"})
        EXPECT_EQ(sim->FindDevice(name), 2) << name;
    // An index past the last device gives -1.
    EXPECT_EQ(sim->FindDevice("#3"), -1);
}

TEST(PlantSimulator, UnicastSearchReachesOnlyTheDeviceAtThatAddress)
{
    // Runs the simulator without sockets. HandleDatagram takes the frame, the sender's host and
    // port, and the address the frame was sent to.
    PlantSimulator sim(ParsePlant(kPlant), {});
    const QHostAddress console(QStringLiteral("10.77.0.1"));
    // To a device's own address: that device; to the plant's address or
    // broadcast: every device of the type.
    EXPECT_EQ(sim.HandleDatagram(kSearch11Long, console, 65534, QHostAddress("192.168.1.11"), 0).size(), 1u);
    EXPECT_EQ(sim.HandleDatagram(kSearch11Long, console, 65534, QHostAddress("192.168.1.12"), 0).size(), 0u);
    // An address that belongs to no device reaches every type-11 device, as a broadcast does.
    EXPECT_EQ(sim.HandleDatagram(kSearch11Long, console, 65534, QHostAddress("10.77.0.2"), 0).size(), 2u);
    const std::vector<Outgoing> all =
        sim.HandleDatagram(kSearch11Long, console, 65534, QHostAddress(QHostAddress::Broadcast), 0);
    ASSERT_EQ(all.size(), 2u);
    // Replies go back to the sender's host and port.
    EXPECT_EQ(all[0].host, console);
    EXPECT_EQ(all[0].port, 65534);
}

TEST(NetSafety, RefusesTheHostNetworkOutsideLoopback)
{
    // A NetworkPlace gives whether it is isolated, its name, and its subnets as an address with a
    // prefix length.
    const NetworkPlace host{false, "host", {}};
    const NetworkPlace lab{true, "lab", {{QHostAddress(QStringLiteral("192.168.0.1")), 16}}};
    const QHostAddress any(QHostAddress::AnyIPv4);
    const QHostAddress loop(QStringLiteral("127.0.0.1"));
    // On the host network, only a loopback bind is allowed. Serving on all addresses or on another
    // address is refused.
    EXPECT_TRUE(RefusalToRun(loop, host).isEmpty());
    EXPECT_TRUE(RefusalToRun(any, lab).isEmpty());
    EXPECT_TRUE(RefusalToRun(any, host).contains("refusing to serve on 0.0.0.0"));
    EXPECT_FALSE(RefusalToRun(QHostAddress(QStringLiteral("10.77.0.2")), host).isEmpty());

    const QHostAddress broadcast(QHostAddress::Broadcast);
    const QHostAddress lan(QStringLiteral("192.168.1.5"));
    EXPECT_TRUE(DestinationAllowed(loop, host, broadcast));
    EXPECT_TRUE(DestinationAllowed(loop, host, QHostAddress(QStringLiteral("127.0.0.9"))));
    EXPECT_FALSE(DestinationAllowed(loop, host, lan));
    // A socket bound to loopback may reach only loopback and broadcast, even inside the lab.
    EXPECT_FALSE(DestinationAllowed(loop, lab, lan)); // a loopback socket never leaves lo
    EXPECT_TRUE(DestinationAllowed(any, lab, lan));
    EXPECT_TRUE(DestinationAllowed(any, lab, broadcast));
    // Inside the lab too, nothing a router would carry further.
    EXPECT_FALSE(DestinationAllowed(any, lab, QHostAddress(QStringLiteral("8.8.8.8"))));
    EXPECT_FALSE(DestinationAllowed(any, lab, QHostAddress(QStringLiteral("192.169.0.1"))));
    EXPECT_FALSE(DestinationAllowed(any, host, broadcast));
}

TEST(NetSafety, ServerOnTheHostNetworkDoesNotStart)
{
    if (CurrentNetworkPlace().isolated)
        GTEST_SKIP() << "this test runs inside a private network namespace";
    PlantSimulator sim(ParsePlant(kPlant), {});
    // Default options bind every IPv4 address, which the host network refuses.
    SimServer::Options options; // 0.0.0.0
    options.port = 0;
    SimServer server(sim, options);
    QString error;
    EXPECT_FALSE(server.start(&error));
    EXPECT_TRUE(error.contains("refusing")) << error.toStdString();
    // A server that refused to start reports port 0.
    EXPECT_EQ(server.localPort(), 0);
}

TEST(SimServerReports, SwitchesReportPeriodicallyWhenAsked)
{
    QUdpSocket console;
    ASSERT_TRUE(console.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    PlantSimulator::Settings settings;
    settings.consolePort = console.localPort();
    PlantSimulator sim(ParsePlant(kPlant), settings);
    SimServer::Options options;
    options.bind = QHostAddress(QStringLiteral("127.0.0.1"));
    options.port = 0;
    options.httpPort = 0;
    // A 50 ms interval makes each switch report on its own, without any request.
    options.reportIntervalMs = 50;
    SimServer server(sim, options);
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();

    // Two rounds from the two switches, nothing from the serial server.
    std::vector<QByteArray> got;
    rwtest::waitUntil(
        [&] {
            while (console.hasPendingDatagrams())
                got.push_back(console.receiveDatagram().data());
            // Four reports mean two rounds from the two switches. Every report must start with the
            // switch status prefix, so the serial server sends none.
            return got.size() >= 4;
        },
        3000);
    ASSERT_GE(got.size(), 4u);
    for (const QByteArray &d : got)
        EXPECT_TRUE(d.startsWith("RSWI")) << d.left(8).toHex(' ').toStdString();
}
