/*
 * Tests the topology analysis that sorts devices into rings, lines, coupling lines and single
 * points, plus the queue that holds those elements. The Analysis fixture binds a TopologyArranger
 * to the rig's diagram and registry and acts as its test memo, which takes lines only while
 * testMode is set. analyse() adds the plant, then runs AnalyseTopology over the registry's device
 * keys, and st() exposes the resulting state. Tests check membership as device numbers and the
 * order in which devices were taken.
 */
#include "topology/topology_arrange.h"

#include "support/topology_rig.h"

#include <gtest/gtest.h>

using namespace rw;
using rwtest::PlantBuilder;

namespace {

class Analysis : public ::testing::Test, public TestMemo
{
protected:
    // Binds the arranger before any test runs; the unbound arranger in NoDevicesOrNoDiagramFails
    // shows analysis fails without this.
    Analysis()
    {
        arranger.setDiagram(&rig.diagram, &rig.registry);
        arranger.setTestMemo(this);
    }
    // The arranger asks this before writing memo lines, so memo contents are only checked with
    // testMode on.
    bool memoActive() const override { return testMode; }
    void clearMemo() override { memo.clear(); }
    void memoLine(const QString &l) override { memo << l; }

    bool analyse()
    {
        rig.add(plant);
        return arranger.analysis().AnalyseTopology(rig.registry.deviceKeys());
    }
    QStringList devices() const { return rig.registry.deviceKeys(); }
    const TopologyState &st() const { return arranger.state(); }
    // An element's members as device numbers.
    static QList<int> nums(const TGpElem *e)
    {
        QList<int> out;
        for (const auto &m : e->members())
            out << m.first.mid(5).toInt(nullptr, 16);
        return out;
    }
    static QList<int> nums(const QStringList &keys)
    {
        QList<int> out;
        for (const QString &k : keys)
            out << k.mid(5).toInt(nullptr, 16);
        return out;
    }
    static QString K(int n) { return PlantBuilder::key(n); }

    rwtest::TopologyRig rig;
    PlantBuilder plant;
    TopologyArranger arranger{rig.catalog, &rig.messages};
    bool testMode = false;
    // Starts non-empty so tests can tell whether the arranger cleared or rewrote it.
    QStringList memo{"0", "测试用"};
};

} // namespace

TEST_F(Analysis, ARingOfThreeIsOneRingTakenFromTheLastDeviceInTreeOrder)
{
    // Devices are taken last to first, so device 2 starts the ring and the members run 2, 0, 1.
    plant.ring(3, 10);
    ASSERT_TRUE(analyse());
    ASSERT_EQ(st().rings.Count(), 1);
    const TGpElem *ring = st().rings.Get(0);
    EXPECT_EQ(nums(ring), QList<int>({2, 0, 1}));
    EXPECT_EQ(ring->StartKey, K(2));
    EXPECT_EQ(ring->RingId, "10");
    EXPECT_EQ(ring->Kind, ElementKind::Ring);
    EXPECT_EQ(ring->Description, "RingTP: 0Ring: " + K(2) + ",Rid: 10");
    // Position numbers: the k-th device reached gets 500 + k(k+3)/2 - 1.
    EXPECT_EQ(ring->members()[0].second, 500);
    EXPECT_EQ(ring->members()[1].second, 501);
    EXPECT_EQ(ring->members()[2].second, 504);
    EXPECT_TRUE(ring->Name.startsWith('{'));
    EXPECT_EQ(st().lines.Count(), 0);
    EXPECT_EQ(st().couplingLines.Count(), 0);
    EXPECT_TRUE(st().singlePoints.isEmpty());
    EXPECT_EQ(nums(st().analysed.keys()), QList<int>({1, 0, 2})); // members taken last to first
    EXPECT_EQ(st().layout.size(), 3u);
}

TEST_F(Analysis, AOneSidedNeighbourMakesALineOfTwo)
{
    // Each device names the other in its first slot only, so no ring can close and the pair
    // becomes one line started from b.
    const int a = plant.device();
    const int b = plant.device();
    plant.slot(a, 10, "0", b, "1", -1, "");
    plant.slot(b, 10, "0", a, "1", -1, "");
    ASSERT_TRUE(analyse());
    EXPECT_EQ(st().rings.Count(), 0);
    ASSERT_EQ(st().lines.Count(), 1);
    const TGpElem *line = st().lines.Get(0);
    EXPECT_EQ(nums(line), QList<int>({1, 0}));
    EXPECT_EQ(line->Kind, ElementKind::Line);
    EXPECT_EQ(line->Description, "LineTP: 0Line: " + K(1) + ", LiD: 10");
}

TEST_F(Analysis, ALineIsOrderedEndToEndWhicheverDeviceStarts)
{
    // Devices 0 to 3 form a chain and device 4 has no slots. The line is listed end to end from 0
    // though its start key is device 3, and device 4 is a single point.
    plant.line(4, 10);
    plant.device();
    ASSERT_TRUE(analyse());
    ASSERT_EQ(st().lines.Count(), 1);
    EXPECT_EQ(nums(st().lines.Get(0)), QList<int>({0, 1, 2, 3}));
    EXPECT_EQ(st().lines.Get(0)->StartKey, K(3));
    EXPECT_EQ(nums(st().singlePoints), QList<int>({4}));

    // Started in the middle, the walk goes both ways.
    TGPQueue q;
    // AnalyseFrom accepts a key padded with blanks and walks both ways from device 1. The ends get
    // positions 499 and 504.
    EXPECT_EQ(arranger.analysis().AnalyseFrom(q, " " + K(1) + " ", ElementKind::Line, false),
              RingAnalysis::WalkResult::Done);
    ASSERT_EQ(q.Count(), 1);
    EXPECT_EQ(nums(q.Get(0)), QList<int>({0, 1, 2, 3}));
    EXPECT_EQ(q.Get(0)->members()[0].second, 499);
    EXPECT_EQ(q.Get(0)->members()[3].second, 504);
}

TEST_F(Analysis, CouplingSlotsFacingEachOtherMakeACouplingLineAndTheRingsStay)
{
    // Coupling slots with ring id 100 join a[0] and b[0]. The coupling line lists b[0] first, and
    // both rings are still found, so all six devices are analysed.
    const QList<int> a = plant.ring(3, 10);
    const QList<int> b = plant.ring(3, 20);
    plant.couple(a[0], b[0], 100);
    ASSERT_TRUE(analyse());
    ASSERT_EQ(st().couplingLines.Count(), 1);
    const TGpElem *c = st().couplingLines.Get(0);
    EXPECT_EQ(nums(c), QList<int>({b[0], a[0]}));
    EXPECT_EQ(c->RingId, "100");
    EXPECT_EQ(c->Description, "LineTP: -1Line: " + K(b[0]) + ", LiD: 100");
    ASSERT_EQ(st().rings.Count(), 2);
    EXPECT_EQ(nums(st().rings.Get(0)), QList<int>({5, 3, 4}));
    EXPECT_EQ(nums(st().rings.Get(1)), QList<int>({2, 0, 1}));
    EXPECT_EQ(st().lines.Count(), 0);
    EXPECT_EQ(st().analysed.count(), 6);
}

TEST_F(Analysis, OnlyTheFirstFourSlotsAreAnalysed)
{
    // The hub fills slots 1 to 4 with empty slots, so its ring with r0 and r1 lies in slot 5.
    const int hub = plant.device();
    for (int s = 1; s <= 4; ++s)
        plant.slot(hub, s, "0", -1, "", -1, "");
    const QList<int> r = plant.devices(2);
    plant.ringOf({hub, r[0], r[1]}, 5); // slot 5 of the hub
    ASSERT_TRUE(analyse());
    // The hub's fifth slot is invisible here: no ring, r0 and r1 form a line
    // and the hub stands alone.
    EXPECT_EQ(st().rings.Count(), 0);
    ASSERT_EQ(st().lines.Count(), 1);
    EXPECT_EQ(nums(st().lines.Get(0)), QList<int>({r[0], r[1]}));
    EXPECT_EQ(nums(st().singlePoints), QList<int>({hub}));
}

TEST_F(Analysis, ARingOfFiveHundredCloses)
{
    // A ring of exactly 500 devices still closes and shows no message.
    plant.ring(500, 10);
    ASSERT_TRUE(analyse());
    ASSERT_EQ(st().rings.Count(), 1);
    EXPECT_EQ(st().rings.Get(0)->count(), 500);
    EXPECT_TRUE(rig.messages.shown.empty());
}

TEST_F(Analysis, ARingLongerThanTheLimitIsNoRing)
{
    // 501 devices is one past the limit, so no ring closes.
    plant.ring(501, 10);
    ASSERT_TRUE(analyse());
    EXPECT_EQ(st().rings.Count(), 0);
    // Every start device's ring walk gives up, and so does the line pass's
    // walk from the last device before it takes the whole loop as one line:
    // one box for the run says how many walks stopped.
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown.front().kind, "plain");
    EXPECT_EQ(rig.messages.shown.front().text,
              "Sorry, the most supports for 500 devices. (502 walks stopped at the limit)");
    ASSERT_EQ(st().lines.Count(), 1);
    EXPECT_EQ(st().lines.Get(0)->count(), 501);
}

TEST_F(Analysis, AWalkCirclingALoopAwayFromItsStartGivesUpAtTheLimit)
{
    // a-b-c form a loop; s (last in tree order, so taken first) leads into
    // it but the loop never returns to s.
    const int a = plant.device();
    const int b = plant.device();
    const int c = plant.device();
    const int s = plant.device();
    plant.slot(a, 10, "0", s, "1", b, "1");
    plant.slot(b, 10, "0", a, "2", c, "1");
    plant.slot(c, 10, "0", b, "2", a, "3");
    plant.slot(a, 10, "0", c, "2", b, "1");
    plant.slot(s, 10, "0", a, "1", c, "2");
    ASSERT_TRUE(analyse());
    ASSERT_EQ(rig.messages.texts(), QStringList({"Sorry, the most supports for 500 devices."}));
    // c and b cannot close a ring through s (s is no neighbour of c); a
    // finds the loop through its second slot.
    ASSERT_EQ(st().rings.Count(), 1);
    EXPECT_EQ(nums(st().rings.Get(0)), QList<int>({a, c, b}));

    // Starting with s as the only member, the walk from s into a adds 500 devices before failing,
    // reaching 501, and shows no message itself.
    std::vector<std::pair<QString, int>> members{{K(s), 500}};
    rig.messages.shown.clear();
    EXPECT_EQ(arranger.analysis().WalkLinks(K(s), K(a), "10", false, ElementKind::Ring, members, 1),
              RingAnalysis::WalkResult::Failed);
    EXPECT_EQ(members.size(), 501u);
    EXPECT_TRUE(rig.messages.shown.empty()); // a run says it once, when it ends
}

TEST_F(Analysis, IsolatedDevicesAreSinglePointsInReverseTreeOrder)
{
    // Three devices without slots plus one with an empty slot; all four are single points, listed
    // from the last device back.
    plant.devices(3);
    plant.slot(plant.device(), 10, "0", -1, "", -1, ""); // slots but no neighbour
    ASSERT_TRUE(analyse());
    EXPECT_EQ(nums(st().singlePoints), QList<int>({3, 2, 1, 0}));
    EXPECT_EQ(nums(st().analysed.keys()), QList<int>({3, 2, 1, 0}));
    EXPECT_EQ(st().rings.Count() + st().lines.Count() + st().couplingLines.Count(), 0);
}

TEST_F(Analysis, KeysWithoutShapesAreLeftOut)
{
    // A key with no shape is dropped by DevicesOnDiagram and does not make ArrangeTopology fail.
    plant.ring(3, 10);
    rig.add(plant);
    const QStringList withGhost = devices() + QStringList{QStringLiteral("MAC0A0B0C0D0E0F")};
    EXPECT_EQ(TopologyArranger::DevicesOnDiagram(withGhost, rig.diagram), QStringList({K(0), K(1), K(2)}));
    EXPECT_TRUE(arranger.ArrangeTopology(withGhost));
}

TEST_F(Analysis, NoDevicesOrNoDiagramFails)
{
    // An empty key list fails analysis. Arranging with no devices in the registry also fails and
    // leaves the error text as both the memo and the dump.
    EXPECT_FALSE(arranger.analysis().AnalyseTopology({}));
    EXPECT_FALSE(arranger.ArrangeTopology(devices()));
    EXPECT_EQ(memo, QStringList({"Processing topology error."}));
    EXPECT_EQ(arranger.DumpText(), "Processing topology error.");

    // An arranger never given a diagram fails even with a key to analyse.
    TopologyArranger unbound(rig.catalog, &rig.messages);
    EXPECT_FALSE(unbound.analysis().AnalyseTopology({K(0)}));
}

TEST_F(Analysis, TestModeWritesTheElementsAndSinglePointsToTheMemo)
{
    // In test mode the memo gets one header per element, with coupling lines, then rings, then
    // single points. Each header is followed by its members' keys, and the dump returns the same
    // lines.
    const QList<int> a = plant.ring(3, 10);
    const QList<int> b = plant.ring(3, 20);
    plant.couple(a[0], b[0], 100);
    plant.device();
    rig.add(plant);
    testMode = true;
    ASSERT_TRUE(arranger.ArrangeTopology(devices()));
    const QStringList expected{"LineTP: -1Line: " + K(3) + ", LiD: 100 , RingCount: 2",
                               "MAC: " + K(3),
                               "MAC: " + K(0),
                               "RingTP: 0Ring: " + K(5) + ",Rid: 20 , RingCount: 3",
                               "MAC: " + K(5),
                               "MAC: " + K(3),
                               "MAC: " + K(4),
                               "RingTP: 0Ring: " + K(2) + ",Rid: 10 , RingCount: 3",
                               "MAC: " + K(2),
                               "MAC: " + K(0),
                               "MAC: " + K(1),
                               "SinglePoint,  , Count: 1",
                               "MAC: " + K(6)};
    EXPECT_EQ(memo, expected);
    EXPECT_EQ(arranger.DumpLines(), expected);

    // Outside test mode the memo is only cleared; the dump stays available.
    testMode = false;
    memo = QStringList{"0", "测试用"};
    ASSERT_TRUE(arranger.ArrangeTopology(devices()));
    EXPECT_TRUE(memo.isEmpty());
    EXPECT_EQ(arranger.DumpLines().size(), expected.size());
}

TEST(GpQueue, AddReplacesTheSameNameAndLookupsIgnoreCase)
{
    TGPQueue q;
    // Builds an element with only a name and a start key, enough for the queue's name lookups.
    auto make = [](const QString &name, const QString &start) {
        auto e = std::make_unique<TGpElem>();
        e->Name = name;
        e->StartKey = start;
        return e;
    };
    // Adding a name already present, ignoring case, drops the old element and appends the new one
    // at the end. Name lookups ignore case, and an index outside the queue returns null.
    q.Add(make("{ABC}", "1"));
    q.Add(make("{DEF}", "2"));
    q.Add(make("{abc}", "3"));
    ASSERT_EQ(q.Count(), 2);
    EXPECT_EQ(q.Get(0)->StartKey, "2");
    EXPECT_EQ(q.Get(1)->StartKey, "3");
    EXPECT_EQ(q.IndexOf("{Def}"), 0);
    EXPECT_EQ(q.Find("{nope}"), nullptr);
    EXPECT_EQ(q.Get(2), nullptr);
    EXPECT_EQ(q.Get(-1), nullptr);
    q.Remove("{DEF}");
    EXPECT_EQ(q.Count(), 1);
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
}
