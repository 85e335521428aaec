/*
 * Round-trips the registry through the tab-separated test device file and checks the generated
 * test plant. The first test builds two three-device rings joined by one coupling with
 * PlantBuilder, formats the registry, checks the header and the first row, parses the text back,
 * and reloads it into a fresh rig whose topology analysis must match. It also writes and reads a
 * real file. The other tests cover the parser's skipping of bad lines and TestDeviceCount with
 * GenerateTestDevices.
 */
#include "devices/test_device_file.h"

#include "support/topology_rig.h"
#include "console/diagram_build.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rw;
using rwtest::PlantBuilder;

TEST(TestDeviceFile, ExportedDevicesLoadBackWithTheirFirstFourSlots)
{
    rwtest::TopologyRig rig;
    PlantBuilder plant;
    const QList<int> a = plant.ring(3, 10);
    const QList<int> b = plant.ring(3, 20);
    plant.couple(a[0], b[0], 100);
    // The tab in this name must not split the row. On loading it comes back as a blank.
    plant.record(1).name = QStringLiteral("名字\twith tab");
    plant.addTo(rig.registry);

    const QByteArray text = TestDeviceFile::format(rig.registry);
    const QStringList lines = QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    // One header line plus six device rows.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith("# key\tname\tIP\tD_Type"));
    EXPECT_EQ(lines[1].split('\t').size(), TestDeviceFile::kFields);
    EXPECT_EQ(lines[1].section('\t', 0, 8),
              PlantBuilder::key(0) + "\tSW-1\t10.1.0.2\t11\t255.255.0.0\t10.1.0.254\t1\t2\t10");

    const TestDeviceFile::Loaded loaded = TestDeviceFile::parse(text);
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.devices.size(), 6u);
    const DeviceAnnouncement &r = loaded.devices[0];
    EXPECT_EQ(r.key, PlantBuilder::key(0));
    EXPECT_EQ(r.addressNumber, 0x0A010002u);
    EXPECT_EQ(r.rings[1].ringType, "1");
    EXPECT_EQ(r.rings[1].firstNeighbour, PlantBuilder::key(b[0]));
    EXPECT_EQ(r.rings[4].firstNeighbour, "MAC000000000000");
    EXPECT_EQ(loaded.devices[1].name, "名字 with tab");

    // Loaded into a fresh registry, the plant analyses the same way.
    rwtest::TopologyRig again;
    for (const DeviceAnnouncement &d : loaded.devices)
        again.registry.AddDevice(d);
    // The reloaded devices give the same 2 rings and 1 coupling line that the plant was built
    // with.
    const QJsonObject json = BuildTopologyHeadless(again.builder);
    EXPECT_EQ(json["rings"].toArray().size(), 2);
    EXPECT_EQ(json["couplingLines"].toArray().size(), 1);

    QTemporaryDir dir;
    ASSERT_TRUE(TestDeviceFile::write(rig.registry, dir.filePath("d.txt")));
    EXPECT_EQ(TestDeviceFile::read(dir.filePath("d.txt")).devices.size(), 6u);
    // Reading a missing file returns a result with ok false instead of throwing.
    EXPECT_FALSE(TestDeviceFile::read(dir.filePath("missing.txt")).ok);
}

TEST(TestDeviceFile, LinesThatAreNoDevicesAreSkipped)
{
    // Of the six lines, the comment and the blank one are ignored without being counted. The bad
    // hex, "not a device" and the 5000-character line are the 3 skipped. The lowercase key is
    // accepted and stored in upper case, the CRLF is stripped, and fields it lacks load empty.
    const QByteArray text = "# comment\n"
                            "\n"
                            "MAC00112233445G\tbad hex\n"
                            "not a device\n"
                            "mac0011223344aa\tshort\t10.0.0.1\r\n"
                            "MAC0011223344BB" +
                            QByteArray(5000, 'x') + "\n";
    const TestDeviceFile::Loaded loaded = TestDeviceFile::parse(text);
    EXPECT_EQ(loaded.skipped, 3);
    ASSERT_EQ(loaded.devices.size(), 1u);
    EXPECT_EQ(loaded.devices[0].key, "MAC0011223344AA");
    EXPECT_EQ(loaded.devices[0].ip, "10.0.0.1");
    EXPECT_EQ(loaded.devices[0].ringNum, "");
}

TEST(TestDeviceFile, GeneratedTestDevicesFormCoupledRings)
{
    // An empty or non-numeric text gives 36 devices. Blanks around a number are ignored.
    EXPECT_EQ(TestDeviceCount(""), 36);
    EXPECT_EQ(TestDeviceCount("abc"), 36);
    EXPECT_EQ(TestDeviceCount(" 14 "), 14);

    rwtest::TopologyRig rig;
    for (const DeviceAnnouncement &r : GenerateTestDevices(14))
        rig.registry.AddDevice(r);
    const QJsonObject json = BuildTopologyHeadless(rig.builder);
    EXPECT_TRUE(json["ok"].toBool());
    EXPECT_EQ(json["rings"].toArray().size(), 2);
    EXPECT_EQ(json["couplingLines"].toArray().size(), 2);
    EXPECT_EQ(json["singlePoints"].toArray().size(), 2);
    // The 14 generated devices must give 2 rings, 2 coupling lines, 2 single points and 14 links.
    EXPECT_EQ(json["links"].toArray().size(), 6 + 6 + 2);
}
