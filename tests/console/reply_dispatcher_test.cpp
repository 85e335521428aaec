/*
 * Tests ReplyDispatcher. It reads each received datagram, works out its kind, and passes it on
 * only along the route the pending operation allows. Announcements fill the registry during a
 * search. Acknowledgements end or advance the awaited operation through the dialog links. Reports
 * become alarm rows or status records. Batch acknowledgements are posted to the registered batch
 * window. The fixture wires a Console with a message sink and clock, a registry and tree over the
 * built-in catalog, and a RecordingSender that keeps outgoing datagrams instead of sending them.
 * startOperation cancels whatever runs before starting the next, so each case begins from one
 * known pending operation.
 */
#include "console/reply_dispatcher.h"

#include "alarms/alarm_intake.h"
#include "alarms/alarm_list.h"
#include "common/console_message.h"
#include "common/errors.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "protocol/frames.h"
#include "protocol/switch_text.h"
#include "protocol/test_bytes.h"
#include "protocol/udp_endpoint.h"
#include "storage/error_log.h"
#include "support/fake_messages.h"
#include "support/operation_helpers.h"
#include "support/temp_home.h"
#include "topology/diagram/diagram_document.h"
#include "topology/diagram/diagram_shapes.h"

#include "devices/device_tree_model.h"
#include "support/tree_text.h"
#include <QTimer>
#include <gtest/gtest.h>

using namespace rw;
using rwtest::ExactDatagram;
using rwtest::Hex;
using rwtest::Placed;

namespace {

// A long announcement of switch 00-11-22-33-44-AB, 192.168.1.10/24 via
// 192.168.1.1, named "SW1" (followed by blanks and a NUL), location "L2",
// one ring entry: ring 1, type 2, port 3 facing port 0 of ...44-CD, port 4
// facing port 0 of ...44-EF.
QByteArray Announcement(const char *length = "00 F4", const char *type = "11", const char *mac = "00 11 22 33 44 AB")
{
    // The head is "7F 10 04", the two length bytes and the type byte, turned back into hex text so
    // Placed can write it at offset 0. The defaults give the 244-byte switch announcement; callers
    // pass another length, type or MAC for variants.
    QByteArray head = Hex("7F 10 04") + Hex(length) + Hex(type);
    // The datagram is always 244 bytes whatever length field is passed, so the length cases test
    // the field, not the datagram size.
    return Placed(244, {{0, head.toHex(' ').constData()},
                        {71, "13"},
                        {72, mac},
                        {78, "C0 A8 01 0A FF FF FF 00 C0 A8 01 01"},
                        {90, "53 57 31 20 20 00"},
                        {111, "4C 32"},
                        {132, "01"},
                        {133, "01 02 03 00 00 11 22 33 44 CD 04 00 00 11 22 33 44 EF"}});
}

struct SentDatagram
{
    QString host;
    quint16 port;
    QByteArray bytes;
};

// Keeps every datagram the dispatcher sends with its host and port. With fail set, it throws
// NetworkError before keeping anything.
class RecordingSender : public DatagramSender
{
public:
    std::vector<SentDatagram> sent;
    bool fail = false;
    void SendDatagram(const QString &host, quint16 port, const QByteArray &bytes) override
    {
        if (fail)
            throw NetworkError(QStringLiteral("unreachable"));
        sent.push_back({host, port, bytes});
    }
};

// Fixed dialog texts, plus whether the dispatcher closed the dialog, which only a success must do.
struct FakeNameDialog : NameDialogLink
{
    bool closed = false;
    QString nameText() const override { return QStringLiteral("Press 4"); }
    QString numberText() const override { return QStringLiteral("Hall B"); }
    void closeDialog() override { closed = true; }
};

struct FakeAddressDialog : AddressDialogLink
{
    bool closed = false;
    QString ipText() const override { return QStringLiteral(" 10.0.0.7 "); }
    QString maskText() const override { return QStringLiteral("255.0.0.0 "); }
    QString gatewayText() const override { return QStringLiteral(" 10.0.0.1"); }
    void closeDialog() override { closed = true; }
};

struct FakeBatchRow : BatchRowLink
{
    QString mac = QStringLiteral("00-11-22-33-44-AB ");
    QString currentMac() const override { return mac; }
    QString currentNewAddress() const override { return QStringLiteral(" 192.168.1.77"); }
};

// A row is awaited only until closeDialog, so acknowledgements after the batch ends find none.
struct FakeMonitoringBatch : MonitoringIpBatchLink
{
    bool closed = false;
    QList<Row> rows;
    bool hasAwaitedRow() const override { return !closed; }
    QString awaitedRowMac() const override { return QStringLiteral("00-11-22-33-44-AB "); }
    QList<Row> rowsBelowAwaited() const override { return rows; }
    void closeDialog() override { closed = true; }
};

// Keeps each status record handed to the link monitor.
struct FakeStatusQueue : StatusQueue
{
    std::vector<SwitchStatusRecord> records;
    bool EnqueueStatus(const SwitchStatusRecord &r) override
    {
        records.push_back(r);
        return false;
    }
};

// The registered batch window: keeps what the acknowledgements carried.
class BatchWindow : public QObject
{
public:
    // One entry per posted console message: its wParam and, for a BatchAckEvent, the MAC digits it
    // carries.
    std::vector<std::pair<int, QString>> acks;
    bool event(QEvent *e) override
    {
        if (e->type() == ConsoleMessageEvent::eventType()) {
            auto *ack = dynamic_cast<BatchAckEvent *>(e);
            // A console message that is not a BatchAckEvent is kept with an empty MAC.
            acks.emplace_back(static_cast<ConsoleMessageEvent *>(e)->wParam(), ack ? ack->macDigits() : QString());
            return true;
        }
        return QObject::event(e);
    }
};

class DispatcherTest : public ::testing::Test
{
protected:
    // Fills the Console's home, messages and clock before the dispatcher is built over it. The
    // services give a fixed local address with a /24 mask, which the monitoring batch test uses to
    // expect a unicast reply to 192.168.1.10.
    DispatcherTest()
    {
        console.home = home.home();
        console.messages = &messages;
        console.clock = &clock;
        ReplyDispatcher::Services s;
        s.localAddress = [] { return QStringLiteral("192.168.1.2"); };
        s.localNetmask = [] { return QStringLiteral("255.255.255.0"); };
        // The catalog is loaded before the dispatcher, so alarm rows get their texts from the
        // first datagram on.
        catalog.LoadLangTxt(); // the built-in alarm texts
        dispatcher = std::make_unique<ReplyDispatcher>(console, registry, alarms, catalog, sender, s);
    }

    // Feeds a datagram without a source address. The repeat and status tests call UDPUDPRead
    // themselves to pass one.
    void feed(const QByteArray &bytes) { dispatcher->UDPUDPRead(bytes); }
    // Fills the registry with the announced switch and selects it.
    void addSwitch()
    {
        startOperation(PendingOp::Search);
        feed(Announcement());
        ASSERT_NE(registry.FindDevice(QStringLiteral("MAC0011223344AB")), nullptr);
        // Selecting the switch is what lets its acknowledgements through; replies of other MACs
        // are dropped.
        console.selectedDevice = QStringLiteral("MAC0011223344AB");
    }
    QString attr(const char *key) const
    {
        return registry.attribute(QStringLiteral("MAC0011223344AB"), QLatin1String(key));
    }
    // line(n) reads row n under the first device node of the tree; nodeText reads that node
    // itself.
    QString line(int n) const { return rwtest::treeText(tree, {0, 0, n}); }
    QString nodeText() const { return rwtest::treeText(tree, {0, 0}); }
    // Whatever runs ends; op runs with a long time-out.
    void startOperation(PendingOp op)
    {
        console.operation->finish(OperationOutcome::Cancelled);
        // 60 000 ms is long enough that no case expires unless it forces the time-out through
        // ExpireTimeout.
        console.operation->start(op, 60000);
    }
    bool timing() const { return console.operation->timeoutRunning(); }
    // A switch's status report of MAC0011223344AB.
    static QByteArray StatusReport()
    {
        // A status report of the announced switch, used where a record must reach the link
        // monitor.
        return QByteArray("RSWI") + Hex("00 11 22 33 44 AB C0 A8 01 0A 03 04 05 06"
                                        "00 11 22 33 44 99 00 11 22 33 44 98 C0 A8 02 0A"
                                        "01 01 00 00 00 00 00 00 00 00 00 00 01"
                                        "02 55 50 05 53 2D 38 54 50 00");
    }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    Console console;
    MessageCatalog catalog;
    AlarmList alarms;
    // The registry and the tree need the catalog declared before them. The dispatcher comes last,
    // so it is destroyed before everything it refers to.
    DeviceRegistry registry{catalog};
    DeviceTreeModel tree{registry, catalog};
    RecordingSender sender;
    std::unique_ptr<ReplyDispatcher> dispatcher;
};

TEST_F(DispatcherTest, AnnouncementFillsTheRegistryOnceAndSetsTheFlag)
{
    startOperation(PendingOp::Search);
    feed(Announcement());
    // A second announcement of the same MAC, with the other accepted length, adds no second
    // device.
    feed(Announcement("00 D0")); // the short frame's answer from the same device
    ASSERT_EQ(registry.DeviceCount(), 1);
    EXPECT_TRUE(console.searchAddedDevice);

    const Device *d = registry.FindDevice(QStringLiteral("MAC0011223344AB"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->label, QStringLiteral("SW1"));
    // Attribute names paired with the values the announcement carries, including the neighbour
    // keys built from the ring entry's MACs.
    const std::vector<std::pair<const char *, const char *>> expected = {
        {"D_Type", "11"},          {"IP", "192.168.1.10"},       {"SubNet_Mask", "255.255.255.0"},
        {"Default_GateWay", "192.168.1.1"}, {"Location", "L2"},   {"RingNum", "1"},
        {"Rid1", "1"},             {"RTp1", "2"},                {"A_Port", "3"},
        {"AHis_Port", "0"},        {"A_Device", "MAC0011223344CD"}, {"B_Port", "4"},
        {"BHis_Port", "0"},        {"B_Device", "MAC0011223344EF"}, {"tab", "13"}};
    for (const auto &[key, value] : expected)
        EXPECT_EQ(attr(key), QString::fromUtf8(value)) << key;
    EXPECT_EQ(line(0), QStringLiteral("IP:192.168.1.10"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DispatcherTest, AnnouncementsOfTheWrongLengthTypeOrOperationAreDropped)
{
    struct Case
    {
        const char *what;
        PendingOp pending;
        const char *searchType; // as the settings file holds it
        QByteArray bytes;
        bool added;
    };
    // Length fields 244 and 208 are taken and 200 is not. A switch search ("11") takes only
    // switches, while type "1" takes any type. Outside a search, or while another operation waits,
    // announcements are dropped.
    const Case cases[] = {
        {"length 200", PendingOp::Search, "00", Announcement("00 C8"), false},
        {"length 244", PendingOp::Search, "00", Announcement("00 F4"), true},
        {"length 208", PendingOp::Search, "00", Announcement("00 D0"), true},
        {"serial server in a switch search", PendingOp::Search, "11", Announcement("00 F4", "12"), false},
        {"switch in a switch search", PendingOp::Search, "11", Announcement("00 F4", "11"), true},
        {"serial server in a search of type 1 (all)", PendingOp::Search, "1", Announcement("00 F4", "12"), true},
        {"no search pending", PendingOp::Idle, "00", Announcement(), false},
        {"another operation pending", PendingOp::SetName, "00", Announcement(), false},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so the count is 1 or 0.
        registry.ClearDevices();
        startOperation(c.pending);
        // The search type is parsed from text, the way the settings file holds it.
        console.searchType = DeviceTypeFromText(QString::fromLatin1(c.searchType));
        feed(c.bytes);
        EXPECT_EQ(registry.DeviceCount(), c.added ? 1 : 0) << c.what;
    }
}

TEST_F(DispatcherTest, OneSearchTakesAtMostItsBoundOfNewDevicesAndSaysSoOnce)
{
    // With a bound of 2, four new MACs give two devices and two refusals.
    registry.setMaxDevices(2);
    startOperation(PendingOp::Search);
    for (const char *mac : {"00 11 22 33 44 01", "00 11 22 33 44 02", "00 11 22 33 44 03", "00 11 22 33 44 04"})
        feed(Announcement("00 F4", "11", mac));
    // A MAC already known counts neither as new nor as refused.
    feed(Announcement("00 F4", "11", "00 11 22 33 44 01")); // a known one is no new device
    EXPECT_EQ(registry.DeviceCount(), 2);
    EXPECT_EQ(registry.refusedDevices(), 2);
    // The whole search raises one "too many devices" row, whatever the number of refusals.
    ASSERT_EQ(alarms.count(), 1);
    EXPECT_EQ(alarms.at(0).MsgType, QStringLiteral("设备过多"));
    EXPECT_EQ(alarms.at(0).MsgDescription, QStringLiteral("一次搜索最多接受 2 台新设备，其余应答的设备未加入"));
    // The next search starts afresh.
    registry.ClearDevices();
    feed(Announcement("00 F4", "11", "00 11 22 33 44 03"));
    EXPECT_EQ(registry.DeviceCount(), 1);
    EXPECT_EQ(alarms.count(), 1);
}

TEST_F(DispatcherTest, NameReplyFailureEndsTheOperationAndReportsFlowThenSuccessUpdatesEverything)
{
    addSwitch();
    FakeNameDialog dialog;
    dispatcher->links().nameDialog = &dialog;
    startOperation(PendingOp::SetName);

    // While the answer is awaited, reports are dropped.
    const QByteArray report = Placed(102, {{0, "7F A0 00"}, {77, "C0 A8 01 0A"}, {81, "4C 49 4E 4B 20 44 4F 57 4E"}});
    // A port report while the name change waits is dropped, so no alarm row appears.
    feed(report);
    EXPECT_EQ(alarms.count(), 0);

    // The selected MAC with a trailing 01 fails. The operation ends, its time-out stops and the
    // dialog stays open.
    feed(Placed(208, {{0, "7F 10 08 00 D0 11"}, {71, "00 11 22 33 44 AB 01"}}));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("操作失败！")});
    EXPECT_EQ(console.pending(), PendingOp::Idle);
    EXPECT_FALSE(timing());
    EXPECT_FALSE(dialog.closed);

    // The device said no: the console is idle, reports count again.
    feed(report);
    EXPECT_EQ(alarms.count(), 1);

    // A reply of another device changes nothing; the selected device's does.
    startOperation(PendingOp::SetName);
    // The same reply from another MAC shows nothing and leaves the time-out running.
    feed(Placed(208, {{0, "7F 10 08 00 D0 11"}, {71, "00 11 22 33 44 CD 00"}}));
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(timing());
    feed(Placed(208, {{0, "7F 10 08 00 D0 11"}, {71, "00 11 22 33 44 AB 00"}}));
    EXPECT_EQ(messages.texts().last(), QStringLiteral("操作成功！"));
    EXPECT_EQ(console.pending(), PendingOp::Idle);
    EXPECT_FALSE(timing());
    EXPECT_TRUE(dialog.closed);
    // Success takes the name and location from the dialog into the registry and the tree.
    EXPECT_EQ(registry.FindDevice(QStringLiteral("MAC0011223344AB"))->label, QStringLiteral("Press 4"));
    EXPECT_EQ(attr("Location"), QStringLiteral("Hall B"));
    EXPECT_EQ(nodeText(), QStringLiteral("Press 4"));

    // The answer to the second frame of the pair finds Idle and is dropped.
    feed(Placed(244, {{0, "7F 10 08 00 F4 11"}, {71, "00 11 22 33 44 AB 00"}}));
    EXPECT_EQ(messages.shown.size(), 2u);
}

TEST_F(DispatcherTest, ForeignSetNetworkReplyIsDroppedAndTheWaitEndsInTimeOut)
{
    addSwitch();
    FakeAddressDialog dialog;
    dispatcher->links().addressDialog = &dialog;
    startOperation(PendingOp::SetNetwork);

    // A reply from another MAC is dropped silently and the wait goes on.
    feed(Placed(208, {{0, "7F 10 06 00 D0 11"}, {71, "00 11 22 33 44 CD 00"}}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(timing());
    // The operation's time-out expires.
    std::optional<OperationOutcome> ended;
    QObject::connect(console.operation.get(), &Operation::finished,
                     [&](PendingOp, OperationOutcome o) { ended = o; });
    // Forcing the expiry ends the operation as TimeOut with one information message.
    ASSERT_TRUE(rwtest::ExpireTimeout(console));
    EXPECT_EQ(ended, OperationOutcome::TimeOut);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, QStringLiteral("stdInfo"));
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("访问设备超时!"));
    EXPECT_EQ(console.pending(), PendingOp::Idle);
    EXPECT_FALSE(timing());

    startOperation(PendingOp::SetNetwork);
    feed(Placed(208, {{0, "7F 10 06 00 D0 11"}, {71, "00 11 22 33 44 AB 00"}}));
    EXPECT_EQ(messages.texts().last(), QStringLiteral("操作成功！"));
    EXPECT_TRUE(dialog.closed);
    // Success stores the dialog's trimmed address, mask and gateway, and the tree line follows.
    EXPECT_EQ(line(0), QStringLiteral("IP:10.0.0.7"));
    EXPECT_EQ(attr("IP"), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(attr("SubNet_Mask"), QStringLiteral("255.0.0.0"));
    EXPECT_EQ(attr("Default_GateWay"), QStringLiteral("10.0.0.1"));
}

TEST_F(DispatcherTest, AcknowledgementOutcomesByOperation)
{
    addSwitch();
    struct Case
    {
        const char *what;
        PendingOp pending;
        QByteArray reply;
        const char *message; // nullptr: dropped
        PendingOp after;
    };
    // A reset failure ends the reset whichever MAC sent it. A bad length field or a reply code
    // that does not belong to the pending operation is dropped, and the wait goes on. The
    // web-service acknowledgement answers both on and off.
    const Case cases[] = {
        {"reset ok", PendingOp::FactoryReset, Placed(208, {{0, "7F 10 0A 00 D0"}, {71, "00 11 22 33 44 AB 00"}}),
         "操作成功！", PendingOp::Idle},
        {"reset ok in a bad frame length", PendingOp::FactoryReset,
         Placed(208, {{0, "7F 10 0A 00 C8"}, {71, "00 11 22 33 44 AB 00"}}), nullptr, PendingOp::FactoryReset},
        {"reset failure from any MAC", PendingOp::FactoryReset,
         Placed(208, {{0, "7F 10 0A 00 D0"}, {71, "00 99 99 99 99 99 02"}}), "操作失败！", PendingOp::Idle},
        {"web service on", PendingOp::WebServiceOn, Placed(208, {{0, "7F 01 01"}, {71, "00 11 22 33 44 AB 00"}}),
         "设置WEB服务成功", PendingOp::Idle},
        {"web service refused", PendingOp::WebServiceOff,
         Placed(208, {{0, "7F 01 01"}, {71, "00 11 22 33 44 AB 01"}}), "设置WEB服务失败", PendingOp::Idle},
        {"alarm inputs", PendingOp::SetAlarmInputs, Placed(208, {{0, "7F 10 1B"}, {71, "00 11 22 33 44 AB 00"}}),
         "操作成功！", PendingOp::Idle},
        {"wrong code for the operation", PendingOp::SetAlarmInputs,
         Placed(208, {{0, "7F 10 08"}, {71, "00 11 22 33 44 AB 00"}}), nullptr, PendingOp::SetAlarmInputs},
    };
    for (const Case &c : cases) {
        messages.shown.clear();
        // Each case starts its own operation, so one case's outcome cannot leak into the next.
        startOperation(c.pending);
        feed(c.reply);
        if (c.message) {
            EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)}) << c.what;
            EXPECT_FALSE(timing()) << c.what;
        } else {
            EXPECT_TRUE(messages.shown.empty()) << c.what;
            EXPECT_TRUE(timing()) << c.what;
        }
        EXPECT_EQ(console.pending(), c.after) << c.what;
    }
}

TEST_F(DispatcherTest, IoReportRaisesOneRowPerFlaggedInputInOrder)
{
    // Two inputs are flagged, so two rows follow, in input order, stamped by the clock.
    feed(Placed(101, {{0, "7F 30 01"}, {71, "00 11 22 33 44 AB"}, {77, "C0 A8 01 0A"}, {81, "01 00 00 01"},
                      {91, "00 00 00 01"}}));
    ASSERT_EQ(alarms.count(), 2);
    EXPECT_EQ(alarms.at(0).MsgType, QStringLiteral("IO告警"));
    EXPECT_EQ(alarms.at(0).Device, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(alarms.at(0).MsgDescription, QStringLiteral("IO0告警:0掉电"));
    EXPECT_EQ(alarms.at(1).MsgDescription, QStringLiteral("IO3告警:1上电"));
    EXPECT_EQ(alarms.timeText(alarms.at(1)), QStringLiteral("2026-12-13 08:30:00"));

    // A port-message report from another address becomes a row of its own type, under that
    // address.
    feed(Placed(102, {{0, "7F A0 00"}, {77, "C0 A8 01 0B"}, {81, "20 50 6F 72 74 20 33 20 75 70 20"}}));
    ASSERT_EQ(alarms.count(), 3);
    EXPECT_EQ(alarms.at(2).MsgType, QStringLiteral("普通端口消息"));
    EXPECT_EQ(alarms.at(2).Device, QStringLiteral("192.168.1.11"));
    EXPECT_EQ(alarms.at(2).MsgDescription, QStringLiteral("Port 3 up"));
}

TEST_F(DispatcherTest, BatchAddressAcknowledgementReachesTheBatchWindowAsAnOwnedRecord)
{
    addSwitch();
    FakeBatchRow row;
    BatchWindow window;
    console.batchWindow = &window;
    dispatcher->links().batchIp = &row;
    startOperation(PendingOp::BatchSetNetwork);

    // An acknowledgement from a MAC that is not the current row's reaches the window not at all.
    feed(Placed(208, {{0, "7F 10 06 00 D0"}, {71, "00 11 22 33 44 CD"}}));
    EXPECT_TRUE(window.acks.empty());
    feed(Placed(208, {{0, "7F 10 06 00 D0"}, {71, "00 11 22 33 44 AB"}}));
    ASSERT_EQ(window.acks.size(), 1u);
    // The window receives wParam 4 together with the MAC digits, with no separators.
    EXPECT_EQ(window.acks[0], std::make_pair(4, QStringLiteral("0011223344AB")));
    // The row's time-out stops; the run goes on.
    EXPECT_FALSE(timing());
    // The operation stays BatchSetNetwork, so the window can go on with its next row.
    EXPECT_EQ(console.pending(), PendingOp::BatchSetNetwork);
    EXPECT_EQ(line(0), QStringLiteral("IP:192.168.1.77"));
    EXPECT_EQ(attr("IP"), QStringLiteral("192.168.1.77"));

    dispatcher->links().batchRestart = &row;
    startOperation(PendingOp::BatchRestart);
    // A restart acknowledgement of the current row posts wParam 10 instead.
    feed(Placed(80, {{0, "7F 10 1D"}, {71, "00 11 22 33 44 AB"}}));
    ASSERT_EQ(window.acks.size(), 2u);
    EXPECT_EQ(window.acks[1], std::make_pair(10, QStringLiteral("0011223344AB")));
}

TEST_F(DispatcherTest, ResetTextAcknowledgementNeedsTheSelectedMac)
{
    addSwitch();
    startOperation(PendingOp::FactoryReset);
    // The text acknowledgement counts only when it names the selected MAC.
    feed(QByteArray("RSWDOK") + Hex("00 11 22 33 44 CD"));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(console.pending(), PendingOp::FactoryReset);
    feed(QByteArray("RSWDOK") + Hex("00 11 22 33 44 AB"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, QStringLiteral("stdInfo"));
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("操作成功！"));
    EXPECT_EQ(console.pending(), PendingOp::Idle);
    EXPECT_FALSE(timing());
}

TEST_F(DispatcherTest, MonitoringAddressAcknowledgementSendsTheRowsBelowEndsTheBatchAndClosesTheDialog)
{
    addSwitch();
    // Registers ...44-CD and ...44-01 as well, so that rows below the awaited one name known
    // devices.
    feed(Announcement("00 F4", "11", "00 11 22 33 44 CD"));
    feed(Announcement("00 F4", "11", "00 11 22 33 44 01"));
    FakeMonitoringBatch batch;
    // The rows below the awaited one: a padded address, a blank one, and a plain one.
    batch.rows = {{QStringLiteral("00-11-22-33-44-CD"), QStringLiteral(" 10.1.2.3 ")},
                  {QStringLiteral("00-11-22-33-44-EF"), QStringLiteral("  ")},
                  {QStringLiteral("00-11-22-33-44-01"), QStringLiteral("10.1.2.4")}};
    dispatcher->links().batchMonitoringIp = &batch;
    startOperation(PendingOp::BatchMonitoringIp);

    feed(QByteArray("RSWSRTMSIPOK") + Hex("00 11 22 33 44 AB 00")); // 19 bytes
    // An acknowledgement one byte longer than its 18 is dropped: nothing is sent and the dialog
    // stays open.
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_FALSE(batch.closed);

    feed(QByteArray("RSWSRTMSIPOK") + Hex("00 11 22 33 44 AB"));
    ASSERT_EQ(sender.sent.size(), 2u);
    // Each row below with an address and a known device gets one SWSRTMSIP datagram: its MAC
    // followed by the four bytes of its trimmed address. The ...44-EF row, with a blank address,
    // sends nothing.
    EXPECT_EQ(sender.sent[0].bytes, QByteArray("SWSRTMSIP") + Hex("00 11 22 33 44 CD 0A 01 02 03"));
    EXPECT_EQ(sender.sent[1].bytes, QByteArray("SWSRTMSIP") + Hex("00 11 22 33 44 01 0A 01 02 04"));
    EXPECT_EQ(sender.sent[0].port, 65533);
    EXPECT_EQ(sender.sent[0].host, QStringLiteral("192.168.1.10")); // same subnet: unicast
    // The selection moves to the last device sent to.
    EXPECT_EQ(console.selectedDevice, QStringLiteral("MAC001122334401"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("操作成功！")});
    EXPECT_TRUE(batch.closed);
    // The batch is over: no time-out follows, and the switches' status
    // reports reach the link monitor again.
    EXPECT_EQ(console.pending(), PendingOp::Idle);
    EXPECT_FALSE(timing());
    FakeStatusQueue queue;
    dispatcher->links().linkMonitor = &queue;
    // Back at Idle, status reports reach the link monitor again.
    feed(StatusReport());
    EXPECT_EQ(queue.records.size(), 1u);

    // Later acknowledgements find no awaited row.
    feed(QByteArray("RSWSRTMSIPOK") + Hex("00 11 22 33 44 AB"));
    // The dialog is closed, so no row is awaited and nothing more is sent.
    EXPECT_EQ(sender.sent.size(), 2u);
}

// A 65 000-byte I/O report is one report by the 512 bytes that are read:
// junk behind them makes no new report, and the repeat table keeps a digest.
TEST_F(DispatcherTest, TheRepeatRuleSeesTheBytesTheReportHandlerReads)
{
    qint64 nowMs = 0;
    // The log and the intake share the test's clock, and nowMs decides what counts as a repeat.
    const ErrorLog log(home.home(), &clock);
    AlarmIntake intake(alarms, console, log, {}, [&nowMs] { return nowMs; });
    ReplyDispatcher::Services s;
    s.intake = &intake;
    ReplyDispatcher withIntake(console, registry, alarms, catalog, sender, s);
    // The fields lie within the first 512 bytes, which are all the handler reads.
    const QByteArray report = Placed(512, {{0, "7F 30 01"}, {77, "C0 A8 01 0A"}, {81, "01"}, {91, "01"}});
    // 512 + 64 488 bytes is 65 000. The two datagrams differ only in the junk after byte 512, so
    // the second one is a repeat.
    withIntake.UDPUDPRead(report + QByteArray(64488, 'a'), 0x0A000001);
    withIntake.UDPUDPRead(report + QByteArray(64488, 'b'), 0x0A000001);
    // The 101-byte cut reads the same fields and is also a repeat.
    withIntake.UDPUDPRead(report.left(101), 0x0A000001);
    ASSERT_EQ(alarms.count(), 1);
    EXPECT_EQ(alarms.at(0).Device, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(alarms.at(0).MsgDescription, QStringLiteral("IO0告警:1上电"));
    // Two repeats are suppressed, and only one report digest is remembered.
    EXPECT_EQ(intake.repeats(), 2u);
    EXPECT_EQ(intake.rememberedReports(), 1);
    // The same bytes from another sender raise a new row. The same bytes from the first sender
    // after 2000 ms raise a third.
    withIntake.UDPUDPRead(report, 0x0A000002); // another sender
    nowMs = 2000;                              // past the repeat time
    withIntake.UDPUDPRead(report, 0x0A000001);
    EXPECT_EQ(alarms.count(), 3);
}

TEST_F(DispatcherTest, StatusReportReachesTheMonitorAndClearsALostDeviceKeepingItsNeighbours)
{
    // A saved device that did not answer the search: known, but lost.
    const QByteArray announced = Announcement();
    // The record is built from the announcement itself and then marked lost, like a saved device
    // that did not answer.
    Device saved = DecodeAnnouncedDevice(DatagramView(announced));
    saved.lost = true;
    ASSERT_NE(registry.AddLostDevice(saved), nullptr);
    FakeStatusQueue queue;
    dispatcher->links().linkMonitor = &queue;
    startOperation(PendingOp::Idle);

    const QByteArray report = StatusReport();
    // A report cut to 47 bytes reaches no monitor.
    feed(report.left(47)); // too short
    EXPECT_TRUE(queue.records.empty());
    // The record names the address inside the report; the budget its rows
    // spend is the sender's, the datagram's source.
    dispatcher->UDPUDPRead(report, 0x0A000063);
    ASSERT_EQ(queue.records.size(), 1u);
    EXPECT_EQ(queue.records[0].key, QStringLiteral("MAC0011223344AB"));
    EXPECT_EQ(queue.records[0].address, QStringLiteral("192.168.1.10"));
    // The key and address come from inside the report, and the sender from the datagram's source.
    EXPECT_EQ(queue.records[0].sender, 0x0A000063u);
    // The report clears Lost but keeps the neighbour keys the saved record held.
    EXPECT_EQ(attr("Lost"), QStringLiteral("0"));
    EXPECT_EQ(attr("A_Device"), QStringLiteral("MAC0011223344CD"));
    EXPECT_EQ(attr("B_Device"), QStringLiteral("MAC0011223344EF"));

    // While a reset waits, status reports are dropped.
    startOperation(PendingOp::FactoryReset);
    feed(report);
    EXPECT_EQ(queue.records.size(), 1u);
}

TEST_F(DispatcherTest, AnErrorInsideHandlingIsShownAndTheNextDatagramIsHandled)
{
    addSwitch();
    struct BrokenNameDialog : FakeNameDialog
    {
        bool broken = true;
        // Throws on the first reply, so the dispatcher's own handling is what fails.
        QString nameText() const override
        {
            if (broken)
                throw ConvertError(QStringLiteral("'x' is not a valid integer value"));
            return FakeNameDialog::nameText();
        }
    } dialog;
    dispatcher->links().nameDialog = &dialog;
    const QByteArray ok = Placed(208, {{0, "7F 10 08 00 D0 11"}, {71, "00 11 22 33 44 AB 00"}});
    startOperation(PendingOp::SetName);
    feed(ok);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, QStringLiteral("plain"));
    // The error is shown as a plain message with its reason, and the location stays as announced.
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("操作出错，原因：'x' is not a valid integer value"));
    EXPECT_EQ(attr("Location"), QStringLiteral("L2"));

    dialog.broken = false;
    // No new startOperation here: SetName is still pending after the failed handling, and the same
    // reply now succeeds.
    feed(ok);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("操作成功！"));
    EXPECT_EQ(attr("Location"), QStringLiteral("Hall B"));
}

// Every cut of every reply, under every pending operation, is handled without
// reading past its end (AddressSanitizer watches the exact-size blocks).
TEST_F(DispatcherTest, CutDatagramsNeverReadPastTheirEnd)
{
    // Every link is set, so each route has its dialog, row or queue to call into.
    addSwitch();
    FakeMonitoringBatch batch;
    FakeBatchRow row;
    FakeStatusQueue queue;
    dispatcher->links().batchMonitoringIp = &batch;
    dispatcher->links().batchIp = &row;
    dispatcher->links().batchRestart = &row;
    dispatcher->links().linkMonitor = &queue;
    const QByteArray full[] = {
        Announcement("00 F4", "11", "00 11 22 33 44 01"),
        Placed(208, {{0, "7F 10 08 00 D0"}, {71, "00 11 22 33 44 AB 00"}}),
        Placed(101, {{0, "7F 30 01"}, {77, "C0 A8 01 0A"}, {81, "01 01 01 01 01 01 01 01 01 01"}}),
        Placed(102, {{0, "7F A0 00"}, {77, "C0 A8 01 0A"}, {81, "41 42"}}),
        QByteArray("RSWI") + Hex("00 11 22 33 44 AB") + rwtest::Zeros(37) + Hex("FF"),
        QByteArray("RSWDOK") + Hex("00 11 22 33 44 AB"),
    };
    // Every named operation, and also PendingOp(7) given by number.
    const PendingOp ops[] = {PendingOp::Idle,         PendingOp::Search,        PendingOp::SetName,
                             PendingOp::SetNetwork,   PendingOp::BatchSetNetwork, PendingOp::FactoryReset,
                             PendingOp::BatchMonitoringIp, PendingOp::WebServiceOn, PendingOp::BatchRestart,
                             PendingOp::SetAlarmInputs, PendingOp(7)};
    for (const PendingOp op : ops)
        for (const QByteArray &bytes : full)
            for (qsizetype n = 0; n <= bytes.size(); ++n) {
                startOperation(op);
                const ExactDatagram exact(QByteArrayView(bytes).first(n));
                feed(QByteArray::fromRawData(exact.view().data(), exact.view().size()));
            }
    // No cut may reach the handler's error message.
    for (const auto &shown : messages.shown)
        EXPECT_FALSE(shown.text.startsWith(QStringLiteral("操作出错"))) << qPrintable(shown.text);
}

} // namespace

namespace {

// The command table names the acknowledgement each operation waits for; the
// dispatcher's routes must take exactly that while it runs, and reports
// only while no binary command waits.
TEST(DispatchRoutes, EachOperationTakesItsCommandsAcknowledgementAndReportsWaitBehindCommands)
{
    using In = ReplyDispatcher::Incoming;
    // For every command and every non-Idle operation it waits under, the acknowledgement it names
    // has a route. I/O and port reports have none.
    for (const CommandSpec &row : kCommandTable)
        for (const PendingOp op : row.pending) {
            if (op == PendingOp::Idle)
                continue;
            EXPECT_NE(ReplyDispatcher::RouteOf(op, In(int(row.reply))), nullptr) << row.name;
            EXPECT_EQ(ReplyDispatcher::RouteOf(op, In::IoAlarmReport), nullptr) << row.name;
            EXPECT_EQ(ReplyDispatcher::RouteOf(op, In::PortMessageReport), nullptr) << row.name;
        }
    // Idle and BatchMonitoringIp still route I/O reports and text replies.
    for (const PendingOp op : {PendingOp::Idle, PendingOp::BatchMonitoringIp}) {
        EXPECT_NE(ReplyDispatcher::RouteOf(op, In::IoAlarmReport), nullptr);
        EXPECT_NE(ReplyDispatcher::RouteOf(op, In::Text), nullptr);
    }
    // While Idle, no announcement or acknowledgement has a route.
    for (const In ack : {In::Announcement, In::NameAck, In::SetNetworkAck, In::FactoryResetAck, In::WebServiceAck,
                         In::RestartAck, In::AlarmInputAck})
        EXPECT_EQ(ReplyDispatcher::RouteOf(PendingOp::Idle, ack), nullptr);
}

} // namespace
