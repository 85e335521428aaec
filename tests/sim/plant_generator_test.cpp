#include "sim/plant_generator.h"

#include <QHash>
#include <QSet>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace rw::sim;

namespace {

// The topology a plant describes, found by following its neighbour data
// (independently of the generator): for each (ring id, ring type) the
// connected groups of devices, and whether each group is a closed cycle.
struct Group
{
    int size = 0;
    bool cycle = false; // every member has two links in the group
    bool path = false;  // two ends with one link, the rest with two
};

struct Shape
{
    std::multiset<int> rings; // sizes of closed rings (type 0)
    std::multiset<int> lines; // sizes of open lines (type 0)
    int couplingLines = 0;    // type 1 links
    int serialServers = 0;
    int unconnected = 0;                // switches without any neighbour
    std::set<QByteArray> sharedDevices; // in two rings of type 0
};

Shape Analyse(const Plant &p)
{
    QHash<QByteArray, int> index;
    for (int i = 0; i < int(p.devices.size()); ++i)
        index.insert(p.devices[i].mac, i);

    // Edges per (ring id, type), as device index pairs, each link counted once.
    std::map<std::pair<int, int>, std::set<std::pair<int, int>>> edges;
    Shape shape;
    for (int i = 0; i < int(p.devices.size()); ++i) {
        const SimDevice &d = p.devices[i];
        if (d.type == kSerialServerType)
            ++shape.serialServers;
        bool any = false;
        int typeZeroSlots = 0;
        for (const RingSlot &r : d.rings) {
            typeZeroSlots += r.type == 0;
            for (const PortEnd *e : {&r.first, &r.second}) {
                if (!e->connected())
                    continue;
                any = true;
                const int j = index.value(e->neighbour, -1);
                EXPECT_GE(j, 0);
                edges[{r.id, r.type}].insert({std::min(i, j), std::max(i, j)});
            }
        }
        if (typeZeroSlots > 1)
            shape.sharedDevices.insert(d.mac);
        if (!any && d.type == kSwitchType)
            ++shape.unconnected;
    }
    for (const auto &[key, set] : edges) {
        if (key.second == 1) {
            shape.couplingLines += int(set.size());
            continue;
        }
        // Connected groups of this ring id.
        std::map<int, std::set<int>> adj;
        for (const auto &[a, b] : set) {
            adj[a].insert(b);
            adj[b].insert(a);
        }
        std::set<int> seen;
        for (const auto &[start, _] : adj) {
            if (seen.count(start))
                continue;
            std::vector<int> stack{start};
            Group g;
            int ends = 0;
            int twos = 0;
            seen.insert(start);
            while (!stack.empty()) {
                const int v = stack.back();
                stack.pop_back();
                ++g.size;
                ends += adj[v].size() == 1;
                twos += adj[v].size() == 2;
                for (int w : adj[v])
                    if (seen.insert(w).second)
                        stack.push_back(w);
            }
            if (twos == g.size)
                shape.rings.insert(g.size);
            else if (ends == 2 && twos == g.size - 2)
                shape.lines.insert(g.size);
            else
                ADD_FAILURE() << "ring id " << key.first << " is neither a ring nor a line";
        }
    }
    return shape;
}

void ExpectSound(const Plant &p)
{
    EXPECT_TRUE(CheckPlantLinks(p).isEmpty()) << CheckPlantLinks(p).mid(0, 5).join('\n').toStdString();
    QSet<QByteArray> macs;
    QSet<quint32> ips;
    for (const SimDevice &d : p.devices) {
        macs.insert(d.mac);
        ips.insert(d.ip);
    }
    EXPECT_EQ(macs.size(), qsizetype(p.devices.size())) << "MACs repeat";
    EXPECT_EQ(ips.size(), qsizetype(p.devices.size())) << "addresses repeat";
    // What the generator writes, the plant reader takes back unchanged (this
    // also checks every name and location fits its 21 bytes).
    EXPECT_EQ(ParsePlant(PlantToJson(p)), p);
}

} // namespace

TEST(PlantGenerator, EachPartHasTheShapeItNames)
{
    struct Case
    {
        const char *recipe;
        int devices;
        std::multiset<int> rings;
        std::multiset<int> lines;
        int couplingLines;
        int shared;
        int serial;
        int unconnected;
    };
    const Case cases[] = {
        {"ring:5", 5, {5}, {}, 0, 0, 0, 0},
        {"coupled:6:5", 11, {5, 6}, {}, 2, 0, 0, 0},
        {"shared:4:5", 8, {4, 5}, {}, 0, 1, 0, 0},
        {"line:4", 4, {}, {4}, 0, 0, 0, 0},
        {"stray:3", 3, {}, {}, 0, 0, 0, 3},
        {"serial:2", 2, {}, {}, 0, 0, 2, 0},
        {"ring:3+line:2+serial:1", 6, {3}, {2}, 0, 0, 1, 0},
        // Rings 1 and 2 coupled twice, ring 4 sharing a switch of ring 2, a
        // line, three serial servers, two strays (one with open ring ports).
        {"demo", 23, {4, 5, 6}, {4}, 2, 1, 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.recipe);
        const Plant p = GeneratePlant(QString::fromLatin1(c.recipe));
        ASSERT_EQ(int(p.devices.size()), c.devices);
        ExpectSound(p);
        const Shape s = Analyse(p);
        EXPECT_EQ(s.rings, c.rings);
        EXPECT_EQ(s.lines, c.lines);
        EXPECT_EQ(s.couplingLines, c.couplingLines);
        EXPECT_EQ(int(s.sharedDevices.size()), c.shared);
        EXPECT_EQ(s.serialServers, c.serial);
        EXPECT_EQ(s.unconnected, c.unconnected);
    }
}

TEST(PlantGenerator, CouplingLinesJoinTwoRingsThroughTheFirstPortOfACouplingSlot)
{
    const Plant p = GeneratePlant(QStringLiteral("coupled:4:3"));
    int couplingSlots = 0;
    for (const SimDevice &d : p.devices) {
        for (const RingSlot &r : d.rings) {
            if (r.type != 1)
                continue;
            ++couplingSlots;
            EXPECT_TRUE(r.first.connected());
            EXPECT_FALSE(r.second.connected());
            // The partner sits in the other ring.
            const int partner = IndexOfMac(p, r.first.neighbour);
            ASSERT_GE(partner, 0);
            EXPECT_NE(d.rings.front().id, p.devices[partner].rings.front().id);
        }
    }
    EXPECT_EQ(couplingSlots, 4);
}

TEST(PlantGenerator, BigPlantsAreCoupledRingsOfTenToTwenty)
{
    const Plant p = GeneratePlant(QStringLiteral("big:2000"));
    ASSERT_EQ(p.devices.size(), 2000u);
    ExpectSound(p);
    const Shape s = Analyse(p);
    for (int size : s.rings) {
        EXPECT_GE(size, 10);
        EXPECT_LE(size, 20);
    }
    // Rings come in coupled pairs, a serial server after each pair.
    const int pairs = s.serialServers;
    EXPECT_GE(int(s.rings.size()), 2 * pairs);
    EXPECT_LE(int(s.rings.size()), 2 * pairs + 1);
    EXPECT_EQ(s.couplingLines, 2 * pairs);
    EXPECT_GT(pairs, 40);

    EXPECT_EQ(GeneratePlant(QStringLiteral("big:2000")), p) << "same seed, same plant";
    EXPECT_NE(GeneratePlant(QStringLiteral("big:2000"), 2), p);
    for (int n : {1, 2, 9, 10, 20, 21, 50})
        EXPECT_EQ(GeneratePlant(QStringLiteral("big:%1").arg(n)).devices.size(), size_t(n)) << n;
}

TEST(PlantGenerator, RefusesSpecsItDoesNotKnow)
{
    for (const char *recipe : {"", "ring", "ring:2", "ring:x", "ring:3:4", "coupled:5", "shared:3", "line:1",
                             "stray:0", "big:0", "moon:3", "ring:3+", "big:100001"})
        EXPECT_THROW(GeneratePlant(QString::fromLatin1(recipe)), PlantError) << recipe;
}
