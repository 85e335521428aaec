/*
 * Tests how a diagram arrangement is saved and applied again. The fixture builds a ring of five
 * switches, moves two shapes, changes the zoom and saves the arrangement. Each test then runs a
 * new search through the registry and builds again. The builder's applyArrangement hook calls
 * Arrangements::ApplyArrangement and keeps its answer in applied, so a test can tell whether the
 * saved places were used or the build laid the devices out itself. The cases are the same devices,
 * a device that did not answer, a device the file does not hold, and files that are short, random,
 * carry a NaN place or exceed the size limit.
 */
#include "console/arrangement.h"

#include "console/diagram_build.h"
#include "protocol/codec.h"
#include "support/topology_rig.h"
#include "devices/device_info.h"
#include "topology/files/arrangement_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace rw;
using rwtest::PlantBuilder;

namespace {

// A ring of five switches laid out once, two of them dragged elsewhere and
// the zoom changed; then the arrangement is saved.
struct ArrangementFixture : ::testing::Test
{
    rwtest::TopologyRig rig;
    PlantBuilder plant;
    TopologyBuilder &builder = rig.builder;
    // Built over the rig's registry, shapes and diagram, with its file under the temporary home,
    // so each test starts with only the file SetUp saves.
    Arrangements arrangements{rig.registry, rig.shapes, rig.diagram, rig.home.home()};
    QList<QPointF> saved;
    bool applied = false; // what the last build's arrangement step said

    void SetUp() override
    {
        // Five devices in ring 10, with plant indices 0 to 4. These are the same numbers that
        // rig.device(i) and search() take.
        plant.ring(5, 10);
        // Non-ASCII names check that captions come back from the saved file unchanged; the
        // lost-device test reads "交换机3".
        for (int i = 0; i < 5; ++i)
            plant.record(i).name = QStringLiteral("交换机%1").arg(i);
        // Set before the first build, so every BuildDiagram goes through ApplyArrangement. applied
        // keeps its answer, and a true answer makes the build skip its own layout.
        builder.applyArrangement = [this] { return applied = arrangements.ApplyArrangement(); };
        rig.add(plant);
        // No file exists yet, so this build lays the ring out itself.
        builder.BuildDiagram();
        // Fractional values check that places are kept exactly. Device 3's y of 1500 lies below
        // the laid-out ring, so the diagram must grow when that device is later drawn lost there.
        rig.diagram.setPosition(rig.device(1), QPointF(700.5, 900.25));
        rig.diagram.setPosition(rig.device(3), QPointF(12, 1500));
        rig.diagram.setZoom(1.5);
        for (int i = 0; i < 5; ++i)
            saved << rig.device(i)->position();
        // Each test starts from this one file, which holds five devices and zoom 1.5.
        arrangements.SaveArrangement();
    }

    // A new search: the registry emptied and the devices reported again.
    void search(const QList<int> &devices, const PlantBuilder &from)
    {
        rig.registry.ClearDevices();
        // Zoom goes back to 1.0, so a zoom of 1.5 afterwards can only have come from the file.
        rig.diagram.setZoom(1.0);
        for (int n : devices)
            rig.registry.AddDevice(from.records()[std::size_t(n)]);
        // The build calls the hook, so applied describes this search.
        builder.BuildDiagram();
    }
};

} // namespace

TEST_F(ArrangementFixture, TheSameDevicesTakeTheirSavedPlacesAndZoom)
{
    ASSERT_TRUE(arrangements.exists());
    // The file size follows the device count: 8 header bytes plus 307 per device, so 8 + 5 × 307 =
    // 1543.
    EXPECT_EQ(QFile(arrangements.fileName()).size(), 8 + 5 * 307);

    search({0, 1, 2, 3, 4}, plant);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rig.device(i)->position(), saved[i]) << i;
    EXPECT_DOUBLE_EQ(rig.diagram.zoom(), 1.5);
    EXPECT_TRUE(applied); // so the analysis did not run
}

TEST_F(ArrangementFixture, AMissingDeviceIsDrawnLostWhereItWas)
{
    search({0, 1, 2, 4}, plant);
    EXPECT_EQ(rig.registry.deviceKeys().size(), 4);
    // Device 3 did not answer. It has no tree row, yet its record is back in the registry, rebuilt
    // from the file and marked not listed.
    EXPECT_FALSE(rig.tree.indexOfKey(PlantBuilder::key(3)).isValid());
    ASSERT_NE(rig.registry.FindDevice(PlantBuilder::key(3)), nullptr);
    EXPECT_FALSE(rig.registry.FindDevice(PlantBuilder::key(3))->listed);

    TMyGroup *lost = rig.device(3);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->position(), QPointF(12, 1500));
    // A brightness of 100 marks the lost shape; the found device 1 keeps 0.
    EXPECT_EQ(lost->image()->brightness(), 100);
    EXPECT_EQ(lost->caption(), "交换机3");
    EXPECT_EQ(lost->infoText(), "交换机3");
    EXPECT_EQ(rig.registry.attribute(PlantBuilder::key(3), device_info::kLost), "1");
    EXPECT_EQ(rig.registry.attribute(PlantBuilder::key(3), device_info::kIp), plant.record(3).ip);
    EXPECT_EQ(rig.device(1)->position(), QPointF(700.5, 900.25));
    EXPECT_EQ(rig.device(1)->image()->brightness(), 0);
    // The diagram grew to hold it.
    EXPECT_GE(rig.diagram.height(), 1500 + lost->height());

    // Built again without a new search: still one shape for it.
    auto named = [&](const QString &key) {
        // Counts the group shapes named by a device key. A second shape for the lost device would
        // make the count 2.
        int n = 0;
        for (int i = 0; i < rig.diagram.shapeCount(); ++i)
            n += rig.diagram.shapeAt(i)->isGroup() && rig.diagram.shapeAt(i)->name() == key;
        return n;
    };
    builder.BuildDiagram();
    EXPECT_EQ(named(PlantBuilder::key(3)), 1);
}

TEST_F(ArrangementFixture, ADeviceTheArrangementDoesNotHoldBringsTheAnalysisBack)
{
    const int sixth = plant.device(QStringLiteral("new"));
    search({0, 1, 2, 3, 4, sixth}, plant);
    // One device the file does not hold rejects the whole file: device 1 is laid out afresh, and
    // the zoom stays at the search's 1.0.
    EXPECT_NE(rig.device(1)->position(), QPointF(700.5, 900.25));
    EXPECT_DOUBLE_EQ(rig.diagram.zoom(), 1.0);
    EXPECT_FALSE(applied);
}

TEST_F(ArrangementFixture, FilesThatDoNotFitAreIgnored)
{
    const QString name = arrangements.fileName();
    auto write = [&](const QByteArray &bytes) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // The random bytes differ from run to run, and the case expects them to be refused.
    QByteArray random(4000, '\0');
    for (char &c : random)
        c = char(QRandomGenerator::global()->bounded(256));
    // A record whose place is not a number moves nothing.
    Arrangement notANumber;
    ArrangementRecord r;
    for (int i = 0; i < 5; ++i) {
        r.macLine = QStringLiteral("MAC:") + MacTextFromKey(PlantBuilder::key(i));
        // Device 2 gets a NaN x; the other four get (5, 5).
        r.x = i == 2 ? std::numeric_limits<float>::quiet_NaN() : 5.f;
        r.y = 5.f;
        notANumber.records.push_back(r);
    }

    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool applies;
    };
    const Case cases[] = {
        {"shorter than the header", QByteArray(7, '\x01'), false},
        {"a header alone", QByteArray(8, '\0'), false},
        {"foreign bytes", random, false},
        {"a place that is not a number", EncodeArrangement(notANumber), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write(c.bytes);
        // Each case rewrites the file and searches the same five devices. The registry always ends
        // with five, so no file adds or drops devices.
        search({0, 1, 2, 3, 4}, plant);
        EXPECT_EQ(rig.registry.deviceKeys().size(), 5);
        EXPECT_EQ(applied, c.applies);
        if (c.applies) {
            EXPECT_EQ(rig.device(0)->position(), QPointF(5, 5));
            // Only the NaN record is skipped: device 0 moves to (5, 5), while device 2 does not.
            EXPECT_NE(rig.device(2)->position(), QPointF(5, 5));
        }
    }

    // Larger than any arrangement: not read at all.
    write(EncodeArrangement(notANumber));
    // A valid encoding is padded past kMaxFileSize, so the refusal comes from the size alone.
    QFile(name).resize(Arrangement::kMaxFileSize + 1);
    EXPECT_FALSE(arrangements.ApplyArrangement());

    // Once the file is deleted, exists() turns false and applying again returns false.
    EXPECT_TRUE(arrangements.DeleteArrangement());
    EXPECT_FALSE(arrangements.exists());
    EXPECT_FALSE(arrangements.ApplyArrangement());
}
