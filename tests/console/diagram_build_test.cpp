/*
 * Tests the build that turns registry records into diagram shapes. It covers the headless JSON of
 * places, links, rings, coupling lines, lines and single points. It also covers the ordered
 * captions and progress values of a build, with the arrangement hook between them, and shows that
 * a missing shape library stops only the drawing while the duplicate-address check still runs.
 * PlantBuilder makes the devices and their links, and TopologyRig holds the registry, diagram,
 * tree, alarms and builder. K(n) gives the registry key of plant device n.
 */
#include "console/diagram_build.h"

#include "support/topology_rig.h"
#include "support/tree_text.h"

#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace rw;
using rwtest::PlantBuilder;

namespace {

QString K(int n)
{
    return PlantBuilder::key(n);
}

} // namespace

TEST(DiagramBuild, HeadlessBuildReturnsTheDiagramAsJson)
{
    rwtest::TopologyRig rig;
    PlantBuilder plant;
    const QList<int> a = plant.ring(3, 10);
    const QList<int> b = plant.ring(3, 20);
    plant.couple(a[0], b[0], 100);
    plant.line(2, 30);
    plant.device();
    rig.add(plant);

    const QJsonObject json = BuildTopologyHeadless(rig.builder);
    // QJsonObject keeps its keys sorted, so this is the full key set in order.
    EXPECT_EQ(json.keys(),
              QStringList({"couplingLines", "devices", "lines", "links", "ok", "rings", "singlePoints"}));
    EXPECT_TRUE(json["ok"].toBool());

    const QJsonArray devices = json["devices"].toArray();
    ASSERT_EQ(devices.size(), 9);
    // The coupling line joins the rings side by side, each starting at its
    // coupling member.
    EXPECT_EQ(devices[b[0]].toObject(), QJsonObject({{"key", K(b[0])}, {"x", 235}, {"y", 100}}));
    EXPECT_EQ(devices[a[0]].toObject(), QJsonObject({{"key", K(a[0])}, {"x", 505}, {"y", 100}}));

    const QJsonArray links = json["links"].toArray();
    // Three links per ring, one for the coupling and one for the line.
    ASSERT_EQ(links.size(), 3 + 3 + 1 + 1);
    // A link's key joins key a, port a, key b and port b: K(0) + "1" + K(1) + "2".
    EXPECT_EQ(links[0].toObject(), QJsonObject({{"key", K(0) + "1" + K(1) + "2"},
                                                {"maca", K(0)},
                                                {"porta", "1"},
                                                {"macb", K(1)},
                                                {"portb", "2"}}));

    const QJsonArray rings = json["rings"].toArray();
    ASSERT_EQ(rings.size(), 2);
    // Ring 20 is listed first and starts at K(5), with its members in the order 5, 3, 4.
    EXPECT_EQ(
        rings[0].toObject(),
        QJsonObject({{"ringId", "20"}, {"startKey", K(5)}, {"members", QJsonArray({K(5), K(3), K(4)})}}));
    EXPECT_EQ(json["couplingLines"].toArray(),
              QJsonArray({QJsonObject(
                  {{"ringId", "100"}, {"startKey", K(b[0])}, {"members", QJsonArray({K(b[0]), K(a[0])})}})}));
    EXPECT_EQ(json["lines"].toArray().first().toObject()["members"].toArray(), QJsonArray({K(6), K(7)}));
    // Device 8 is in no ring or line, so it is the only single point.
    EXPECT_EQ(json["singlePoints"].toArray(), QJsonArray({K(8)}));
}

TEST(DiagramBuild, HeadlessBuildOfAnEmptyRegistryIsNotOk)
{
    rwtest::TopologyRig rig;
    const QJsonObject json = BuildTopologyHeadless(rig.builder);
    EXPECT_FALSE(json["ok"].toBool());
    EXPECT_TRUE(json["devices"].toArray().isEmpty());
}

TEST(DiagramBuild, TheSequenceShowsItsStepsAndSkipsTheArrangementWhenOneWasSaved)
{
    rwtest::TopologyRig rig;
    PlantBuilder plant;
    plant.ring(3, 10);
    // Two devices with one address raise a duplicate row.
    plant.device();
    // Device 3 shares device 0's address, so the build raises one duplicate-address alarm row.
    plant.record(3).ip = plant.record(0).ip;
    plant.record(3).addressNumber = 1; // sorts first
    rig.add(plant);

    QStringList steps;
    // Keeps every caption and progress value in the order the build reports them.
    struct Recording : BuildProgress
    {
        QStringList &steps;
        explicit Recording(QStringList &s) : steps(s) {}
        void caption(const QString &c) override { steps << "caption " + c; }
        void raiseTo(int p) override { steps << QStringLiteral("progress %1").arg(p); }
    } progress(steps);
    TopologyBuilder &builder = rig.builder;
    // Returning false lets the build go on to analyse and lay out. The line count shows the hook
    // runs after the ring's three links were added.
    builder.applyArrangement = [&] {
        steps << QStringLiteral("arrangement with %1 lines").arg(rig.lines().size());
        return false;
    };
    EXPECT_TRUE(builder.BuildDiagram(progress));
    // The order is: adding links and progress 70, then the hook, then 80 with the analysis,
    // arranging and moving captions, then 95, the address check, 100 and a closing caption.
    EXPECT_EQ(steps,
              QStringList({"caption 正在排列图形，请稍后...，请稍后．．．",
                           "caption 正在添加连线，请稍后．．．", "progress 70", "arrangement with 3 lines",
                           "progress 80", "caption 正在分析图形，请稍后...",
                           "caption 正在排列图形，请稍后...", "caption 正在移动图形，请稍后...",
                           "progress 95", "caption 正在检查IP和MAC地址，请稍后．．．", "progress 100",
                           "caption 程序正在处理，请稍后．．．"}));
    EXPECT_EQ(rig.alarms.rowCount(), 1);
    // Device 3 sorts first by its address number and heads the tree as "SW-4".
    EXPECT_EQ(rwtest::treeText(rig.tree, {0, 0}), "SW-4");
    // Device 2's place from the analysed layout.
    EXPECT_EQ(rig.device(2)->position(), QPointF(235, 100));

    // The automatic refresh shows nothing; a saved arrangement applies.
    rig.registry.ClearDevices();
    rig.add(plant);
    steps.clear();
    builder.applyArrangement = [&] {
        steps << "arrangement";
        return true;
    };
    // Silent progress records nothing but the hook. Because the hook answers true, the analysis is
    // skipped, and device 2 ends at (40, 60), not at its analysed (235, 100).
    EXPECT_TRUE(builder.BuildDiagram(BuildProgress::silent()));
    EXPECT_EQ(steps, QStringList({"arrangement"}));
    EXPECT_EQ(rig.device(2)->position(), QPointF(40, 60));
}

TEST(DiagramBuild, TheBuildDrawsTheRecordsAndAMissingLibraryStopsOnlyTheDrawing)
{
    rwtest::TopologyRig rig(false);
    PlantBuilder plant;
    plant.ring(3, 10);
    plant.device();
    plant.record(3).ip = plant.record(0).ip;
    plant.record(3).name = QString(); // unnamed: labelled by its ordinal
    rig.add(plant);
    EXPECT_EQ(rig.diagram.shapeCount(), 0); // known, not yet drawn

    // With the shape library renamed away, the build fails with one message. The four records
    // stay, and the duplicate check still raises its system row.
    QFile::rename(rig.home.sysFile("NewTarnwickLib.lib"), rig.home.sysFile("away.lib"));
    EXPECT_FALSE(rig.builder.BuildDiagram());
    EXPECT_EQ(rig.messages.texts(), QStringList({"系统文件丢失!"}));
    EXPECT_EQ(rig.diagram.shapeCount(), 0);
    EXPECT_EQ(rig.registry.DeviceCount(), 4);
    EXPECT_EQ(rig.alarms.count(), 1); // the duplicate check still ran
    EXPECT_EQ(rig.alarms.at(0).type, AlarmType::IpRepeat);
    EXPECT_EQ(rig.alarms.at(0).form, AlarmTimeForm::System);

    QFile::rename(rig.home.sysFile("away.lib"), rig.home.sysFile("NewTarnwickLib.lib"));
    // With the library back, the build draws the devices and the ring's three links.
    EXPECT_TRUE(rig.builder.BuildDiagram());
    ASSERT_NE(rig.device(3), nullptr);
    // Device 3 is unnamed, so its shape takes the key as its name, gets its info text from its
    // ordinal, and has no caption.
    EXPECT_EQ(rig.device(3)->name(), K(3));
    EXPECT_EQ(rig.device(3)->infoText(), "交换机4");
    EXPECT_EQ(rig.device(3)->caption(), "");
    EXPECT_EQ(rig.device(3)->labelAlignment(), Qt::AlignHCenter);
    EXPECT_TRUE(rig.device(3)->userData().keys().isEmpty()); // a shape carries the key only
    EXPECT_EQ(rig.lines().size(), 3);

    // A record's change reaches its shape; a new search empties the diagram.
    rig.registry.setNameAndNumber(K(3), "Press 4", "Hall B");
    // A name change in the registry reaches the drawn shape at once.
    EXPECT_EQ(rig.device(3)->infoText(), "Press 4");
    rig.registry.ClearDevices();
    // Clearing the registry removes every shape.
    EXPECT_EQ(rig.diagram.shapeCount(), 0);
}
