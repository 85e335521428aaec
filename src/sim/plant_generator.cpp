/*
 * Builds synthetic plants from a recipe of parts joined by '+', such as "ring:8+serial:2".
 * GeneratePlant checks each part and calls one PlantBuilder method for it. That method appends
 * devices, whose MAC and IP are derived from their running device number, and wires their ring
 * slots. Each device hands out ports from its own counter, and chain() and couple() write both
 * ends of every link, so the port numbers, far ports and neighbours agree. The seed drives the
 * random generator that only big() draws from.
 */
#include "sim/plant_generator.h"

#include <random>

namespace rw::sim {

namespace {

// addSwitch picks among these three switch models, and portCount() derives the port layout from
// the model text.
constexpr char kTenPortModel[] = "RW-S1010";
constexpr char kEightPortModel[] = "RW-8GE";    // carries the eight-port marker "-8"
constexpr char kTwentyEightModel[] = "RW-28GX"; // carries the 28-port marker "-28"
constexpr char kSerialModel[] = "RW-N2002";
// Addresses run from 192.168.1.1 at 200 a third octet up to 192.168.250.200,
// then on in 192.169.1.1 and beyond.
constexpr int kMaxGenerated = 100000;

// m_plant.devices and m_nextPort are parallel: entry i of m_nextPort is the next free port of
// device i.
class PlantBuilder
{
public:
    explicit PlantBuilder(quint32 seed) : m_rng(seed) {}

    // Moves the plant out and leaves the builder empty, so it is called once, at the end.
    Plant take() { return std::move(m_plant); }
    int count() const { return int(m_plant.devices.size()); }
    // Ring ids are one byte: big plants reuse them. Walks follow neighbours,
    // so two rings far apart with the same id stay two rings.
    quint8 newRingId()
    {
        // Ids cycle from 1 to 255 and never hand out 0.
        const int id = m_nextRingId;
        m_nextRingId = id == 255 ? 1 : id + 1;
        return quint8(id);
    }
    // Both bounds are inclusive.
    int random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }

    int addDevice(quint8 type, const QString &name, const char *model)
    {
        // n is the 1-based device number. The cap of 100000 fits in the three MAC bytes below.
        const int n = count() + 1;
        if (n > kMaxGenerated)
            throw PlantError(QStringLiteral("a generated plant holds at most %1 devices").arg(kMaxGenerated));
        SimDevice d;
        d.mac = QByteArray::fromHex("025257000000");
        d.mac[3] = char(n >> 16);
        d.mac[4] = char(n >> 8);
        d.mac[5] = char(n & 0xFF);
        d.type = type;
        d.tab = type == kSerialServerType ? 0x13 : 0x10;
        const int block = (n - 1) / 200; // 200 devices a third octet, 250 third octets a second
        d.ip = (192u << 24) | quint32((168 + block / 250) << 16) | quint32((1 + block % 250) << 8) |
               quint32(1 + (n - 1) % 200);
        d.mask = 0xFFFF0000;
        d.gateway = (192u << 24) | (168u << 16) | 254;
        d.name = name;
        d.location = QStringLiteral("Cabinet %1").arg(n);
        d.model = QString::fromLatin1(model);
        d.version = QStringLiteral("V2.1.%1").arg(n % 10);
        m_plant.devices.push_back(d);
        m_nextPort.push_back(1);
        // Returns the index of the new device, which is n − 1.
        return n - 1;
    }

    int addSwitch(const QString &name)
    {
        // A few switches of the other families, so every port layout occurs.
        const int n = count() + 1;
        // n is the number the new switch will get. 13 is tested before 7, so switch 91 gets the
        // 28-port model.
        const char *model = n % 13 == 0 ? kTwentyEightModel : n % 7 == 0 ? kEightPortModel : kTenPortModel;
        return addDevice(kSwitchType, name, model);
    }

    SimDevice &device(int index) { return m_plant.devices[index]; }

    quint8 takePort(int index)
    {
        // Ports are handed out as 1, 2, 3, … and the counter advances even when it throws. An
        // eight-port switch fails on its ninth port, for example.
        const int port = m_nextPort[index]++;
        if (port > device(index).portCount())
            throw PlantError(QStringLiteral("%1 has no free port left").arg(device(index).key()));
        return quint8(port);
    }

    std::vector<int> addSwitches(int n, const QString &prefix)
    {
        std::vector<int> out;
        for (int i = 0; i < n; ++i)
            out.push_back(addSwitch(QStringLiteral("%1-%2").arg(prefix).arg(i + 1, 2, 10, QLatin1Char('0'))));
        return out;
    }

    // Members in ring order; each gets a slot whose first port faces the
    // member before it and whose second port faces the one after it.
    // closed = false makes a line: the ends face nothing.
    void chain(const std::vector<int> &members, quint8 ringId, bool closed)
    {
        const int n = int(members.size());
        // Both ports of every member are taken before any slot is built, so each slot already
        // knows its neighbours' port numbers. The two ends of a line still take a port each,
        // although it faces nothing.
        std::vector<std::pair<quint8, quint8>> ports;
        for (int m : members)
            ports.push_back({takePort(m), takePort(m)});
        for (int i = 0; i < n; ++i) {
            RingSlot slot;
            slot.id = ringId;
            slot.type = 0;
            slot.first.port = ports[i].first;
            slot.second.port = ports[i].second;
            if (closed || i > 0) {
                const int prev = (i + n - 1) % n;
                // A member's first port faces its predecessor's second port, and its second port
                // faces its successor's first, so both sides of every link match.
                slot.first.farPort = ports[prev].second;
                slot.first.neighbour = device(members[prev]).mac;
            }
            if (closed || i < n - 1) {
                const int next = (i + 1) % n;
                slot.second.farPort = ports[next].first;
                slot.second.neighbour = device(members[next]).mac;
            }
            device(members[i]).rings.push_back(slot);
        }
    }

    // A coupling line: both devices face each other through the first port
    // of a coupling slot (ring type 1); the second port of the slot is free.
    void couple(int a, int b, quint8 ringId)
    {
        // Each side uses one new port. sb copies sa's id and type and only swaps the first end, so
        // both slots carry the same coupling ring id.
        const quint8 pa = takePort(a);
        const quint8 pb = takePort(b);
        RingSlot sa;
        sa.id = ringId;
        sa.type = 1;
        sa.first = PortEnd{pa, pb, device(b).mac};
        device(a).rings.push_back(sa);
        RingSlot sb = sa;
        sb.first = PortEnd{pb, pa, device(a).mac};
        device(b).rings.push_back(sb);
    }

    std::vector<int> ring(int n)
    {
        const quint8 id = newRingId();
        const std::vector<int> members = addSwitches(n, QStringLiteral("SW-R%1").arg(id));
        chain(members, id, true);
        return members;
    }

    void coupledRings(int n, int m)
    {
        // a[0] is coupled with b[0] and the middle with the middle: with 6 and 5 members, a[3] is
        // coupled with b[2]. Each of those four switches takes a third port.
        const std::vector<int> a = ring(n);
        const std::vector<int> b = ring(m);
        const quint8 coupling = newRingId();
        couple(a[0], b[0], coupling);
        couple(a[n / 2], b[m / 2], coupling);
    }

    void sharedRings(int n, int m)
    {
        // a[0] becomes the first member of the second ring too, taking two more ports and a second
        // slot, so only m − 1 new switches are added.
        const std::vector<int> a = ring(n);
        const quint8 id = newRingId();
        std::vector<int> b{a[0]};
        const std::vector<int> rest = addSwitches(m - 1, QStringLiteral("SW-R%1").arg(id));
        b.insert(b.end(), rest.begin(), rest.end());
        chain(b, id, true);
    }

    void line(int n)
    {
        const quint8 id = newRingId();
        chain(addSwitches(n, QStringLiteral("SW-L%1").arg(id)), id, false);
    }

    // These switches get neither rings nor ports.
    void strays(int n) { addSwitches(n, QStringLiteral("SW-X")); }

    void serialServers(int n)
    {
        for (int i = 0; i < n; ++i)
            addDevice(kSerialServerType, QStringLiteral("NS-%1").arg(count() + 1), kSerialModel);
    }

    void big(int n)
    {
        // Uses up exactly n devices, and every branch lowers remaining, so the loop ends.
        int remaining = n;
        while (remaining > 0) {
            if (remaining >= 21) {
                int s1 = random(10, 20);
                int s2 = random(10, 20);
                // Two rings plus one serial server that would overrun are shrunk to fit. With
                // remaining = 25, a draw of 15 and 12 gives 27, so both become 12. Since remaining
                // ≥ 21, each ring keeps at least 10 members.
                if (s1 + s2 + 1 > remaining) {
                    s1 = (remaining - 1) / 2;
                    s2 = remaining - 1 - s1;
                }
                coupledRings(s1, s2);
                serialServers(1);
                remaining -= s1 + s2 + 1;
            } else if (remaining >= 10) {
                ring(remaining);
                remaining = 0;
            } else if (remaining >= 3) {
                // From 3 to 9 devices left become a line of remaining − 1 switches plus one stray.
                line(remaining - 1);
                strays(1);
                remaining = 0;
            } else {
                serialServers(remaining);
                remaining = 0;
            }
        }
    }

    void demo()
    {
        // Indices are counted from start, so a demo can follow other recipe parts.
        const int start = count();
        // Rings 1 and 2, joined by two coupling lines (ring id 3).
        coupledRings(6, 5);
        // Ring 4 shares the fourth switch of ring 2.
        const int shared = start + 6 + 3;
        const quint8 id = newRingId();
        std::vector<int> c{shared};
        const std::vector<int> rest = addSwitches(3, QStringLiteral("SW-R%1").arg(id));
        c.insert(c.end(), rest.begin(), rest.end());
        chain(c, id, true);
        line(4);
        serialServers(3);
        strays(1);
        // A stray whose ring ports are not connected.
        const int lonely = addSwitch(QStringLiteral("SW-X-02"));
        // The slot has ports but neighbours of all zeros, so both of its ends count as
        // unconnected.
        RingSlot open;
        open.id = newRingId();
        open.first.port = takePort(lonely);
        open.second.port = takePort(lonely);
        device(lonely).rings.push_back(open);

        // Texts that exercise the name and location fields: GBK, empty
        // name (the console labels it by number), the full 21 bytes.
        device(start).location = QStringLiteral("一号车间");
        device(start + 1).location = QStringLiteral("二号车间 A-03");
        device(start + 2).name.clear();
        device(start + 4).name = QStringLiteral("Main-Gate-Switch-0005"); // 21 bytes
        device(start + 6).name = QStringLiteral("水泵房交换机");
        // start+11 to start+13 are ring 4 and start+14 to start+17 the line, so this changes the
        // line's second switch from the switch tab 0x10.
        device(start + 15).tab = 0x13;
    }

private:
    Plant m_plant;
    std::vector<int> m_nextPort;
    int m_nextRingId = 1;
    std::mt19937 m_rng;
};

int Number(const QString &text, const QString &part, int min)
{
    bool ok = false;
    // toInt rejects anything that is not a number. The upper bound only limits a single part,
    // while addDevice caps the plant's total.
    const int n = text.toInt(&ok);
    if (!ok || n < min || n > kMaxGenerated)
        throw PlantError(QStringLiteral("'%1': '%2' must be a number from %3 to %4")
                             .arg(part, text)
                             .arg(min)
                             .arg(kMaxGenerated));
    return n;
}

} // namespace

Plant GeneratePlant(const QString &recipe, quint32 seed)
{
    PlantBuilder b(seed);
    // An empty recipe, or a stray '+', yields an empty part, which ends in the unknown-part error.
    const QStringList pieces = recipe.split(u'+');
    for (const QString &raw : pieces) {
        const QString part = raw.trimmed();
        const QStringList f = part.split(u':');
        const QString kind = f.value(0);
        auto arg = [&](int i, int min) {
            if (f.size() <= i)
                throw PlantError(QStringLiteral("'%1' needs %2 number(s)").arg(part).arg(i));
            return Number(f.at(i), part, min);
        };
        // arity runs before arg, so every index that arg asks for exists. Minimums are 3 members
        // for rings, 2 for a line and 1 for everything else.
        auto arity = [&](int n) {
            if (f.size() != n + 1)
                throw PlantError(QStringLiteral("'%1': %2 takes %3 number(s)").arg(part, kind).arg(n));
        };
        if (kind == QLatin1String("ring")) {
            arity(1);
            b.ring(arg(1, 3));
        } else if (kind == QLatin1String("coupled")) {
            arity(2);
            b.coupledRings(arg(1, 3), arg(2, 3));
        } else if (kind == QLatin1String("shared")) {
            arity(2);
            b.sharedRings(arg(1, 3), arg(2, 3));
        } else if (kind == QLatin1String("line")) {
            arity(1);
            b.line(arg(1, 2));
        } else if (kind == QLatin1String("stray")) {
            arity(1);
            b.strays(arg(1, 1));
        } else if (kind == QLatin1String("serial")) {
            arity(1);
            b.serialServers(arg(1, 1));
        } else if (kind == QLatin1String("big")) {
            arity(1);
            b.big(arg(1, 1));
        } else if (kind == QLatin1String("demo")) {
            arity(0);
            b.demo();
        } else {
            throw PlantError(
                QStringLiteral("unknown plant part '%1' (ring, coupled, shared, line, stray, serial, "
                               "big, demo)")
                    .arg(part));
        }
    }
    // The first bad part throws, so no partly built plant is ever returned.
    Plant plant = b.take();
    plant.description = QStringLiteral("generated: %1").arg(recipe);
    return plant;
}

} // namespace rw::sim
