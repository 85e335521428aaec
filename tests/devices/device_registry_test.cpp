/*
 * Tests a device registry together with the tree model built over it. Each test feeds
 * announcements, lost records or updates into the registry, then reads the results back two ways.
 * From the registry it reads lookups by key and MAC, attribute strings, counts and duplicate
 * reports. From the tree it reads the root's count text, one row per listed device, and the IP and
 * MAC child rows under each. Sorting, clearing, lost devices, edits and the cap on new devices are
 * each checked through both views.
 */
#include "devices/registry.h"

#include "devices/device_tree_model.h"
#include "i18n/message_catalog.h"
#include "protocol/datagram_view.h"
#include "protocol/replies.h"
#include "support/tree_text.h"

#include <gtest/gtest.h>

using namespace rw;
using rwtest::treeIndex;
using rwtest::treeRows;
using rwtest::treeText;

namespace {

// Builds an announcement with fixed type "11", ring number "1" and tab "13". Tests rely on these
// values: type 11 reads back as DeviceType::Switch and the tab as "13".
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

// Packs four octets with the first one highest, so addr(192, 168, 1, 20) gives 0xC0A80114. Each
// octet is widened to quint32 before shifting, so an octet of 128 or more shifted by 24 cannot
// overflow a signed int.
quint32 addr(int a, int b, int c, int d)
{
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}

class RegistryTest : public ::testing::Test
{
protected:
    // Lists the display text of each device row under the root row, in row order.
    QStringList nodeTexts() const
    {
        QStringList out;
        for (int i = 0; i < treeRows(tree, {0}); ++i)
            out << tree.index(i, 0, tree.rootIndex()).data().toString();
        return out;
    }
    // Returns the registry's pointer; tests compare it with nullptr to detect a refused add, such
    // as a repeated key or one over the cap.
    const Device *add(const QString &key, const QString &name, const QString &ip, quint32 address = 0)
    {
        return registry.AddDevice(announcement(key, name, ip, address));
    }
    // Unknown attribute names read back as an empty string, as the NoSuchKey case checks.
    QString attr(const QString &key, const char *name) const
    {
        return registry.attribute(key, QString::fromLatin1(name));
    }

    // Members are constructed in declaration order, and the registry takes the catalog while the
    // tree takes both, so this order must be kept.
    MessageCatalog catalog;
    DeviceRegistry registry{catalog};
    DeviceTreeModel tree{registry, catalog};
};

} // namespace

// Each text is cut to its record width: a 40-character name keeps 32 characters, and ring number
// "1234567" keeps six digits, reading back as 123456.
TEST_F(RegistryTest, AnnouncedTextsAreCutToTheRecordsFieldWidths)
{
    DeviceAnnouncement r = announcement("MAC000000000001", QString(40, 'n'), "10.0.0.1", 1);
    r.ringNum = QStringLiteral("1234567");
    r.rings[0].ringId = QStringLiteral("12");
    r.location = QString(31, 'x') + QString::fromUtf8("😀"); // a surrogate pair across the limit
    const Device *d = registry.AddDevice(r);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, QString(32, 'n'));
    EXPECT_EQ(d->ringNum, 123456);
    EXPECT_EQ(attr(d->key, "RingNum"), "123456");
    EXPECT_EQ(attr(d->key, "Rid1"), "12");
    // The emoji's two UTF-16 units would straddle the width, so the pair is dropped whole rather
    // than split into a lone half.
    EXPECT_EQ(d->location, QString(31, 'x'));
}

TEST_F(RegistryTest, ADeviceIsARecordWithATreeRow)
{
    const Device *d = add("MAC0011223344AB", "Line-3", "192.168.1.20", addr(192, 168, 1, 20));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(registry.FindDevice("MAC0011223344AB"), d);
    EXPECT_EQ(registry.FindByMac(0x0011223344ABull), d);
    // Key lookup is case-sensitive, while FindByMac takes the 48-bit value written in the key's
    // hex digits.
    EXPECT_EQ(registry.FindDevice("mac0011223344ab"), nullptr);
    EXPECT_EQ(d->name, "Line-3");
    EXPECT_EQ(d->label, "Line-3");
    EXPECT_EQ(d->type(), DeviceType::Switch);
    EXPECT_EQ(d->tabText(), "13");
    EXPECT_FALSE(d->lost);

    EXPECT_EQ(treeText(tree, {0}), "设备数量：1");
    EXPECT_EQ(registry.DeviceCount(), 1);
    EXPECT_EQ(treeText(tree, {0, 0}), "Line-3");
    // The address role carries the packed number, here 0xC0A80114 from addr(192, 168, 1, 20).
    EXPECT_EQ(treeIndex(tree, {0, 0}).data(DeviceTreeModel::AddressNumberRole).toUInt(), 0xC0A80114u);
    ASSERT_EQ(treeRows(tree, {0, 0}), 2);
    EXPECT_EQ(treeText(tree, {0, 0, 0}), "IP:192.168.1.20");
    // The MAC line shows the key's twelve hex digits as six upper-case pairs joined by hyphens.
    EXPECT_EQ(treeText(tree, {0, 0, 1}), "MAC:00-11-22-33-44-AB");
    EXPECT_EQ(treeRows(tree, {0, 0, 0}), 0);
}

TEST_F(RegistryTest, AttributesComeInTheirFixedOrderWithTheirTexts)
{
    DeviceAnnouncement r = announcement("MAC000000000001", "n", "10.0.0.1", 1);
    r.mask = QStringLiteral("255.0.0.0");
    r.gateway = QStringLiteral("10.0.0.254");
    r.location = QStringLiteral("L7");
    // Initializer order is Rid, RTp, then port, far port and neighbour for each of the ring's two
    // links. The attribute list puts RTp before Rid, so the positions differ.
    r.rings[0] = {"5", "0", "1", "2", "MAC000000000002", "3", "4", "MAC000000000003"};
    r.rings[5] = {"9", "1", "11", "12", "MAC00000000000B", "13", "14", "MAC00000000000C"};
    const Device *d = registry.AddDevice(r);
    ASSERT_NE(d, nullptr);

    // The 56 keys are six leading fields, then 8 per ring for six rings, then tab and Lost. Ring n
    // uses the letters 2n-1 and 2n, so rings[5] fills K and L.
    const QStringList expectedKeys{
        "D_Type", "IP",        "SubNet_Mask", "Default_GateWay", "Location",  "RingNum",  "RTp1", "Rid1",
        "A_Port", "AHis_Port", "A_Device",    "B_Port",          "BHis_Port", "B_Device", "RTp2", "Rid2",
        "C_Port", "CHis_Port", "C_Device",    "D_Port",          "DHis_Port", "D_Device", "RTp3", "Rid3",
        "E_Port", "EHis_Port", "E_Device",    "F_Port",          "FHis_Port", "F_Device", "RTp4", "Rid4",
        "G_Port", "GHis_Port", "G_Device",    "H_Port",          "HHis_Port", "H_Device", "RTp5", "Rid5",
        "I_Port", "IHis_Port", "I_Device",    "J_Port",          "JHis_Port", "J_Device", "RTp6", "Rid6",
        "K_Port", "KHis_Port", "K_Device",    "L_Port",          "LHis_Port", "L_Device", "tab",  "Lost"};
    QStringList keys;
    for (const auto &kv : DeviceAttributes(*d))
        keys << kv.first;
    EXPECT_EQ(keys, expectedKeys);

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
        {"C_Device", "MAC000000000000"}, // nobody
        {"tab", "13"},
        {"Lost", "0"},
        {"NoSuchKey", ""},
    };
    for (auto [key, value] : values)
        EXPECT_EQ(attr(d->key, key), QString::fromUtf8(value)) << key;
    // ring() and link() count rings from 1, so ring(1) is rings[0]. A neighbour is the numeric
    // value of its key, so MAC000000000002 gives 2. Link index 1 of ring 6 has far port 14, the
    // LHis_Port value.
    EXPECT_EQ(d->ring(1).ringId, 5);
    EXPECT_EQ(d->link(1, 0).neighbour, 2u);
    EXPECT_EQ(d->link(6, 1).farPort, 14);
}

TEST_F(RegistryTest, ADatagramDecodesToTheRecordItsAnnouncementGives)
{
    // Every byte of an announcement set, so that each field is read from its place.
    QByteArray datagram(244, '\0');
    // Fills each byte with i*7+3 (mod 256), so neighbouring fields hold different bytes and a
    // field read from the wrong offset would change the result.
    for (int i = 0; i < datagram.size(); ++i)
        datagram[i] = char(i * 7 + 3);
    datagram[0] = char(0x7F);
    const QByteArray name = QByteArray("  Pump ") + QByteArray::fromHex("b1c3") + QByteArray(14, ' ');
    datagram.replace(90, 21, name);
    const DatagramView view(datagram);
    // Decoding straight to a Device must equal decoding to an announcement and then converting it.
    // AnnouncedMac must read the same MAC as the full decode.
    EXPECT_EQ(DecodeAnnouncedDevice(view), DeviceFromAnnouncement(DecodeAnnouncement(view)));
    EXPECT_EQ(AnnouncedMac(view), DecodeAnnouncedDevice(view).mac);

    const QByteArray shortOne(10, '\x7F');
    const DatagramView cut(shortOne);
    // A datagram far shorter than an announcement must still give the same result by both paths.
    EXPECT_EQ(DecodeAnnouncedDevice(cut), DeviceFromAnnouncement(DecodeAnnouncement(cut)));
    EXPECT_EQ(DecodeAnnouncedDevice(cut).key, "MAC000000000000");
}

TEST_F(RegistryTest, TheSameKeyTwiceAddsOneDeviceAndKeepsTheFirstAttributes)
{
    int added = 0;
    QObject::connect(&registry, &DeviceRegistry::added, [&added] { ++added; });
    add("MAC0011223344AB", "first", "10.0.0.1", 1);
    // A repeated key is refused, and the added signal fires only for the first.
    EXPECT_EQ(add("MAC0011223344AB", "second", "10.0.0.2", 2), nullptr);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(registry.DeviceCount(), 1);
    EXPECT_EQ(nodeTexts(), QStringList({"first"}));
    EXPECT_EQ(registry.FindDevice("MAC0011223344AB")->ip, "10.0.0.1");
}

TEST_F(RegistryTest, AnUnnamedDeviceIsLabelledByItsOrdinal)
{
    add("MAC000000000001", "a", "10.0.0.1");
    add("MAC000000000002", "", "10.0.0.2");
    add("MAC000000000003", "", "10.0.0.3");
    // Unnamed devices are numbered from 1 in the order they are added, so the second and third get
    // 2 and 3 even though the first has a name. Only the label takes the number; the name stays
    // empty.
    EXPECT_EQ(nodeTexts(), QStringList({"a", "交换机2", "交换机3"}));
    EXPECT_EQ(registry.FindDevice("MAC000000000003")->label, "交换机3");
    EXPECT_EQ(registry.FindDevice("MAC000000000003")->name, "");
}

TEST_F(RegistryTest, TheDuplicateCheckReturnsOneRepeatPerRepeat)
{
    add("MAC000000000001", "a", "10.0.0.5");
    add("MAC000000000002", "b", "10.0.0.5 "); // the line is trimmed
    add("MAC000000000003", "c", "10.0.0.5");
    add("MAC00000000000a", "d", "10.0.0.6"); // keys differ only in case: one MAC
    add("MAC00000000000A", "e", "10.0.0.7");
    EXPECT_EQ(registry.DeviceCount(), 5);
    using Kind = DeviceRegistry::Repeat::Kind;
    EXPECT_EQ(registry.CheckDuplicates(), (QList<DeviceRegistry::Repeat>{{Kind::Ip, "IP:10.0.0.5"},
                                                                          {Kind::Ip, "IP:10.0.0.5"},
                                                                          {Kind::Mac, "MAC:00-00-00-00-00-0A"}}));
}

TEST_F(RegistryTest, SortPutsHighAddressesFirstAndKeepsEachRowsLines)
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
    // A view's current row follows its device through the sort.
    const QPersistentModelIndex held = treeIndex(tree, {0, 4});
    const QPersistentModelIndex heldLine = treeIndex(tree, {0, 4, 1});
    registry.SortDeviceNodes();

    EXPECT_EQ(nodeTexts(), QStringList({"d128.0.0.0", "d200.1.1.1", "d255.255.255.255", "d10.0.0.1",
                                        "d10.0.0.1 again", "d10.0.0.2", "d127.255.255.255"}));
    EXPECT_EQ(treeText(tree, {0, 0, 1}), "MAC:00-00-00-00-00-04");
    EXPECT_EQ(treeText(tree, {0, 6, 1}), "MAC:00-00-00-00-00-05");
    EXPECT_EQ(registry.deviceKeys().first(), "MAC000000000004");
    // The held device moves from row 4 to last, and its held MAC line still has it as parent.
    EXPECT_EQ(held.row(), 6);
    EXPECT_EQ(held.data().toString(), "d127.255.255.255");
    EXPECT_EQ(heldLine.parent(), QModelIndex(held));
    // Every device's first child must still report its own device's row as parent, so the model's
    // parent links must be rebuilt by the sort.
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(tree.parent(treeIndex(tree, {0, row, 0})).row(), row);
}

TEST_F(RegistryTest, DevicesWithoutAddressKeepTheirPlaceAmongEquals)
{
    add("MAC000000000001", "b", "ip", 2);
    Device none = DeviceFromAnnouncement(announcement("MAC000000000003", "no address", "x", 0));
    // Clears the address on a full Device record, then adds it directly, bypassing the
    // announcement path.
    none.addressNumber.reset();
    registry.AddDevice(none);
    add("MAC000000000002", "a", "ip", 1);
    registry.SortDeviceNodes();
    EXPECT_EQ(treeRows(tree, {0}), 3);
    EXPECT_TRUE(nodeTexts().contains("no address"));
    // Only the relative order of a (address 1) before b (address 2) is fixed; where the
    // addressless device lands is not checked.
    EXPECT_LT(nodeTexts().indexOf("a"), nodeTexts().indexOf("b")) << nodeTexts().join(',').toStdString();
}

TEST_F(RegistryTest, ClearDevicesEmptiesTheRecordsAndTheTree)
{
    int cleared = 0;
    QObject::connect(&registry, &DeviceRegistry::cleared, [&cleared] { ++cleared; });
    add("MAC000000000001", "", "10.0.0.1");
    add("MAC000000000002", "", "10.0.0.2");
    // The cleared signal fires once per clear, not once per removed device.
    registry.ClearDevices();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(treeText(tree, {0}), "设备数量：0");
    EXPECT_EQ(treeRows(tree, {0}), 0);
    EXPECT_EQ(registry.size(), 0);
    EXPECT_EQ(registry.FindDevice("MAC000000000001"), nullptr);
    add("MAC000000000002", "", "10.0.0.2");
    // After a clear the numbering of unnamed devices starts again from 1.
    EXPECT_EQ(nodeTexts(), QStringList({"交换机1"}));
}

TEST_F(RegistryTest, ALostDeviceIsKeptUnlistedUntilItReportsIn)
{
    add("MAC0000000000AA", "a", "10.0.0.1");
    Device lost = BareDevice("MAC0000000000BB");
    lost.name = lost.label = "saved";
    AddDeviceAttribute(lost, "IP", "10.0.0.2");
    AddDeviceAttribute(lost, "Port_A", "");
    AddDeviceAttribute(lost, "C_Device", "MAC0000000000AA");
    AddDeviceAttribute(lost, "Lost", "1");
    // A lost record is findable by key but is not counted, listed in deviceKeys or given a tree
    // row.
    ASSERT_NE(registry.AddLostDevice(lost), nullptr);
    EXPECT_EQ(registry.DeviceCount(), 1);
    EXPECT_EQ(treeRows(tree, {0}), 1);
    EXPECT_EQ(registry.deviceKeys(), QStringList({"MAC0000000000AA"}));
    const Device *d = registry.FindDevice("MAC0000000000BB");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->lost);
    EXPECT_EQ(d->typeText(), ""); // no type: no command can be sent to it
    QStringList keys;
    for (const auto &kv : DeviceAttributes(*d))
        keys << kv.first + "=" + kv.second;
    // Known attributes come in their fixed order. "Port_A" is not one of the fixed keys and is
    // listed after them.
    EXPECT_EQ(keys, QStringList({"IP=10.0.0.2", "C_Device=MAC0000000000AA", "Lost=1", "Port_A="}));

    int changed = 0;
    QObject::connect(&registry, &DeviceRegistry::changed, [&changed] { ++changed; });
    EXPECT_FALSE(registry.markFound("MAC0000000000AA", "MAC0000000000BB", "MAC0000000000CC")); // not lost
    // markFound takes the lost key and its two neighbours, which become A_Device and B_Device. It
    // clears the lost flag, sets Lost to "0" and emits changed once. It returns false for a device
    // that is not lost and for an unknown key.
    EXPECT_TRUE(registry.markFound("MAC0000000000BB", "MAC0000000000AA", "MAC0000000000CC"));
    EXPECT_FALSE(d->lost);
    EXPECT_EQ(attr(d->key, "Lost"), "0");
    EXPECT_EQ(attr(d->key, "A_Device"), "MAC0000000000AA");
    EXPECT_EQ(attr(d->key, "B_Device"), "MAC0000000000CC");
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(registry.markFound("MAC0000000000FF", "", ""));
}

TEST_F(RegistryTest, TheRootFollowsTheLanguageAndTheCount)
{
    add("MAC000000000001", "", "10.0.0.1");
    add("MAC000000000002", "", "10.0.0.2");
    EXPECT_EQ(treeText(tree, {0}), "设备数量：2");
    // Rebuilding the texts must keep the current count in the root row.
    tree.refreshTexts();
    EXPECT_EQ(treeText(tree, {0}), "设备数量：2");
}

TEST_F(RegistryTest, DevicesAreFoundByKeyNeverByTheirRowText)
{
    add("MAC0000000000AA", "a", "10.0.0.1", 2);
    add("MAC0000000000BB", "b", "10.0.0.2", 1);
    // deviceKeys follows the order of addition, not address: AA has address 2 and is still first.
    EXPECT_EQ(registry.deviceKeys(), QStringList({"MAC0000000000AA", "MAC0000000000BB"}));
    const QModelIndex node = tree.indexOfKey("MAC0000000000BB");
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ(tree.keyAt(node), "MAC0000000000BB");
    // A device row and both of its child lines all resolve to the device's key. The root row and
    // an invalid index resolve to an empty key.
    EXPECT_EQ(tree.keyAt(tree.index(0, 0, node)), "MAC0000000000BB");
    EXPECT_EQ(tree.keyAt(tree.index(1, 0, node)), "MAC0000000000BB");
    EXPECT_EQ(tree.keyAt(tree.rootIndex()), "");
    EXPECT_EQ(tree.keyAt(QModelIndex()), "");
    EXPECT_FALSE(tree.indexOfKey("MAC0000000000CC").isValid());
    EXPECT_EQ(node.data(DeviceTreeModel::DeviceTypeRole).toInt(), int(DeviceType::Switch));
    EXPECT_EQ(registry.deviceAddresses(), QStringList({"10.0.0.1", "10.0.0.2"}));
    // rowsWithAddress maps an IP to the tree rows of the devices that have it.
    EXPECT_EQ(registry.rowsWithAddress("10.0.0.2"), QList<int>({1}));
}

TEST_F(RegistryTest, UpdatesReachTheRecordTheIndexesAndTheTree)
{
    add("MAC0000000000AA", "a", "10.0.0.1");
    int changedRows = 0;
    QObject::connect(&tree, &QAbstractItemModel::dataChanged, [&changedRows] { ++changedRows; });
    registry.setNetwork("MAC0000000000AA", "10.0.0.9", "255.0.0.0", "10.0.0.254");
    EXPECT_EQ(treeText(tree, {0, 0, 0}), "IP:10.0.0.9");
    EXPECT_EQ(attr("MAC0000000000AA", "IP"), "10.0.0.9");
    EXPECT_EQ(attr("MAC0000000000AA", "SubNet_Mask"), "255.0.0.0");
    EXPECT_EQ(attr("MAC0000000000AA", "Default_GateWay"), "10.0.0.254");
    // setNetwork re-indexes the device by address: the old IP no longer finds a row, and the new
    // one finds row 0.
    EXPECT_TRUE(registry.rowsWithAddress("10.0.0.1").isEmpty());
    EXPECT_EQ(registry.rowsWithAddress("10.0.0.9"), QList<int>({0}));
    EXPECT_GT(changedRows, 0);

    // Renaming changes the label and tree text, and the second argument is stored as the Location
    // attribute.
    registry.setNameAndNumber("MAC0000000000AA", "Press 4", "Hall B");
    EXPECT_EQ(treeText(tree, {0, 0}), "Press 4");
    EXPECT_EQ(registry.FindDevice("MAC0000000000AA")->label, "Press 4");
    EXPECT_EQ(registry.FindDevice("MAC0000000000AA")->name, "a"); // as announced
    EXPECT_EQ(attr("MAC0000000000AA", "Location"), "Hall B");
}

TEST_F(RegistryTest, ASearchAcceptsAtMostItsCapOfNewDevices)
{
    registry.setMaxDevices(2);
    add("MAC000000000001", "a", "10.0.0.1");
    add("MAC000000000002", "b", "10.0.0.2");
    EXPECT_EQ(add("MAC000000000003", "c", "10.0.0.3"), nullptr);
    EXPECT_EQ(add("MAC000000000004", "d", "10.0.0.4"), nullptr);
    // Each refused add counts once, and ClearDevices resets the count to zero.
    EXPECT_EQ(registry.refusedDevices(), 2);
    EXPECT_EQ(registry.DeviceCount(), 2);
    registry.ClearDevices();
    EXPECT_EQ(registry.refusedDevices(), 0);
}
