/*
 * Tests how the topology arranger and its layout helper place devices on the diagram.
 * `PlantBuilder` describes rings, lines and single devices. The fixture adds them to a rig and
 * runs `ArrangeTopology` over every device key. Tests then compare positions on a grid with
 * columns 90 apart and rows 60 apart. The left column starts at x 55 and the right at 505. Other
 * tests call `PlaceElement`, `ReverseFrom`, `CommonMembers` and `GrowCanvas` directly on a bare
 * `TopologyState`, so each rule can be checked apart from the full analysis.
 */
#include "topology/topology_arrange.h"

#include "support/topology_rig.h"

#include <gtest/gtest.h>

using namespace rw;
using rwtest::PlantBuilder;

namespace {

class Layout : public ::testing::Test
{
protected:
    // The arranger is bound to the rig's diagram and registry once, before any test adds devices.
    Layout() { arranger.setDiagram(&rig.diagram, &rig.registry); }
    void arrange()
    {
        rig.add(plant);
        // `ASSERT_TRUE` inside this helper stops only the helper, so tests that continue after a
        // failed arrange report their own mismatches.
        ASSERT_TRUE(arranger.ArrangeTopology(rig.registry.deviceKeys()));
    }
    QPointF at(int n) const { return rig.device(n)->position(); }
    // Positions of devices, in the order given.
    QList<QPointF> at(const QList<int> &devs) const
    {
        QList<QPointF> out;
        for (int d : devs)
            out << at(d);
        return out;
    }
    static std::unique_ptr<TGpElem> element(const QStringList &members)
    {
        // Members get positions 0, 1, 2 and so on, in list order.
        auto e = std::make_unique<TGpElem>();
        int pos = 0;
        for (const QString &m : members)
            e->addMember(m, pos++);
        return e;
    }

    rwtest::TopologyRig rig;
    PlantBuilder plant;
    TopologyArranger arranger{rig.catalog, &rig.messages};
};

} // namespace

TEST_F(Layout, ARingOfThreeHangsBelowTheFirstOrigin)
{
    plant.ring(3, 10); // analysed from device 2: members 2, 0, 1
    arrange();
    // The ring begins at the top right of the left column (235, 100), steps down a row, then
    // returns to the top one column left.
    EXPECT_EQ(at({2, 0, 1}), QList<QPointF>({{235, 100}, {235, 160}, {145, 100}}));
    const LayoutEntry &e = arranger.state().layout.front(); // device 1 was analysed first
    EXPECT_EQ(e.key, PlantBuilder::key(1));
    EXPECT_FLOAT_EQ(e.X, 145);
    EXPECT_FLOAT_EQ(e.Y, 100);
}

TEST_F(Layout, ARingOfFourIsASquare)
{
    plant.ring(4, 10);
    arrange();
    EXPECT_EQ(at({3, 0, 1, 2}), QList<QPointF>({{235, 100}, {235, 160}, {145, 160}, {145, 100}}));
}

TEST_F(Layout, TwoRingsCoupledTwiceSitSideBySideFromTheirCouplingMembers)
{
    const QList<int> a = plant.ring(4, 10);
    const QList<int> b = plant.ring(4, 20);
    plant.couple(a[1], b[1], 100);
    plant.couple(a[2], b[2], 100);
    arrange();
    // Ring b is found first (its last device leads the tree walk) and goes
    // left, starting at b1; ring a goes right starting at a1.
    EXPECT_EQ(at({b[1], b[2], b[3], b[0]}), QList<QPointF>({{235, 100}, {235, 160}, {145, 160}, {145, 100}}));
    // The second ring is mirrored in the right column, starting at 505 and stepping right by 90.
    EXPECT_EQ(at({a[1], a[2], a[3], a[0]}), QList<QPointF>({{505, 100}, {505, 160}, {595, 160}, {595, 100}}));
    // Each coupling line runs straight across.
    for (int i : {1, 2})
        EXPECT_EQ(at(a[i]).y(), at(b[i]).y());
    // The coupling line's shape is among the placed names.
    EXPECT_TRUE(arranger.layout().placed().contains(arranger.state().couplingLines.Get(0)->Name));
}

TEST_F(Layout, RingsCoupledOnceSitSideBySideToo)
{
    const QList<int> a = plant.ring(3, 10);
    const QList<int> b = plant.ring(3, 20);
    plant.couple(a[1], b[1], 100);
    arrange();
    // Rings in queue order: b (from b2: b2, b0, b1), then a (a2, a0, a1).
    // The coupling line (b1, a1) starts both rings at its members.
    EXPECT_EQ(at({b[1], b[2], b[0]}), QList<QPointF>({{235, 100}, {235, 160}, {145, 100}}));
    EXPECT_EQ(at({a[1], a[2], a[0]}), QList<QPointF>({{505, 100}, {505, 160}, {595, 100}}));
}

TEST_F(Layout, ARingSharingOneDeviceWithALaterRingTakesItToItsRight)
{
    const QList<int> first = plant.ring(3, 10); // devices 0, 1, 2
    const QList<int> more = plant.devices(3);   // 3, 4, 5
    plant.ringOf({first[2], more[0], more[1], more[2]}, 20);
    arrange();
    // Queue: ring 20 (from device 5: 5, 2, 3, 4), then ring 10 (1, 2, 0).
    // Ring 20 starts at the shared device 2 on the left, ring 10 goes right
    // from the shared device, which keeps its place.
    EXPECT_EQ(at({2, 3, 4, 5}), QList<QPointF>({{235, 100}, {235, 160}, {145, 160}, {145, 100}}));
    // Device 2 stays at (235, 100) from ring 20, and only the two devices new to ring 10 are
    // placed.
    EXPECT_EQ(at({0, 1}), QList<QPointF>({{505, 160}, {595, 100}}));
}

TEST_F(Layout, ALineOfTwoLiesOnOneRow)
{
    plant.line(2, 10);
    arrange();
    EXPECT_EQ(at({0, 1}), QList<QPointF>({{55, 50}, {145, 50}}));
}

TEST_F(Layout, RingsAndLinesAlternateBetweenTheColumns)
{
    plant.ring(3, 10); // 0..2
    plant.ring(4, 20); // 3..6
    plant.line(2, 30); // 7, 8
    plant.line(2, 40); // 9, 10
    plant.line(2, 50); // 11, 12
    arrange();
    // Rings in queue order: ring 20 (from 6) left, ring 10 (from 2) right.
    EXPECT_EQ(at({6, 3, 4, 5}), QList<QPointF>({{235, 100}, {235, 160}, {145, 160}, {145, 100}}));
    EXPECT_EQ(at({2, 0, 1}), QList<QPointF>({{505, 100}, {505, 160}, {595, 100}}));
    // Lines start below the rings (cursor 220), left, right, then left a
    // row further down.
    EXPECT_EQ(at({11, 12}), QList<QPointF>({{55, 220}, {145, 220}}));
    EXPECT_EQ(at({9, 10}), QList<QPointF>({{505, 220}, {595, 220}}));
    // Each line takes one row. The third line wraps to the left column a row lower: 220 + 60 =
    // 280.
    EXPECT_EQ(at({7, 8}), QList<QPointF>({{55, 280}, {145, 280}}));
}

TEST_F(Layout, TwentySinglePointsFillRowsOfEight)
{
    plant.devices(20);
    arrange();
    const QStringList &singles = arranger.state().singlePoints;
    ASSERT_EQ(singles.size(), 20);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const QPointF p = rig.diagram.findShape(singles.at(i))->position();
        // Example for device 19: column 19 % 8 = 3 and row 19 / 8 = 2 give (55 + 270, 50 + 120),
        // which the next check also states.
        EXPECT_EQ(p, QPointF(55 + 90 * (i % 8), 50 + 60 * (i / 8)));
    }
    EXPECT_EQ(rig.diagram.findShape(singles.at(19))->position(), QPointF(325, 170));
}

TEST_F(Layout, PlaceElementDrawsLoopsDownAlongAndUp)
{
    struct Case
    {
        int count;
        int side;
        QList<QPointF> expected;
    };
    // Loops go down the first column until half the members, rounded up, are placed. They then run
    // across the bottom row and climb the last column back to the top row. Side 2 grows to the
    // right from 505 instead of to the left.
    const Case cases[] = {
        {5, 1, {{235, 100}, {235, 160}, {235, 220}, {145, 220}, {145, 100}}},
        {6, 1, {{235, 100}, {235, 160}, {235, 220}, {145, 220}, {55, 220}, {55, 100}}},
        {7, 1, {{235, 100}, {235, 160}, {235, 220}, {235, 280}, {145, 280}, {55, 280}, {55, 100}}},
        {8, 1, {{235, 100}, {235, 160}, {235, 220}, {235, 280}, {145, 280}, {55, 280}, {55, 220}, {55, 100}}},
        {3, 2, {{505, 100}, {505, 160}, {595, 100}}},
        {5, 2, {{505, 100}, {505, 160}, {505, 220}, {595, 220}, {595, 100}}},
        {6, 2, {{505, 100}, {505, 160}, {505, 220}, {595, 220}, {685, 220}, {685, 100}}},
        {2, 2, {{505, 50}, {595, 50}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 on side %2").arg(c.count).arg(c.side).toStdString());
        TopologyState st;
        TopologyLayout layout(st);
        QStringList keys;
        for (int i = 0; i < c.count; ++i) {
            keys << PlantBuilder::key(i);
            st.analysed.append(keys.last());
        }
        // One empty entry per analysed key, which `PlaceElement` fills in by index.
        st.layout.assign(std::size_t(c.count), {});
        auto e = element(keys);
        float cursor = 50;
        // The cursor starts at 50, so loops begin at row 100 and a two-member line stays on row
        // 50.
        layout.PlaceElement(e.get(), 0, c.side, false, cursor, 50, c.side == 1 ? 55 : 505);
        QList<QPointF> got;
        for (const LayoutEntry &entry : st.layout)
            got << QPointF(entry.X, entry.Y);
        EXPECT_EQ(got, c.expected);
        // The cursor ends one row below the lowest member. For 5 members, 100 + 60 * 3 = 280,
        // which is 220 + 60. A line of two ends at 50 + 60 = 110.
        EXPECT_FLOAT_EQ(cursor, c.count == 2 ? 110 : 100 + 60 * (c.count / 2 + c.count % 2));
    }
}

TEST_F(Layout, PlaceElementRotatesKeepsPlacedDevicesAndIgnoresBadStarts)
{
    TopologyState st;
    TopologyLayout layout(st);
    for (int i = 0; i < 4; ++i)
        st.analysed.append(PlantBuilder::key(i));
    st.layout.assign(4, {});
    st.layout[1] = {PlantBuilder::key(1), 1, 1};
    auto e = element({PlantBuilder::key(0), PlantBuilder::key(1), PlantBuilder::key(2), "MAC0FFFFFFFFFFF"});
    float cursor = 0;
    // Start index 4 equals the member count and -1 is negative, so both calls place nothing and
    // leave the cursor at 0.
    layout.PlaceElement(e.get(), 4, 1, false, cursor, 50, 55);
    layout.PlaceElement(e.get(), -1, 1, false, cursor, 50, 55);
    EXPECT_FLOAT_EQ(cursor, 0);
    layout.PlaceElement(e.get(), 2, 1, false, cursor, 50, 55);
    // Rotated: 2, unknown, 0, 1. Device 1 kept its place.
    EXPECT_EQ(QPointF(st.layout[2].X, st.layout[2].Y), QPointF(235, 100));
    // The key that is not in `analysed` still uses the second slot, (235, 160), so device 0 is
    // placed third at (145, 160).
    EXPECT_EQ(QPointF(st.layout[0].X, st.layout[0].Y), QPointF(145, 160));
    EXPECT_EQ(QPointF(st.layout[1].X, st.layout[1].Y), QPointF(1, 1));
    // With the fourth argument true, device 1's existing entry is replaced with its loop position.
    layout.PlaceElement(e.get(), 2, 1, true, cursor, 50, 55);
    EXPECT_EQ(QPointF(st.layout[1].X, st.layout[1].Y), QPointF(145, 100));
}

TEST_F(Layout, ReverseFromAndCommonMembers)
{
    auto e = element({"a", "b", "c", "d", "e"});
    TopologyLayout::ReverseFrom(e.get(), 1);
    // The order is reversed and then starts at the member that was at index 1: b, a, e, d, c.
    EXPECT_EQ(e->memberKeys(), QStringList({"b", "a", "e", "d", "c"}));
    TopologyLayout::ReverseFrom(e.get(), 5); // out of range: unchanged
    EXPECT_EQ(e->memberKeys(), QStringList({"b", "a", "e", "d", "c"}));

    QList<int> result{-1};
    EXPECT_TRUE(TopologyLayout::CommonMembers(*element({"X", "C", "A"}), *e, result));
    // Indices are positions in the second element, listed in the first element's order. "C" is at
    // 4 and "A" at 1, so matching ignores case. The old -1 is cleared.
    EXPECT_EQ(result, QList<int>({4, 1}));
    EXPECT_FALSE(TopologyLayout::CommonMembers(*element({"x"}), *e, result));
    EXPECT_TRUE(result.isEmpty());
}

TEST_F(Layout, TheCanvasGrowsOnlyPastTwoThousandAndItsHeight)
{
    TopologyState st;
    TopologyLayout layout(st);
    layout.setDiagram(&rig.diagram);
    rig.diagram.setHeight(1000);
    layout.GrowCanvas(1900);
    EXPECT_EQ(rig.diagram.height(), 1000);
    layout.GrowCanvas(2500);
    // 2500 is past both 2000 and the height 1000, so the height becomes 2500 + 600 = 3100. A later
    // 3000 is below 3100 and changes nothing.
    EXPECT_EQ(rig.diagram.height(), 3100);
    layout.GrowCanvas(3000);
    EXPECT_EQ(rig.diagram.height(), 3100);
}

TEST_F(Layout, ManySinglePointsGrowTheCanvasAndApplyKeepsTheZoom)
{
    plant.devices(400); // 50 rows: the last at 50 + 60 * 49 = 2990
    rig.add(plant);
    rig.diagram.setZoom(1.5);
    rig.diagram.setWidth(300);
    ASSERT_TRUE(arranger.ArrangeTopology(rig.registry.deviceKeys()));
    // The last row at 2990 plus the 600 margin gives 3590.
    EXPECT_EQ(rig.diagram.height(), 3590);
    // The width grows from 300 to the rightmost column, 55 + 90 * 7 = 685, plus 80.
    EXPECT_EQ(rig.diagram.width(), 685 + 80);
    EXPECT_DOUBLE_EQ(rig.diagram.zoom(), 1.5);
    EXPECT_EQ(rig.diagram.findShape(arranger.state().singlePoints.last())->position(), QPointF(685, 2990));
}

TEST_F(Layout, AFailedAnalysisLeavesTheShapesWhereTheyWere)
{
    rig.add(plant);
    // With no devices the analysis fails and arranging returns false.
    EXPECT_FALSE(arranger.ArrangeTopology(rig.registry.deviceKeys()));
    plant.devices(2);
    rig.add(plant);
    TopologyArranger unbound(rig.catalog, &rig.messages);
    EXPECT_FALSE(unbound.ArrangeTopology(rig.registry.deviceKeys())); // no diagram bound or given
    // Device 0 stays at (40, 60), so neither failed call moved a shape.
    EXPECT_EQ(at(0), QPointF(40, 60));
}
