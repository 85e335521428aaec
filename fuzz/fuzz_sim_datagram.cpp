// Feeds arbitrary datagrams to the simulator's datagram handler
// (rw::sim::PlantSimulator::HandleDatagram) for the demo plant, without a
// socket: the handler only says what it would send, and nothing is sent.
//
// Input layout, repeated: a flag byte, two bytes of length (high first),
// then that many bytes of datagram. Flags: bits 0-1 the destination the
// datagram was sent to (none, broadcast, the address of device flags >> 2,
// loopback); bit 7 seals the bytes as a frame first (length field, CRC and
// trailer filled in, bit 6: the long frame), so that commands get past the
// CRC check. Each datagram comes 400 ms after the one before.
//
// Checks besides the sanitizers':
//  - nothing sent is longer than the console's 512-byte receive buffer, and
//    it goes to the sender, to broadcast, or to a device's monitoring
//    address, on the sender's port or the console port;
//  - binary answers are sound frames (length field, trailer, CRC), text
//    answers are the switches' texts; a binary datagram that is not a sound
//    frame gets no answer;
//  - the counters add up: every datagram received, every answer counted;
//  - the plant stays one that saves and loads the same, whatever the
//    commands changed.

#include "fuzz_common.h"

#include "protocol/datagram_view.h"
#include "protocol/frames.h"
#include "protocol/switch_text.h"
#include "sim/plant.h"
#include "sim/plant_generator.h"
#include "sim/plant_simulator.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace rw;
using namespace rw::sim;

constexpr quint16 kConsolePort = 65534;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_sim_datagram: %s\n", what);
    std::abort();
}

const Plant &DemoPlant()
{
    static const Plant plant = GeneratePlant(QStringLiteral("demo"));
    return plant;
}

bool IsSound(const QByteArray &frame)
{
    const qsizetype l = frame.size();
    if (!IsFrameLength(quint16(l)) || quint8(frame[l - 1]) != kTrailerByte)
        return false;
    const DatagramView d(frame);
    if (d.u16be(3) != l)
        return false;
    QByteArray unsealed = frame;
    unsealed[l - 3] = '\0';
    unsealed[l - 2] = '\0';
    return FrameCrc(unsealed) == d.u16be(l - 3);
}

QByteArray Sealed(QByteArray body, FrameLength length)
{
    const qsizetype l = qsizetype(length);
    body = body.left(l - kSealSize);
    if (body.size() < 5)
        body.append(QByteArray(5 - body.size(), '\0'));
    body[3] = char(l >> 8);
    body[4] = char(l & 0xFF);
    return SealFrame(body, length);
}

void CheckOutgoing(const PlantSimulator &sim, const std::vector<Outgoing> &out, const QHostAddress &from,
                   quint16 fromPort)
{
    for (const Outgoing &o : out) {
        if (o.bytes.isEmpty() || o.bytes.size() > DatagramView::kBufferSize)
            Fail("a datagram sent that is empty or longer than the console reads");
        bool monitor = false;
        for (int i = 0; i < sim.deviceCount(); ++i)
            monitor = monitor || (sim.device(i).current.monitorIp && o.host == QHostAddress(sim.device(i).current.monitorIp));
        if (o.host != from && o.host != QHostAddress(QHostAddress::Broadcast) && !monitor)
            Fail("a datagram sent elsewhere than to the sender, broadcast or a monitoring address");
        if (o.port != fromPort && o.port != kConsolePort)
            Fail("a datagram sent to another port");
        if (o.delayMs < 0)
            Fail("a negative delay");
        if (quint8(o.bytes[0]) == kLeadByte) {
            if (!IsSound(o.bytes))
                Fail("a binary datagram sent that is no sound frame");
        } else if (!o.bytes.startsWith("RSW")) {
            Fail("a text sent that is none of the switches' texts");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    if (DemoPlant().devices.empty())
        Fail("no demo plant");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PlantSimulator sim(DemoPlant(), PlantSimulator::Settings{});
    const QHostAddress from(QStringLiteral("127.0.0.1"));
    const quint16 fromPort = 40000;
    quint64 received = 0, answers = 0;
    size_t pos = 0;
    while (pos + 3 <= size) {
        const uint8_t flags = data[pos];
        const size_t length = std::min<size_t>((size_t(data[pos + 1]) << 8) | data[pos + 2], size - pos - 3);
        QByteArray datagram(reinterpret_cast<const char *>(data + pos + 3), qsizetype(length));
        pos += 3 + length;
        if (flags & 0x80)
            datagram = Sealed(datagram, (flags & 0x40) ? FrameLength::Long : FrameLength::Short);

        QHostAddress to;
        switch (flags & 3) {
        case 1:
            to = QHostAddress(QHostAddress::Broadcast);
            break;
        case 2:
            to = QHostAddress(sim.device(((flags & 0x3F) >> 2) % sim.deviceCount()).current.ip);
            break;
        case 3:
            to = QHostAddress(QHostAddress::LocalHost);
            break;
        default:
            break;
        }
        const quint64 ignoredBefore = sim.counters().ignored;
        const std::vector<Outgoing> out = sim.HandleDatagram(datagram, from, fromPort, to, qint64(received) * 400);
        ++received;
        answers += out.size();
        CheckOutgoing(sim, out, from, fromPort);
        if (!datagram.isEmpty() && quint8(datagram[0]) == kLeadByte && !IsSound(datagram) &&
            (!out.empty() || sim.counters().ignored != ignoredBefore + 1))
            Fail("a binary datagram that is no sound frame was not ignored");
        if (sim.counters().received != received || sim.counters().answers != answers)
            Fail("the counters do not add up");
    }

    if (sim.counters().commands == 0)
        return 0; // nothing changed
    const Plant now = sim.currentPlant();
    try {
        if (!(ParsePlant(PlantToJson(now)) == now))
            Fail("the plant as the commands left it does not save and load the same");
    } catch (const PlantError &) {
        Fail("the plant as the commands left it cannot be loaded");
    }
    return 0;
}
