/*
 * Tests how link lines between device shapes are built from each device's ring-slot records. It
 * covers the neighbour-key check, the link key that is the same from either end, and
 * LinkBuilder::BuildLinkLines and AddLinkLine over small plants. The LinkLines fixture lets a test
 * fill its PlantBuilder, then build() hands the plant to a TopologyRig and draws the lines.
 * lineNames() reads the line names back in the rig's order, so expectations also pin the drawing
 * order.
 */
#include "topology/link_model.h"

#include "support/topology_rig.h"

#include <gtest/gtest.h>

using namespace rw;
using rwtest::PlantBuilder;

namespace {

class LinkLines : public ::testing::Test
{
protected:
    // The plant must be complete before this runs, because it is handed to the rig before the
    // builder reads the rig's diagram and registry.
    void build()
    {
        rig.add(plant);
        LinkBuilder links(rig.diagram, rig.registry);
        links.BuildLinkLines();
    }
    // Names come in the order the rig lists its lines, so comparing whole lists also checks the
    // order in which lines were drawn.
    QStringList lineNames() const
    {
        QStringList out;
        for (TMyLinkLine *l : rig.lines())
            out << l->name();
        return out;
    }
    // Shorthand for the key PlantBuilder gives device n, used to spell expected line names and
    // user data.
    static QString K(int n) { return PlantBuilder::key(n); }

    rwtest::TopologyRig rig;
    PlantBuilder plant;
};

} // namespace

// Prefix and case matter: a leading blank or a lower-case prefix fails, and so does an empty key,
// while the bare upper-case prefix passes.
TEST(LinkModel, NeighbourKeys)
{
    EXPECT_TRUE(IsNeighbourKey("MAC0011223344AB"));
    EXPECT_TRUE(IsNeighbourKey("MAC"));
    EXPECT_FALSE(IsNeighbourKey("MAC000000000000"));
    EXPECT_FALSE(IsNeighbourKey(""));
    EXPECT_FALSE(IsNeighbourKey("mac0011223344AB"));
    EXPECT_FALSE(IsNeighbourKey(" MAC0011223344AB"));
}

// The key joins key and port of both ends with the smaller pair first, so either device reporting
// the same cable gives one name. Worked: (A,3) with (B,5) and (B,5) with (A,3) both give A3B5.
TEST(LinkModel, LinkKeyIsTheSameFromBothEnds)
{
    EXPECT_EQ(LinkKey("MAC00000000000A", "3", "MAC00000000000B", "5"), "MAC00000000000A3MAC00000000000B5");
    EXPECT_EQ(LinkKey("MAC00000000000B", "5", "MAC00000000000A", "3"), "MAC00000000000A3MAC00000000000B5");
    // Case does not decide the order; equal keys keep the first pair first.
    EXPECT_EQ(LinkKey("MAC00000000000b", "1", "MAC00000000000A", "2"), "MAC00000000000A2MAC00000000000b1");
    // With equal keys the pairs stay in the order given, port 2 before port 1, rather than being
    // sorted by port.
    EXPECT_EQ(LinkKey("MAC00000000000A", "2", "MAC00000000000A", "1"), "MAC00000000000A2MAC00000000000A1");
}

// Three devices with two ring ports each give six port ends but only three lines, because each
// cable is drawn once whichever end reports it first.
TEST_F(LinkLines, ARingOfThreeHasThreeLinesDrawnOnceEachWithTheirKeys)
{
    plant.ring(3, 10);
    build();
    // Devices 0..2: each first port (1) faces the next device's second port (2).
    EXPECT_EQ(lineNames(),
              QStringList({K(0) + "1" + K(1) + "2", K(0) + "2" + K(2) + "1", K(1) + "1" + K(2) + "2"}));

    // Checks the first line's ends and flags: free routing, locked, not resizable, and a lower z
    // than device 0 so device shapes stay above their lines.
    TMyLinkLine *line = rig.lines().first();
    EXPECT_EQ(line->fromShape(), rig.device(0));
    EXPECT_EQ(line->fromPoint(), 1);
    EXPECT_EQ(line->toShape(), rig.device(1));
    EXPECT_EQ(line->toPoint(), 18);
    EXPECT_EQ(line->routing(), LineRouting::Free);
    EXPECT_TRUE(line->locked());
    EXPECT_FALSE(line->resizable());
    EXPECT_LT(line->z(), rig.device(0)->z());
    const TUserData &d = line->userData();
    // The user data keys must come in exactly this order, with the reporting device stored as the
    // A end.
    EXPECT_EQ(d.keys(), QStringList({"D_TYPE", "MACA", "PORTA", "MACB", "PORTB"}));
    EXPECT_EQ(d.get("D_TYPE"), "LINE");
    EXPECT_EQ(d.get("MACA"), K(0));
    EXPECT_EQ(d.get("PORTA"), "1");
    EXPECT_EQ(d.get("MACB"), K(1));
    EXPECT_EQ(d.get("PORTB"), "2");

    // The line from device 0's B port to device 2: MACA is the reporting
    // device even though the key puts device 0 first either way.
    const TUserData &d2 = rig.lines().at(1)->userData();
    EXPECT_EQ(d2.get("MACA"), K(0));
    EXPECT_EQ(d2.get("PORTA"), "2");
    EXPECT_EQ(d2.get("MACB"), K(2));
}

TEST_F(LinkLines, DevicesWithoutUsableRingNumDrawNothing)
{
    // Zero, empty, non-numeric and negative ring numbers each leave both devices with no usable
    // slots, so nothing is drawn. Each case gets a fresh rig and plant so one case cannot leak
    // lines into the next.
    for (const char *ringNum : {"0", "", "x", "-1"}) {
        SCOPED_TRACE(ringNum);
        rwtest::TopologyRig r;
        PlantBuilder p;
        const QList<int> devs = p.ring(2, 10);
        p.setRingNum(devs[0], ringNum);
        p.setRingNum(devs[1], ringNum);
        p.addTo(r.registry);
        LinkBuilder(r.diagram, r.registry).BuildLinkLines();
        EXPECT_TRUE(r.lines().isEmpty());
    }
}

TEST_F(LinkLines, PortsThatLeadNowhereDrawNothing)
{
    // Each of these port ends lacks something: an unconnected or missing own port, a missing
    // far-end port, a blank neighbour key, or a key with no device. Every such end is dropped
    // without affecting the others.
    const int a = plant.device();
    const int b = plant.device();
    const int c = plant.device();
    plant.slot(a, 10, "0", -1, "", b, "1");         // first port unconnected
    plant.record(a).rings[0].secondPort = QString();     // own port missing
    plant.slot(b, 20, "0", a, "", c, "1");          // far-end port missing to a
    plant.slot(c, 30, "0", -1, "", -1, "");         // nothing at all
    plant.record(c).rings[0].firstNeighbour = "   "; // blank key
    plant.record(c).rings[0].firstFarPort = "1";
    plant.record(c).rings[0].secondNeighbour = "MAC0FFFFFFFFFFF"; // never found
    plant.record(c).rings[0].secondFarPort = "1";
    build();
    // Only b's second port (to c) is complete.
    EXPECT_EQ(lineNames(), QStringList({K(1) + "2" + K(2) + "1"}));
}

TEST_F(LinkLines, ANeighbourReportingTheSameRingWithoutUsGetsNoLine)
{
    // d0 names d1 in ring 10, but d1's own ring-10 slot lists only d2 and d3. So the d0–d1 link is
    // refused, while both of d1's lines are drawn because d2 and d3 name d1 back.
    const QList<int> d = plant.devices(4);
    plant.slot(d[0], 10, "0", d[1], "1", -1, "");    // 0 says: 1 is my neighbour in ring 10
    plant.slot(d[1], 10, "0", d[2], "2", d[3], "2"); // 1 reports ring 10 with 2 and 3 only
    plant.slot(d[2], 10, "0", -1, "", d[1], "1");
    plant.slot(d[3], 10, "0", -1, "", d[1], "2");
    build();
    EXPECT_EQ(lineNames(), QStringList({K(1) + "1" + K(2) + "2", K(1) + "2" + K(3) + "2"}));
}

TEST_F(LinkLines, TheNeighbourCheckIsSkippedForAnOutOfRangeRingNum)
{
    // With d1's ring number set to 7 the check against d1's own slots is skipped, so d0's report
    // of d1 draws a line even though d1 never names d0.
    const QList<int> d = plant.devices(3);
    plant.slot(d[0], 10, "0", d[1], "1", -1, "");
    plant.slot(d[1], 10, "0", d[2], "2", -1, "");
    plant.setRingNum(d[1], "7");
    build();
    EXPECT_EQ(lineNames(), QStringList({K(0) + "1" + K(1) + "1", K(1) + "1" + K(2) + "2"}));
}

TEST_F(LinkLines, SlotsCountUpToRingNumAndAllSixAreDrawn)
{
    // The hub has one slot per other device. Ring number 6 lets all six slots draw, and the last
    // line's PORTA shows the port of slot 6.
    const int hub = plant.device();
    QList<int> others;
    for (int s = 1; s <= 6; ++s) {
        const int o = plant.device();
        others << o;
        plant.slot(hub, 10 + s, "0", o, "9", -1, "");
    }
    plant.setRingNum(hub, "6");
    build();
    EXPECT_EQ(rig.lines().size(), 6);
    EXPECT_EQ(rig.lines().last()->userData().get("PORTA"), "11"); // slot 6, port K

    // A second rig reuses the same plant with ring number 2, showing that the slots counted follow
    // the ring number rather than the slots present.
    rwtest::TopologyRig r2;
    plant.setRingNum(hub, "2");
    plant.addTo(r2.registry);
    LinkBuilder(r2.diagram, r2.registry).BuildLinkLines();
    EXPECT_EQ(r2.lines().size(), 2);
}

TEST_F(LinkLines, ADeviceNamingItselfGetsAHorizontalVerticalLine)
{
    // A slot naming its own device still makes a line from the device to itself. It gets
    // horizontal-vertical routing while the diagram's default routing stays free.
    const int a = plant.device();
    plant.slot(a, 10, "0", a, "2", -1, "");
    build();
    ASSERT_EQ(rig.lines().size(), 1);
    TMyLinkLine *line = rig.lines().first();
    EXPECT_EQ(line->name(), K(0) + "1" + K(0) + "2");
    EXPECT_EQ(line->fromShape(), line->toShape());
    EXPECT_EQ(line->routing(), LineRouting::HorizontalVertical);
    EXPECT_EQ(rig.diagram.lineRouting(), LineRouting::Free);
}

TEST_F(LinkLines, PortNumbersAreNumbersWhateverBlanksTheirTextsHad)
{
    // Port texts are read as numbers, so the blanks in " 7 " and "3 " vanish from both the line
    // name and the stored ports.
    const int a = plant.device();
    const int b = plant.device();
    plant.slot(a, 10, "0", b, " 7 ", -1, "");
    plant.record(a).rings[0].firstPort = QStringLiteral("3 ");
    build();
    ASSERT_EQ(rig.lines().size(), 1);
    EXPECT_EQ(rig.lines().first()->name(), K(0) + "3" + K(1) + "7");
    EXPECT_EQ(rig.lines().first()->userData().get("PORTA"), "3");
    EXPECT_EQ(rig.lines().first()->userData().get("PORTB"), "7");
}

TEST_F(LinkLines, AddLinkLineWithoutSeenListDrawsEveryCall)
{
    // Without a seen set every call draws another line, even for the same cable. With one, the
    // reverse direction of a cable already drawn returns null.
    plant.ring(2, 10);
    rig.add(plant);
    LinkBuilder links(rig.diagram, rig.registry);
    TMyGroup *a = rig.device(0);
    EXPECT_NE(links.AddLinkLine(nullptr, a, K(1), 1, "2", "1"), nullptr);
    EXPECT_NE(links.AddLinkLine(nullptr, a, K(1), 1, "2", "1"), nullptr);
    QSet<QString> seen;
    EXPECT_NE(links.AddLinkLine(&seen, a, K(1), 1, "2", "1"), nullptr);
    // Device 1 port 1 toward device 0 port 2 gives the same link key as the line just drawn, so it
    // is refused.
    EXPECT_EQ(links.AddLinkLine(&seen, rig.device(1), K(0), 1, "1", "2"), nullptr);
}
