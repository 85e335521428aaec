#include "devices/registry.h"
#include "protocol/replies.h"

#include "alarms/alarm_list.h"
#include "i18n/message_catalog.h"
#include "support/fake_messages.h"
#include "support/temp_home.h"
#include "topology/diagram/diagram_document.h"

#include <QFile>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using namespace rw;

namespace {

DeviceAnnouncement announcement(const QString &key, const QString &name, const QString &ip, quint32 address)
{
    DeviceAnnouncement r;
    r.key = key;
    r.name = name;
    r.ip = ip;
    r.addressNumber = address;
    r.dType = QStringLiteral("11");
    r.ringNum = QStringLiteral("1");
    r.tab = QStringLiteral("13");
    return r;
}

quint32 addr(int a, int b, int c, int d)
{
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}

class RegistryTest : public ::testing::Test
{
protected:
    QStandardItem *root() const { return tree.invisibleRootItem()->child(0); }
    QStringList nodeTexts() const
    {
        QStringList out;
        for (int i = 0; i < root()->rowCount(); ++i)
            out << root()->child(i)->text();
        return out;
    }
    void add(const QString &key, const QString &name, const QString &ip, quint32 address = 0)
    {
        registry.AddDevice(announcement(key, name, ip, address));
    }

    rwtest::TempHome home;
    DiagramDocument doc;
    QStandardItemModel tree;
    MessageCatalog catalog;
    rwtest::FakeMessages messages;
    AlarmList alarms;
    rwtest::FakeClock clock;
    DeviceRegistry registry{doc, tree, catalog, messages, alarms, home.home(), clock};
};

} // namespace

TEST_F(RegistryTest, AnnouncedTextsAreCutToTheRecordsFieldWidths)
{
    DeviceAnnouncement r = announcement("MAC000000000001", QString(40, 'n'), "10.0.0.1", 1);
    r.ringNum = QStringLiteral("1234567");
    r.tab = QString(31, 't');
    r.rings[5].secondNeighbour = QString(33, 'd');
    r.rings[0].ringId = QStringLiteral("12");
    r.location = QString(31, 'x') + QString::fromUtf8("😀"); // a surrogate pair across the limit
    TMyGroup *g = registry.AddDevice(r);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->caption(), QString(32, 'n'));
    EXPECT_EQ(g->userData().get("RingNum"), "123456");
    EXPECT_EQ(g->userData().get("tab"), QString(30, 't'));
    EXPECT_EQ(g->userData().get("L_Device"), QString(32, 'd'));
    EXPECT_EQ(g->userData().get("Rid1"), "12");
    EXPECT_EQ(g->userData().get("Location"), QString(31, 'x'));
}

TEST_F(RegistryTest, ADeviceGetsAShapeAndATreeNode)
{
    TMyGroup *g =
        registry.AddDevice(announcement("MAC0011223344AB", "Line-3", "192.168.1.20", addr(192, 168, 1, 20)));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(registry.FindDevice("MAC0011223344AB"), g);
    EXPECT_EQ(registry.FindDevice("mac0011223344ab"), nullptr);
    EXPECT_EQ(g->position(), QPointF(40, 60));
    EXPECT_EQ(g->caption(), "Line-3");
    EXPECT_EQ(g->infoText(), "Line-3");
    EXPECT_EQ(g->labelAlignment(), Qt::AlignHCenter);
    EXPECT_EQ(g->image()->brightness(), 0);

    EXPECT_EQ(root()->text(), "设备数量：1");
    EXPECT_EQ(registry.DeviceCount(), 1);
    QStandardItem *node = root()->child(0);
    EXPECT_EQ(node->text(), "Line-3");
    EXPECT_EQ(node->data(Qt::UserRole).toUInt(), 0xC0A80114u);
    ASSERT_EQ(node->rowCount(), 2);
    EXPECT_EQ(node->child(0)->text(), "IP:192.168.1.20");
    EXPECT_EQ(node->child(1)->text(), "MAC:00-11-22-33-44-AB");
}

TEST_F(RegistryTest, AttributesAreAddedInTheirFixedOrder)
{
    DeviceAnnouncement r = announcement("MAC000000000001", "n", "10.0.0.1", 1);
    r.mask = QStringLiteral("255.0.0.0");
    r.gateway = QStringLiteral("10.0.0.254");
    r.location = QStringLiteral("L7");
    r.rings[0] = {"5", "0", "1", "2", "MAC000000000002", "3", "4", "MAC000000000003"};
    r.rings[5] = {"9", "1", "11", "12", "MAC00000000000B", "13", "14", "MAC00000000000C"};
    TMyGroup *g = registry.AddDevice(r);
    ASSERT_NE(g, nullptr);

    const QStringList expectedKeys{
        "D_Type", "IP",        "SubNet_Mask", "Default_GateWay", "Location",  "RingNum",  "RTp1", "Rid1",
        "A_Port", "AHis_Port", "A_Device",    "B_Port",          "BHis_Port", "B_Device", "RTp2", "Rid2",
        "C_Port", "CHis_Port", "C_Device",    "D_Port",          "DHis_Port", "D_Device", "RTp3", "Rid3",
        "E_Port", "EHis_Port", "E_Device",    "F_Port",          "FHis_Port", "F_Device", "RTp4", "Rid4",
        "G_Port", "GHis_Port", "G_Device",    "H_Port",          "HHis_Port", "H_Device", "RTp5", "Rid5",
        "I_Port", "IHis_Port", "I_Device",    "J_Port",          "JHis_Port", "J_Device", "RTp6", "Rid6",
        "K_Port", "KHis_Port", "K_Device",    "L_Port",          "LHis_Port", "L_Device", "tab",  "Lost"};
    EXPECT_EQ(g->userData().keys(), expectedKeys);

    const std::pair<const char *, const char *> values[] = {
        {"D_Type", "11"},
        {"IP", "10.0.0.1"},
        {"SubNet_Mask", "255.0.0.0"},
        {"Default_GateWay", "10.0.0.254"},
        {"Location", "L7"},
        {"RingNum", "1"},
        {"Rid1", "5"},
        {"RTp1", "0"},
        {"A_Port", "1"},
        {"AHis_Port", "2"},
        {"A_Device", "MAC000000000002"},
        {"B_Port", "3"},
        {"BHis_Port", "4"},
        {"B_Device", "MAC000000000003"},
        {"Rid6", "9"},
        {"RTp6", "1"},
        {"K_Port", "11"},
        {"KHis_Port", "12"},
        {"K_Device", "MAC00000000000B"},
        {"L_Port", "13"},
        {"LHis_Port", "14"},
        {"L_Device", "MAC00000000000C"},
        {"C_Port", ""},
        {"tab", "13"},
        {"Lost", "0"},
    };
    for (auto [key, value] : values)
        EXPECT_EQ(g->userData().get(key), QString::fromUtf8(value)) << key;
}

TEST_F(RegistryTest, TheSameKeyTwiceAddsOneDeviceAndKeepsTheFirstAttributes)
{
    add("MAC0011223344AB", "first", "10.0.0.1", 1);
    EXPECT_EQ(registry.AddDevice(announcement("MAC0011223344AB", "second", "10.0.0.2", 2)), nullptr);
    EXPECT_EQ(doc.shapeCount(), 2);
    EXPECT_EQ(registry.DeviceCount(), 1);
    EXPECT_EQ(nodeTexts(), QStringList({"first"}));
    EXPECT_EQ(registry.FindDevice("MAC0011223344AB")->userData().get("IP"), "10.0.0.1");
}

TEST_F(RegistryTest, AnUnnamedDeviceIsLabelledByItsOrdinal)
{
    add("MAC000000000001", "a", "10.0.0.1");
    add("MAC000000000002", "", "10.0.0.2");
    add("MAC000000000003", "", "10.0.0.3");
    EXPECT_EQ(nodeTexts(), QStringList({"a", "交换机2", "交换机3"}));
    EXPECT_EQ(registry.FindDevice("MAC000000000003")->infoText(), "交换机3");
    EXPECT_EQ(registry.FindDevice("MAC000000000003")->caption(), "");
}

TEST_F(RegistryTest, RepeatedAddressesRaiseOneRowPerRepeat)
{
    add("MAC000000000001", "a", "10.0.0.5");
    add("MAC000000000002", "b", "10.0.0.5 "); // the line is trimmed
    add("MAC000000000003", "c", "10.0.0.5");
    add("MAC00000000000a", "d", "10.0.0.6"); // keys differ only in case: one MAC
    add("MAC00000000000A", "e", "10.0.0.7");
    registry.CheckDuplicates();

    ASSERT_EQ(alarms.count(), 3);
    const QString ipRow[] = {"设备IP地址重复", "IP:10.0.0.5", "有两个或以上的设备IP地址重复,请重新设置"};
    for (int row : {0, 1}) {
        EXPECT_EQ(alarms.at(row).MsgType, ipRow[0]);
        EXPECT_EQ(alarms.at(row).Device, ipRow[1]);
        EXPECT_EQ(alarms.at(row).MsgDescription, ipRow[2]);
    }
    EXPECT_EQ(alarms.at(2).MsgType, "设备MAC地址重复");
    EXPECT_EQ(alarms.at(2).Device, "MAC:00-00-00-00-00-0A");
    EXPECT_EQ(alarms.at(2).MsgDescription, "有两个或以上的设备MAC地址重复,请重新设置");
    EXPECT_TRUE(alarms.at(0).Happen_T.contains("8:30:00")) << alarms.at(0).Happen_T.toStdString();
}

TEST_F(RegistryTest, SortPutsHighAddressesFirstAndKeepsEachNodesChildren)
{
    const struct
    {
        const char *key;
        const char *name;
        quint32 address;
    } devices[] = {
        {"MAC000000000001", "d10.0.0.2", addr(10, 0, 0, 2)},
        {"MAC000000000002", "d200.1.1.1", addr(200, 1, 1, 1)},
        {"MAC000000000003", "d10.0.0.1", addr(10, 0, 0, 1)},
        {"MAC000000000004", "d128.0.0.0", addr(128, 0, 0, 0)},
        {"MAC000000000005", "d127.255.255.255", addr(127, 255, 255, 255)},
        {"MAC000000000006", "d10.0.0.1 again", addr(10, 0, 0, 1)},
        {"MAC000000000007", "d255.255.255.255", addr(255, 255, 255, 255)},
    };
    for (const auto &d : devices)
        add(d.key, d.name, "ip", d.address);
    registry.SortDeviceNodes();

    EXPECT_EQ(nodeTexts(), QStringList({"d128.0.0.0", "d200.1.1.1", "d255.255.255.255", "d10.0.0.1",
                                        "d10.0.0.1 again", "d10.0.0.2", "d127.255.255.255"}));
    QStandardItem *first = root()->child(0);
    ASSERT_EQ(first->rowCount(), 2);
    EXPECT_EQ(first->child(1)->text(), "MAC:00-00-00-00-00-04");
    EXPECT_EQ(root()->child(6)->child(1)->text(), "MAC:00-00-00-00-00-05");
    EXPECT_EQ(registry.deviceKeys().first(), "MAC000000000004");
    // Every line keeps a valid index into the model after the sort.
    for (int row = 0; row < root()->rowCount(); ++row)
        for (int line = 0; line < 2; ++line) {
            const QModelIndex index = root()->child(row)->child(line)->index();
            ASSERT_TRUE(index.isValid()) << row << "/" << line;
            EXPECT_EQ(tree.itemFromIndex(index), root()->child(row)->child(line));
        }
}

TEST_F(RegistryTest, NodesWithoutAddressKeepTheirPlaceAmongEquals)
{
    add("MAC000000000001", "b", "ip", 2);
    root()->appendRow(new QStandardItem("no address"));
    add("MAC000000000002", "a", "ip", 1);
    registry.SortDeviceNodes();
    EXPECT_EQ(root()->rowCount(), 3);
    EXPECT_TRUE(nodeTexts().contains("no address"));
    EXPECT_LT(nodeTexts().indexOf("a"), nodeTexts().indexOf("b")) << nodeTexts().join(',').toStdString();
}

TEST_F(RegistryTest, AMissingOrBrokenLibraryShowsTheMessageForEveryAnnouncement)
{
    QFile::remove(home.sysFile("NewTarnwickLib.lib"));
    add("MAC000000000001", "a", "10.0.0.1");
    add("MAC000000000002", "b", "10.0.0.2");
    EXPECT_EQ(messages.texts(), QStringList({"系统文件丢失!", "系统文件丢失!"}));
    EXPECT_EQ(messages.shown.at(0).kind, "plain");
    EXPECT_EQ(doc.shapeCount(), 0);
    EXPECT_EQ(root()->rowCount(), 0);
    EXPECT_EQ(root()->text(), "设备数量：0");

    QFile f(home.sysFile("NewTarnwickLib.lib"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"format\":\"ringwatch-shape-library\",\"version\":1,\"shapes\":{}}");
    f.close();
    add("MAC000000000003", "c", "10.0.0.3");
    EXPECT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(doc.shapeCount(), 0);
}

TEST_F(RegistryTest, ALibraryBrokenAfterStartIsNoticed)
{
    add("MAC000000000001", "a", "10.0.0.1");
    ASSERT_EQ(registry.DeviceCount(), 1);
    QFile f(home.sysFile("NewTarnwickLib.lib"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{");
    f.close();
    add("MAC000000000002", "b", "10.0.0.2");
    EXPECT_EQ(messages.texts(), QStringList({"系统文件丢失!"}));
    EXPECT_EQ(registry.DeviceCount(), 1);
}

TEST_F(RegistryTest, ClearDevicesEmptiesDiagramAndTree)
{
    add("MAC000000000001", "", "10.0.0.1");
    add("MAC000000000002", "", "10.0.0.2");
    registry.ClearDevices();
    EXPECT_EQ(root()->text(), "设备数量：0");
    EXPECT_EQ(root()->rowCount(), 0);
    EXPECT_EQ(doc.shapeCount(), 0);
    EXPECT_EQ(registry.FindDevice("MAC000000000001"), nullptr);
    add("MAC000000000002", "", "10.0.0.2");
    EXPECT_EQ(nodeTexts(), QStringList({"交换机1"}));
}

TEST_F(RegistryTest, TheCountIsTheRegistrysOwnAndTheRootFollowsTheLanguage)
{
    add("MAC000000000001", "", "10.0.0.1");
    root()->setText("设备数量：abc"); // whatever else wrote there
    add("MAC000000000002", "", "10.0.0.2");
    EXPECT_EQ(registry.DeviceCount(), 2);
    EXPECT_EQ(root()->text(), "设备数量：2");
    EXPECT_EQ(nodeTexts(), QStringList({"交换机1", "交换机2"}));
    registry.refreshTexts();
    EXPECT_EQ(root()->text(), "设备数量：2");
}

TEST_F(RegistryTest, DevicesAreFoundByKeyNeverByTheirRowText)
{
    add("MAC0000000000AA", "a", "10.0.0.1", 2);
    add("MAC0000000000BB", "b", "10.0.0.2", 1);
    root()->appendRow(new QStandardItem("no device"));
    EXPECT_EQ(registry.deviceKeys(), QStringList({"MAC0000000000AA", "MAC0000000000BB"}));
    QStandardItem *node = registry.nodeOf("MAC0000000000BB");
    ASSERT_NE(node, nullptr);
    node->setText("renamed by hand");
    node->child(1)->setText("MAC:garbage");
    EXPECT_EQ(registry.keyAt(node->index()), "MAC0000000000BB");
    EXPECT_EQ(registry.keyAt(node->child(0)->index()), "MAC0000000000BB");
    EXPECT_EQ(registry.keyAt(node->child(1)->index()), "MAC0000000000BB");
    EXPECT_EQ(registry.keyAt(root()->index()), "");
    EXPECT_EQ(registry.keyAt(QModelIndex()), "");
    EXPECT_EQ(registry.nodeOf("MAC0000000000CC"), nullptr);
    EXPECT_EQ(node->data(DeviceRegistry::DeviceTypeRole).toInt(), int(DeviceType::Switch));
    EXPECT_EQ(registry.deviceAddresses(), QStringList({"10.0.0.1", "10.0.0.2"}));
}

TEST_F(RegistryTest, UpdatesReachShapeAndTreeTogether)
{
    add("MAC0000000000AA", "a", "10.0.0.1");
    registry.setNetwork("MAC0000000000AA", "10.0.0.9", "255.0.0.0", "10.0.0.254");
    QStandardItem *node = registry.nodeOf("MAC0000000000AA");
    EXPECT_EQ(node->child(0)->text(), "IP:10.0.0.9");
    EXPECT_EQ(registry.attribute("MAC0000000000AA", "IP"), "10.0.0.9");
    EXPECT_EQ(registry.attribute("MAC0000000000AA", "SubNet_Mask"), "255.0.0.0");
    EXPECT_EQ(registry.attribute("MAC0000000000AA", "Default_GateWay"), "10.0.0.254");
    // A known value is replaced by removing and adding its key: it moves last.
    EXPECT_EQ(registry.FindDevice("MAC0000000000AA")->userData().keys().last(), "Default_GateWay");

    registry.setNameAndNumber("MAC0000000000AA", "Press 4", "Hall B");
    EXPECT_EQ(node->text(), "Press 4");
    EXPECT_EQ(registry.FindDevice("MAC0000000000AA")->infoText(), "Press 4");
    EXPECT_EQ(registry.attribute("MAC0000000000AA", "Location"), "Hall B");

    EXPECT_FALSE(registry.markFound("MAC0000000000AA", "MAC0000000000BB", "MAC0000000000CC")); // not lost
    TMyGroup *g = registry.FindDevice("MAC0000000000AA")->asGroup();
    g->userData().set("Lost", "1");
    g->userData().remove("A_Device");
    g->image()->setBrightness(-50);
    EXPECT_TRUE(registry.markFound("MAC0000000000AA", "MAC0000000000BB", "MAC0000000000CC"));
    EXPECT_EQ(registry.attribute("MAC0000000000AA", "Lost"), "0");
    EXPECT_EQ(registry.attribute("MAC0000000000AA", "A_Device"), "MAC0000000000BB");
    EXPECT_EQ(registry.attribute("MAC0000000000AA", "B_Device"), ""); // present (empty): kept
    EXPECT_EQ(g->image()->brightness(), 0);
    EXPECT_FALSE(registry.markFound("MAC0000000000FF", "", ""));
}
