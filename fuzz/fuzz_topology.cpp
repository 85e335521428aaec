// Feeds arbitrary neighbour data to the headless topology build
// (BuildTopologyHeadless: the connector lines of LinkBuilder, then the ring
// and line analysis and the layout of TopologyArranger), as the devices of a
// search would bring it.
//
// Input layout: byte 0 gives the number of devices (1 to 16); then per
// device a byte choosing its ring count text (digits, but also "", "x",
// "-1", " 2", a number past int), the last octet of its address, and six
// ring slots of eight bytes: ring id, ring type, first port, its far-end
// port, first neighbour, second port, its far-end port, second neighbour.
// Numbers are their decimal texts (0xFF: empty); a neighbour byte picks one
// of the devices (0xFF: none, 0xFE: a device that is not there). Missing
// bytes read as zero.
//
// Checks besides the sanitizers' (and libFuzzer's time-out: the build
// terminates):
//  - every device drawn is a registered device, each drawn once; every
//    connector line joins two registered devices; every device named by a
//    ring, coupling line, line or single point is a registered one; the
//    positions are finite;
//  - building twice gives the same JSON: on a second registry, and on the
//    first one again after it was cleared and filled anew.

#include "fuzz_common.h"

#include "console/diagram_build.h"
#include "devices/registry.h"
#include "protocol/replies.h"
#include "devices/device_info.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace rw;

constexpr int kMaxDevices = 16;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_topology: %s\n", what);
    std::abort();
}

QString Key(int n)
{
    return QStringLiteral("MAC03000000%1").arg(n, 4, 16, QLatin1Char('0')).toUpper();
}

struct Reader
{
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    uint8_t next() { return pos < size ? data[pos++] : 0; }
};

QString Number(uint8_t b)
{
    return b == 0xFF ? QString() : QString::number(b);
}

std::vector<DeviceAnnouncement> Devices(const uint8_t *data, size_t size)
{
    static const char *const kRingNums[] = {"0", "1", "2", "3", "4", "5", "6", "7", "", "x", "-1", " 2", "4294967297", "1.5"};
    Reader in{data, size};
    const int n = 1 + in.next() % kMaxDevices;
    std::vector<DeviceAnnouncement> out;
    for (int i = 0; i < n; ++i) {
        DeviceAnnouncement a;
        a.key = Key(i);
        a.name = QStringLiteral("d%1").arg(i);
        a.ringNum = QString::fromLatin1(kRingNums[in.next() % std::size(kRingNums)]);
        const uint8_t host = in.next();
        a.ip = QStringLiteral("10.3.0.%1").arg(host);
        a.addressNumber = (10u << 24) | (3u << 16) | host;
        a.dType = QStringLiteral("11");
        a.mask = QStringLiteral("255.255.255.0");
        a.gateway = QStringLiteral("10.3.0.254");
        a.location = QString::number(i);
        a.tab = QStringLiteral("13");
        const auto neighbour = [&](uint8_t b) {
            if (b == 0xFF)
                return kNoDeviceKey;
            if (b == 0xFE)
                return QStringLiteral("MAC0300000000FE");
            return Key(b % n);
        };
        for (RingEntry &e : a.rings) {
            e.ringId = Number(in.next());
            e.ringType = Number(in.next());
            e.firstPort = Number(in.next());
            e.firstFarPort = Number(in.next());
            e.firstNeighbour = neighbour(in.next());
            e.secondPort = Number(in.next());
            e.secondFarPort = Number(in.next());
            e.secondNeighbour = neighbour(in.next());
        }
        out.push_back(a);
    }
    return out;
}

QJsonObject Build(rwfuzz::DeviceRig &rig, const std::vector<DeviceAnnouncement> &devices)
{
    rig.registry->ClearDevices();
    for (const DeviceAnnouncement &a : devices)
        if (!rig.registry->AddDevice(a))
            Fail("a device was not added");
    return BuildTopologyHeadless(*rig.builder);
}

void CheckDrawing(const QJsonObject &json, const QStringList &registered)
{
    const QSet<QString> known(registered.begin(), registered.end());
    QSet<QString> drawn;
    for (const QJsonValue &v : json.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject d = v.toObject();
        const QString key = d.value(QStringLiteral("key")).toString();
        if (!known.contains(key) || drawn.contains(key))
            Fail("a device drawn that is not registered, or drawn twice");
        drawn.insert(key);
        if (!std::isfinite(d.value(QStringLiteral("x")).toDouble()) ||
            !std::isfinite(d.value(QStringLiteral("y")).toDouble()))
            Fail("a device drawn at no finite place");
    }
    if (drawn != known)
        Fail("a registered device is not drawn");
    for (const QJsonValue &v : json.value(QStringLiteral("links")).toArray()) {
        const QJsonObject l = v.toObject();
        if (!known.contains(l.value(QStringLiteral("maca")).toString()) ||
            !known.contains(l.value(QStringLiteral("macb")).toString()))
            Fail("a connector line to a device that is not registered");
    }
    for (const char *list : {"rings", "couplingLines", "lines"})
        for (const QJsonValue &v : json.value(QLatin1String(list)).toArray())
            for (const QJsonValue &m : v.toObject().value(QStringLiteral("members")).toArray())
                if (!known.contains(m.toString()))
                    Fail("an element with a member that is not registered");
    for (const QJsonValue &v : json.value(QStringLiteral("singlePoints")).toArray())
        if (!known.contains(v.toString()))
            Fail("a single point that is not registered");
}

rwfuzz::DeviceRig *g_first = nullptr;
rwfuzz::DeviceRig *g_second = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    g_first = new rwfuzz::DeviceRig(QStringLiteral("topology_1"));
    g_second = new rwfuzz::DeviceRig(QStringLiteral("topology_2"));
    if (!g_first->ready() || !g_second->ready())
        Fail("no shape library beside the binary");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<DeviceAnnouncement> devices = Devices(data, size);
    const QJsonObject first = Build(*g_first, devices);
    CheckDrawing(first, g_first->registry->deviceKeys());
    const QByteArray text = QJsonDocument(first).toJson(QJsonDocument::Compact);
    if (QJsonDocument(Build(*g_second, devices)).toJson(QJsonDocument::Compact) != text)
        Fail("the same devices build another drawing on another registry");
    if (QJsonDocument(Build(*g_first, devices)).toJson(QJsonDocument::Compact) != text)
        Fail("the same devices build another drawing the second time");
    return 0;
}
