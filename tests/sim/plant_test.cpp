/*
 * Tests the plant file format. ParsePlant turns a JSON object with a device list into a Plant and
 * fills in defaults for the fields a device leaves out. PlantToJson writes a Plant that ParsePlant
 * reads back as an equal value. The refusal messages tested here name the device index and the
 * field at fault. ParseMac, ParseAddress and their text counterparts are also tested alone,
 * LoadPlantFile is run on the committed demo file and on a missing path, and CheckPlantLinks is
 * run on neighbour entries that do not point back.
 */
#include "sim/plant.h"
#include "sim/plant_generator.h"

#include <gtest/gtest.h>

using namespace rw::sim;

namespace {

// Builds the six raw MAC bytes from bare hex digits, so expectations do not depend on ParseMac,
// the code under test.
QByteArray Mac(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// A device with every field, then one with only the required ones.
const char kTwoDevices[] = R"({"description": "two", "devices": [
  {"mac": "02:52:57:00:00:0a", "type": "11", "tab": "10", "ip": "192.168.1.10", "mask": "255.255.0.0",
   "gateway": "192.168.1.254", "name": "泵房", "location": "Hall 1", "model": "RW-8GE", "version": "V7",
   "monitorIp": "10.0.0.9", "ringNum": 3, "links": "10", "power": "01",
   "rings": [{"id": 7, "type": 1, "ports": [1, 2], "farPorts": [4, 5],
              "neighbours": ["MAC02525700000B", null]}]},
  {"mac": "02525700000B", "ip": "192.168.1.11"}
]})";

} // namespace

TEST(PlantFile, ReadsEveryFieldAndFillsDefaults)
{
    // The first device gives each field in the file, with the MAC in colon form. The second gives
    // its MAC as bare digits and leaves out everything but the two required fields.
    const Plant p = ParsePlant(kTwoDevices);
    ASSERT_EQ(p.devices.size(), 2u);
    EXPECT_EQ(p.description, "two");

    const SimDevice &a = p.devices[0];
    // The colon text "02:52:57:00:00:0a" reads as the same six bytes as bare hex, and key() gives
    // the uppercase "MAC" form used in neighbour lists and messages.
    EXPECT_EQ(a.mac, Mac("02525700000A"));
    EXPECT_EQ(a.key(), "MAC02525700000A");
    // Type and tab are written as hex texts, so "11" becomes 0x11, not eleven.
    EXPECT_EQ(a.type, 0x11);
    EXPECT_EQ(a.tab, 0x10);
    EXPECT_EQ(a.ip, 0xC0A8010Au);
    EXPECT_EQ(a.mask, 0xFFFF0000u);
    EXPECT_EQ(a.gateway, 0xC0A801FEu);
    EXPECT_EQ(a.name, QStringLiteral("泵房"));
    EXPECT_EQ(a.location, "Hall 1");
    EXPECT_EQ(a.model, "RW-8GE");
    // The port count comes from the model text: "RW-8GE" gives 8, and the default model "RW-S1010"
    // on the second device gives 10.
    EXPECT_EQ(a.portCount(), 8);
    EXPECT_EQ(a.version, "V7");
    EXPECT_EQ(a.monitorIp, 0x0A000009u);
    EXPECT_EQ(a.announcedRingNum(), 3);
    EXPECT_EQ(a.links, "10");
    EXPECT_EQ(a.power, "01");
    ASSERT_EQ(a.rings.size(), 1u);
    EXPECT_EQ(a.rings[0].id, 7);
    EXPECT_EQ(a.rings[0].type, 1);
    // Each port end pairs the local port, the far port and the neighbour. Here ports [1, 2] and
    // farPorts [4, 5] pair up by position.
    EXPECT_EQ(a.rings[0].first, (PortEnd{1, 4, Mac("02525700000B")}));
    // A null neighbour reads back as six zero bytes, the same value a default PortEnd holds.
    EXPECT_EQ(a.rings[0].second, (PortEnd{2, 5, QByteArray(6, '\0')}));

    const SimDevice &b = p.devices[1];
    EXPECT_EQ(b.type, 0x11);
    EXPECT_EQ(b.tab, 0x13);
    EXPECT_EQ(b.mask, 0xFFFFFF00u);
    EXPECT_EQ(b.gateway, 0u);
    EXPECT_EQ(b.monitorIp, 0u);
    EXPECT_EQ(b.model, "RW-S1010");
    EXPECT_EQ(b.portCount(), 10);
    EXPECT_EQ(b.power, "11");
    EXPECT_TRUE(b.rings.empty());
    EXPECT_EQ(b.announcedRingNum(), 0);
}

TEST(PlantFile, RefusesBadFilesNamingDeviceAndField)
{
    // Builds a file with one device that is valid apart from the extra fields passed in, so each
    // case tests one field alone.
    const auto dev = [](const char *fields) {
        return QByteArray(R"({"devices": [{"mac": "02:52:57:00:00:01", "ip": "10.0.0.1")") + fields + "}]}";
    };
    const std::vector<std::pair<QByteArray, const char *>> cases{
        {"{\"devices\": [", "not valid JSON"},
        {"[]", "one JSON object"},
        {"{}", "'devices' is missing"},
        {R"({"devices": [], "colour": 1})", "unknown field 'colour'"},
        {R"({"devices": [{"ip": "10.0.0.1"}]})", "device 0: 'mac' is missing"},
        {R"({"devices": [{"mac": "02:52:57:00:00", "ip": "10.0.0.1"}]})", "is not a MAC address"},
        {R"({"devices": [{"mac": "02:52:57:00:00:01"}]})", "'ip' is missing"},
        {R"({"devices": [{"mac": "02:52:57:00:00:01", "ip": "10.0.0.1"},
                         {"mac": "025257000001", "ip": "10.0.0.2"}]})",
         "device 1: MAC 02:52:57:00:00:01 is used twice"},
        {dev(R"(, "nmae": "x")"), "device 0: unknown field 'nmae'"},
        {dev(R"(, "type": "13")"), "'type' must be \"11\""},
        {dev(R"(, "tab": "1")"), "'tab' must be two hexadecimal digits"},
        {dev(R"(, "mask": "255.255.0")"), "'mask': '255.255.0' is not a dotted IPv4 address"},
        {dev(R"(, "gateway": "1.2.3.256")"), "'gateway'"},
        {dev(R"(, "name": 5)"), "'name' must be a text"},
        {dev(R"(, "name": "0123456789012345678901")"), "'name' is longer than 21 bytes"},
        {dev(R"(, "location": "一二三四五六七八九十甲")"), "'location' is longer than 21 bytes"},
        // Longer model and version texts would make status reports longer than
        // the console's 512-byte receive buffer.
        {dev(QByteArray(R"(, "model": ")") + QByteArray(201, 'M') + '"'), "'model' is longer than 200 bytes"},
        // GBK bytes count: 101 + 50 x 2.
        {dev(QByteArray(R"(, "version": ")") + QByteArray(101, 'V') + QString(50, QChar(0x7248)).toUtf8() + '"'),
         "'version' is longer than 200 bytes"},
        {dev(R"(, "rings": {})"), "'rings' must be a list"},
        {dev(R"(, "rings": [{},{},{},{},{},{},{}])"), "7 ring slots; a device has at most 6"},
        {dev(R"(, "rings": [{"id": 1, "type": 0, "ports": [1, 256], "farPorts": [1, 1], "neighbours": [null, null]}])"),
         "ring slot 1: a port must be a whole number from 0 to 255"},
        {dev(R"(, "rings": [{"id": 1.5, "type": 0, "ports": [1, 2], "farPorts": [1, 1], "neighbours": [null, null]}])"),
         "'id' must be a whole number"},
        {dev(R"(, "rings": [{"id": 1, "type": 0, "ports": [1, 2], "farPorts": [1, 1], "neighbours": [null]}])"),
         "'neighbours' must be a list of two"},
        {dev(R"(, "rings": [{"id": 1, "type": 0, "ports": [1, 2], "farPorts": [1, 1], "neighbours": ["x", null]}])"),
         "ring slot 1: 'x' is not a MAC address"},
        {dev(R"(, "rings": [{"id": 1, "type": 0, "ports": [1, 2], "farPorts": [1, 1], "neighbours": [null, null], "far": 1}])"),
         "unknown field 'far' in ring slot 1"},
        {dev(R"(, "links": "1021")"), "'links' may hold only 0 and 1"},
        {dev(R"(, "links": "00000000000")"), "'links' names 11 ports; the model 'RW-S1010' has 10"},
        {dev(R"(, "power": "1")"), "'power' must name both power inputs"},
        {dev(R"(, "ringNum": -1)"), "'ringNum' must be a whole number"},
    };
    // Each case only needs its message to appear somewhere in the error text. A file that parses
    // without error is reported as a failure.
    for (const auto &[json, message] : cases) {
        SCOPED_TRACE(json.toStdString());
        try {
            ParsePlant(json);
            ADD_FAILURE() << "accepted";
        } catch (const PlantError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(message))) << e.message().toStdString();
        }
    }
}

TEST(PlantFile, MacAndAddressTexts)
{
    // Colon, dash and bare forms are accepted, in either case, with or without the MAC prefix, and
    // with surrounding spaces.
    for (const char *text : {"02:52:57:00:00:0a", "02-52-57-00-00-0A", "02525700000a", "MAC02525700000A",
                             "MAC:02-52-57-00-00-0A", " 02:52:57:00:00:0A "})
        EXPECT_EQ(ParseMac(text), Mac("02525700000A")) << text;
    // Refused inputs: empty text, five groups, a non-hex digit, dots as separators, and thirteen
    // digits.
    for (const char *text : {"", "02:52:57:00:00", "02:52:57:00:00:0G", "02.52.57.00.00.0A", "0252570000AB1"})
        EXPECT_THROW(ParseMac(text), PlantError) << text;
    EXPECT_EQ(MacText(Mac("02525700000A")), "02:52:57:00:00:0A");

    EXPECT_EQ(ParseAddress("192.168.1.254"), 0xC0A801FEu);
    for (const char *text : {"", "1.2.3", "1.2.3.4.5", "1.2.3.x", "1.2.3.-4", "1..3.4", "+1.2.3.4"})
        EXPECT_THROW(ParseAddress(text), PlantError) << text;
    EXPECT_EQ(AddressText(0xC0A801FEu), "192.168.1.254");
}

// Round trip on a file that sets every field, including a null neighbour and non-ASCII text.
TEST(PlantFile, WritesWhatItReads)
{
    const Plant p = ParsePlant(kTwoDevices);
    EXPECT_EQ(ParsePlant(PlantToJson(p)), p);
}

TEST(PlantFile, CommittedDemoPlantIsTheDemoGenerator)
{
    // resources/plants/demo.json is what `ringwatch-sim --gen demo --dump-plant` writes.
    const Plant file = LoadPlantFile(QStringLiteral(RW_TEST_SOURCE_DIR "/resources/plants/demo.json"));
    // If the generator's demo recipe changes, the committed file must be dumped again or this
    // comparison fails.
    EXPECT_EQ(file, GeneratePlant(QStringLiteral("demo")));
    EXPECT_TRUE(CheckPlantLinks(file).isEmpty()) << CheckPlantLinks(file).join('\n').toStdString();
}

TEST(PlantFile, MissingFileNamesThePath)
{
    try {
        // Opening a path that does not exist must raise PlantError, not return an empty plant.
        LoadPlantFile(QStringLiteral("/nonexistent/plant.json"));
        ADD_FAILURE() << "no error";
    } catch (const PlantError &e) {
        EXPECT_TRUE(e.message().contains("/nonexistent/plant.json"));
    }
}

TEST(PlantLinks, ReportsNeighboursThatDoNotPointBack)
{
    // Device 01's port 1 names 02 at port 2, and its port 2 names 09, which is not in the plant.
    // Device 02's port 2 names 01 at port 3, and 01 has no ring port 3.
    Plant p = ParsePlant(R"({"devices": [
      {"mac": "02:52:57:00:00:01", "ip": "10.0.0.1",
       "rings": [{"id": 1, "type": 0, "ports": [1, 2], "farPorts": [2, 1],
                  "neighbours": ["02:52:57:00:00:02", "02:52:57:00:00:09"]}]},
      {"mac": "02:52:57:00:00:02", "ip": "10.0.0.2",
       "rings": [{"id": 1, "type": 0, "ports": [1, 2], "farPorts": [2, 3],
                  "neighbours": [null, "02:52:57:00:00:01"]}]}]})");
    // The three problems are expected in device order and then port order, and the checks below
    // rely on that order.
    const QStringList problems = CheckPlantLinks(p);
    // 01 port 1 -> 02 port 2: 02 port 2 points back, but at port 3.
    // 01 port 2 -> 09: not in the plant. 02 port 2 -> 01 port 3: no such port.
    ASSERT_EQ(problems.size(), 3) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].contains("MAC025257000001 port 1: MAC025257000002 port 2 does not point back"));
    EXPECT_TRUE(problems[1].contains("neighbour MAC025257000009 is not in the plant"));
    EXPECT_TRUE(problems[2].contains("MAC025257000002 port 2"));

    // Pointing 02's port 2 at 01's port 1 closes the first link, and clearing 01's second port end
    // removes the reference to 09, so no problem is left.
    p.devices[1].rings[0].second.farPort = 1;
    p.devices[0].rings[0].second = PortEnd{};
    EXPECT_TRUE(CheckPlantLinks(p).isEmpty()) << CheckPlantLinks(p).join('\n').toStdString();
}
