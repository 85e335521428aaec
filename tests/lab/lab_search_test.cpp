// The console's core finds a simulated plant over a real (private) LAN: the
// simulator runs in the plant namespace, the core in the PC namespace, and
// the search goes out as limited broadcasts, exactly as on site.

#include "common/errors.h"
#include "sim/plant.h"
#include "sim/plant_generator.h"
#include "support/lab_console.h"
#include "support/plant_expectations.h"
#include "support/loopback_endpoint.h"
#include "support/netlab.h"
#include "support/temp_home.h"
#include "topology/diagram/diagram_shapes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QStandardItem>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rw::sim;

namespace {

void ProcessEventsFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class LabSearch : public ::testing::Test
{
protected:
    // Builds the lab, starts the simulator on `plant` in the plant namespace
    // and the console core in the PC namespace.
    void start(const Plant &plant, const QStringList &simOptions = {}, const QString &consoleBind = {},
               bool deviceAddresses = false)
    {
        RW_NETLAB_UP(lab);
        if (deviceAddresses) {
            std::vector<rwtest::NetLab::DeviceAddress> addresses;
            for (const SimDevice &d : plant.devices)
                addresses.push_back({MacText(d.mac), QHostAddress(d.ip).toString()});
            ASSERT_TRUE(lab.addDeviceAddresses(addresses)) << lab.error().toStdString();
        }
        ASSERT_NO_THROW(SavePlantFile(plant, dir.filePath("plant.json")));
        sim = lab.startInPlant(rwtest::NetLab::simProgram(),
                               QStringList{"--plant", dir.filePath("plant.json")} + simOptions);
        QString log;
        ASSERT_TRUE(rwtest::NetLab::waitForSimReady(sim, 10000, &log)) << log.toStdString();

        auto inPc = lab.enterPc();
        ASSERT_TRUE(inPc->ok()) << inPc->error().toStdString();
        // Nothing binds a lab address or broadcasts outside the lab's PC namespace.
        ASSERT_TRUE(lab.inPcNamespace());
        console = std::make_unique<rwtest::LabConsole>(home.home(), &lab);
        ASSERT_NO_THROW(console->open(consoleBind.isNull() ? lab.pcAddress() : consoleBind));
    }

    rwtest::NetLab lab; // first in, last out: the namespaces outlive everything in them
    QTemporaryDir dir;
    rwtest::TempHome home;
    QProcess *sim = nullptr;
    std::unique_ptr<rwtest::LabConsole> console;
};

} // namespace

TEST_F(LabSearch, FindsEveryDeviceOfAFiftyDevicePlantWithEveryAttribute)
{
    // The demo plant (coupled rings, a shared switch, a line, serial device
    // servers, strays, GBK texts, an empty name) and generated rings: 50.
    const Plant plant = GeneratePlant(QStringLiteral("demo+big:27"));
    ASSERT_EQ(plant.devices.size(), 50u);
    ASSERT_NO_FATAL_FAILURE(start(plant));
    if (IsSkipped())
        return;

    console->search();
    ProcessEventsFor(1800);

    ASSERT_EQ(console->deviceCount(), 50);
    int unnamed = 0;
    for (const SimDevice &d : plant.devices) {
        SCOPED_TRACE(d.key().toStdString());
        const rw::Device *device = console->registry.FindDevice(d.key());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->name, d.name);
        const QMap<QString, QString> expected = rwtest::ExpectedAttributes(d);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(rw::DeviceAttribute(*device, it.key()), it.value()) << it.key().toStdString();
        unnamed += d.name.isEmpty();
    }
    EXPECT_EQ(unnamed, 1);
    EXPECT_TRUE(console->messages.shown.empty()) << console->messages.texts().join('\n').toStdString();
}

TEST_F(LabSearch, SearchToOneAddressReachesThatDeviceOnly)
{
    const Plant plant = GeneratePlant(QStringLiteral("ring:4+serial:3"));
    ASSERT_NO_FATAL_FAILURE(start(plant, {}, {}, true));
    if (IsSkipped())
        return;

    // The manual device list's unicast: the plant answers for its devices'
    // addresses, and only the addressed one replies.
    const SimDevice &target = plant.devices[5];
    console->search({QStringLiteral("12")}, QHostAddress(target.ip).toString());
    ASSERT_TRUE(rwtest::waitUntil([&] { return console->deviceCount() >= 1; }));
    ProcessEventsFor(300);
    EXPECT_EQ(console->deviceCount(), 1);
    EXPECT_NE(console->registry.FindDevice(target.key()), nullptr);

    // The PC learnt the address from the device itself, as on site.
    QString neighbours;
    ASSERT_TRUE(
        lab.ip({"-n", lab.pcNamespace(), "neigh", "show", QHostAddress(target.ip).toString()}, &neighbours));
    EXPECT_TRUE(neighbours.contains(MacText(target.mac).toLower())) << neighbours.toStdString();
}

TEST_F(LabSearch, ReportsReachThePcByBroadcast)
{
    const Plant plant = GeneratePlant(QStringLiteral("ring:3+serial:1"));
    // On Linux a socket bound to one address does not receive datagrams sent
    // to 255.255.255.255, so the console listens on every address of the PC
    // namespace here.
    ASSERT_NO_FATAL_FAILURE(start(plant, {}, QStringLiteral("")));
    if (IsSkipped())
        return;

    // A port message of the serial device server, broadcast by the plant
    // (no monitoring address), becomes an alarm row while nothing is pending.
    sim->write("message NS-4 COM1 online\n");
    ASSERT_TRUE(rwtest::waitUntil([&] { return console->alarms.count() >= 1; }));
    EXPECT_EQ(console->alarms.at(0).Device, "192.168.1.4");
    EXPECT_EQ(console->alarms.at(0).MsgDescription, "COM1 online");
}

TEST(LabConsoleGuard, OpensOnlyLoopbackOutsideTheLab)
{
    rwtest::TempHome home;
    rwtest::LabConsole console(home.home());
    EXPECT_THROW(console.open(QStringLiteral("10.77.0.1"), 0), rw::NetworkError);
    EXPECT_THROW(console.open(QStringLiteral(""), 0), rw::NetworkError);
    EXPECT_FALSE(console.endpoint.isOpen());
    EXPECT_NO_THROW(console.open(QStringLiteral("127.0.0.1"), 0));
    EXPECT_TRUE(console.endpoint.isOpen());
}
