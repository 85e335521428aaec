// ringwatch-cli in the namespace lab: the demo plant answers the same sweep
// the search button sends, and the printed registry equals the plant file.
// (Kept with the widget tests: ringwatch-cli links the GUI library for the
// monitor's beeps, so core-only builds have no ringwatch-cli.)

#include "sim/plant.h"
#include "storage/profile_file.h"
#include "support/netlab.h"
#include "support/plant_expectations.h"
#include "support/temp_home.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace rw::sim;

namespace {

// The demo plant file is read from the source tree both by the simulator and by the expectations.
const QString kDemoPlant = QStringLiteral(RW_TEST_SOURCE_DIR "/resources/plants/demo.json");
const QString kCli = QStringLiteral(RW_TEST_BIN_DIR "/ringwatch-cli");

class CliLab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RW_NETLAB_UP(lab);
        sim = lab.startInPlant(rwtest::NetLab::simProgram(), {QStringLiteral("--plant"), kDemoPlant});
        QString log;
        ASSERT_TRUE(rwtest::NetLab::waitForSimReady(sim, 10000, &log)) << log.toStdString();
    }

    // Runs the CLI through lab.execIn inside the PC namespace, with a 30-second limit, this test's
    // home and the PC bind address placed before the caller's arguments. A failed run is only a
    // non-fatal expectation, and whatever output was collected is returned as UTF-8 bytes.
    QByteArray run(const QStringList &args)
    {
        QString out;
        EXPECT_TRUE(lab.execIn(lab.pcNamespace(),
                               QStringList{kCli, QStringLiteral("--home"), home.path(), QStringLiteral("--bind"),
                                           lab.pcAddress()} +
                                   args,
                               &out, 30000));
        return out.toUtf8();
    }

    rwtest::NetLab lab;
    rwtest::TempHome home;
    QProcess *sim = nullptr;
};

TEST_F(CliLab, SearchJsonHoldsEveryDeviceOfTheDemoPlantWithItsAttributes)
{
    // The expected values come from the same file the simulator serves.
    const Plant plant = LoadPlantFile(kDemoPlant);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(run({QStringLiteral("search"), QStringLiteral("--json")}), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray devices = doc.array();
    ASSERT_EQ(devices.size(), qsizetype(plant.devices.size()));

    // Indexing by key makes the comparison independent of the order of the search results. A
    // repeated key would keep only the last object.
    QMap<QString, QJsonObject> byKey;
    for (const QJsonValue &v : devices)
        byKey.insert(v.toObject().value("key").toString(), v.toObject());
    for (const SimDevice &d : plant.devices) {
        SCOPED_TRACE(d.key().toStdString());
        ASSERT_TRUE(byKey.contains(d.key()));
        const QJsonObject o = byKey.value(d.key());
        EXPECT_EQ(o.value("name").toString(), d.name);
        const QJsonObject attrs = o.value("attrs").toObject();
        const QMap<QString, QString> expected = rwtest::ExpectedAttributes(d);
        // Matching sizes, together with every expected pair matching, mean attrs holds no names
        // beyond the expected ones.
        EXPECT_EQ(attrs.size(), expected.size());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(attrs.value(it.key()).toString(), it.value()) << it.key().toStdString();
    }
}

TEST_F(CliLab, ASearchTypeOfOneSearchesEveryKind)
{
    // "1" passes the settings check and the sweep asks for every kind: every
    // answer must count too.
    rw::ProfileFile(home.home().settingsFile()).writeString("Sys", "SearchType", "1");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(run({QStringLiteral("search"), QStringLiteral("--json")}), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(doc.array().size(), qsizetype(LoadPlantFile(kDemoPlant).devices.size()));
}

TEST_F(CliLab, TopologyJsonFindsTheDemoPlantsRingsLineAndSinglePoints)
{
    QJsonParseError error{};
    const QJsonObject t =
        QJsonDocument::fromJson(run({QStringLiteral("topology"), QStringLiteral("--json")}), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(t.value("ok").toBool());
    // The demo plant yields 23 devices, 3 rings, 2 coupling lines, 1 line and 5 single points.
    EXPECT_EQ(t.value("devices").toArray().size(), 23);
    EXPECT_EQ(t.value("rings").toArray().size(), 3);
    EXPECT_EQ(t.value("couplingLines").toArray().size(), 2);
    EXPECT_EQ(t.value("lines").toArray().size(), 1);
    EXPECT_EQ(t.value("singlePoints").toArray().size(), 5);
}

} // namespace

// Asks for all three outputs in one run. Only the files are checked, not the exit code.
TEST_F(CliLab, TopologyWritesItsPicturesAndADxfDrawing)
{
    const QString png = home.path() + QStringLiteral("/plant.png");
    const QString svg = home.path() + QStringLiteral("/plant.svg");
    const QString dxf = home.path() + QStringLiteral("/plant.dxf");
    run({QStringLiteral("topology"), QStringLiteral("--png"), png, QStringLiteral("--svg"), svg,
         QStringLiteral("--dxf"), dxf});

    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    // The picture must be more than 300 pixels wide.
    EXPECT_GT(picture.width(), 300);
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svgFile.readAll().contains("<svg"));
    QFile dxfFile(dxf);
    ASSERT_TRUE(dxfFile.open(QIODevice::ReadOnly));
    const QByteArray drawing = dxfFile.readAll();
    // The drawing must hold this header marker and 23 INSERT entities, one for each of the 23
    // devices counted by the topology test.
    EXPECT_TRUE(drawing.contains("AC1009"));
    EXPECT_EQ(drawing.count("\nINSERT\n"), 23); // one block reference per device
}
