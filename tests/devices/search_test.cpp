/*
 * Unit tests of the search pieces the window uses. SweepPlan orders destinations and device types,
 * SweepSender turns the plan into short and long frames with a pause after each, SearchWait
 * decides on each tick whether to resend, how progress moves and when to close, and
 * RefreshIntervalMs maps the combo index to a timer period. Further tests cover manual address
 * validation, the IpList.dt profile and ".IP" text files. The last test runs RunHeadlessSearch
 * over a real loopback endpoint and device and checks the wire order and the resulting registry.
 */
#include "devices/search.h"

#include "alarms/alarm_list.h"
#include "common/errors.h"
#include "config/manual_list.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "console/reply_dispatcher.h"
#include "support/fake_messages.h"
#include "support/loopback_device.h"
#include "support/loopback_endpoint.h"
#include "support/temp_home.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace rw;

namespace {

const QString kBroadcast = QStringLiteral("255.255.255.255");

struct Sent
{
    QString host;
    QByteArray bytes;
};

// Records datagrams instead of sending them; the port is ignored. With failAfter = n ≥ 0, the call
// that would record entry n+1 throws NetworkError before recording, so sent ends with exactly n
// entries.
class RecordingSender : public DatagramSender
{
public:
    std::vector<Sent> sent;
    int failAfter = -1;
    void SendDatagram(const QString &host, quint16, const QByteArray &bytes) override
    {
        if (failAfter >= 0 && int(sent.size()) >= failAfter)
            throw NetworkError(QStringLiteral("Network is unreachable"));
        sent.push_back({host, bytes});
    }
};

// Frame type byte and length of a search frame, e.g. "11/208".
QString frameOf(const QByteArray &b)
{
    // The length is big-endian in bytes 3 and 4; for example 0x00, 0xD0 gives 208. The type byte
    // is printed as two lowercase hex digits.
    const int length = (quint8(b.at(3)) << 8) | quint8(b.at(4));
    return QStringLiteral("%1/%2").arg(quint8(b.at(5)), 2, 16, QLatin1Char('0')).arg(length);
}

// "00", "13" and "1" all give the untyped plan. It asks switches at broadcast and at each manual
// address, then serial servers at broadcast only. A resend plan drops the manual addresses. A
// typed plan ("11" or "12") covers broadcast and every manual address for that one type, even when
// resending.
TEST(SweepPlan, OrderByTypeAndSender)
{
    const QStringList manual{QStringLiteral(" 10.0.0.5 "), QStringLiteral("10.0.0.6")};
    const QString a = QStringLiteral("10.0.0.5"), b = QStringLiteral("10.0.0.6");
    struct Case
    {
        const char *type;
        bool resend;
        QList<SweepStep> plan;
    };
    const DeviceType sw = DeviceType::Switch, serial = DeviceType::SerialServer;
    const Case cases[] = {
        {"00", false, {{kBroadcast, sw}, {a, sw}, {b, sw}, {kBroadcast, serial}}},
        {"00", true, {{kBroadcast, sw}, {kBroadcast, serial}}},
        {"13", false, {{kBroadcast, sw}, {a, sw}, {b, sw}, {kBroadcast, serial}}},
        {"1", false, {{kBroadcast, sw}, {a, sw}, {b, sw}, {kBroadcast, serial}}},
        {"11", false, {{kBroadcast, sw}, {a, sw}, {b, sw}}},
        {"12", true, {{kBroadcast, serial}, {a, serial}, {b, serial}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SweepPlan(DeviceTypeFromText(QString::fromLatin1(c.type)), manual, c.resend), c.plan)
            << c.type << c.resend;
}

TEST(SweepSender, ShortThenLongWithThePauseAfterEachFrame)
{
    RecordingSender sender;
    Console console;
    QList<int> pauses;
    int letIn = 0;
    // Each pause is recorded instead of slept.
    SweepSender sweep(sender, console, [&](int ms) { pauses << ms; });
    console.searchType = DeviceType::Any;
    // In this run every frame was followed by a pause of kButtonPauseMs (100 ms), 8 frames in all,
    // and the callback passed last ran twice.
    sweep.SendSweep({QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")}, kButtonPauseMs, false,
                    [&] { ++letIn; });

    QStringList got;
    for (const Sent &s : sender.sent)
        got << s.host + QLatin1Char(' ') + frameOf(s.bytes);
    EXPECT_EQ(got, (QStringList{"255.255.255.255 11/208", "255.255.255.255 11/244", "10.0.0.5 11/208",
                                "10.0.0.5 11/244", "10.0.0.6 11/208", "10.0.0.6 11/244", "255.255.255.255 12/208",
                                "255.255.255.255 12/244"}));
    EXPECT_EQ(pauses, QList<int>(8, 100));
    EXPECT_EQ(letIn, 2);

    // A typed search asks for its type only; an error ends the sweep.
    console.searchType = DeviceType::SerialServer;
    sender.sent.clear();
    // One frame is recorded and the second send throws. The exception leaves SendSweep, so no
    // later frame is attempted. The single frame is the short type 12 frame.
    sender.failAfter = 1;
    EXPECT_THROW(sweep.SendSweep({}, kRefreshPauseMs), NetworkError);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(frameOf(sender.sent[0].bytes), QStringLiteral("12/208"));
}

// From the table: a resend happens when elapsed mod 1000 is 0..40, so 40 and 1040 resend but 41
// and 1041 do not. Progress moves up by 2. In the 1000 ms case it goes from 120 back to 0. From
// 1800 ms on the wait closes and does not resend, and progress still advances.
TEST(SearchWait, ResendsInTheFirstFortyMillisecondsOfEachSecondAndClosesAt1800)
{
    struct Case
    {
        qint64 elapsed;
        int progress;
        bool resend, close;
        int next;
    };
    const Case cases[] = {
        {40, 0, true, false, 2},      {41, 2, false, false, 4},   {999, 118, false, false, 120},
        {1000, 120, true, false, 0},  {1040, 0, true, false, 2},  {1041, 2, false, false, 4},
        {1799, 4, false, false, 6},   {1800, 6, false, true, 8},  {2500, 6, false, true, 8},
    };
    for (const Case &c : cases) {
        const SearchWait::Tick t = SearchWait::Next(c.elapsed, c.progress);
        EXPECT_EQ(t.resend, c.resend) << c.elapsed;
        EXPECT_EQ(t.close, c.close) << c.elapsed;
        EXPECT_EQ(t.progress, c.next) << c.elapsed;
    }
}

TEST(RefreshInterval, TableOfTheSixEntries)
{
    // Index 0..5 gives 10 s, 30 s, 1 min, 10 min, 30 min and 1 h.
    const int expected[] = {10000, 30000, 60000, 600000, 1800000, 3600000};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(RefreshIntervalMs(i), expected[i]);
}

TEST(ManualList, CheckAddressRules)
{
    const QStringList existing{QStringLiteral("10.0.0.5 ")};
    // An empty id means the address is valid. The first octet must be 1..223, and 127 has its own
    // id. Anything that is not four dot-separated numbers of 0..255 gives the generic id: wrong
    // part count, an empty part, letters, an inner blank or a leading plus.
    const std::pair<const char *, const char *> cases[] = {
        {"10.0.0.5", "N_IPRepeat"},         {"10.0.0.6", ""},
        {"0.1.2.3", "N_InvalidIPBg223"},    {"224.0.0.1", "N_InvalidIPBg223"},
        {"127.0.0.1", "N_InvalidIPNot127"}, {"1.2.3", "N_InvalidIPaddrReEnt"},
        {"192.168.1.255", ""},              {"", "N_InvalidIPaddrReEnt"},
        {"1921681", "N_InvalidIPaddrReEnt"}, {"1.2.3.256", "N_InvalidIPaddrReEnt"},
        {"1..2.3", "N_InvalidIPaddrReEnt"}, {"a.b.c.d", "N_InvalidIPaddrReEnt"},
        {"10. 0.0.6", "N_InvalidIPaddrReEnt"}, {"+10.0.0.6", "N_InvalidIPaddrReEnt"},
    };
    for (const auto &[text, id] : cases)
        EXPECT_EQ(CheckManualAddress(QString::fromLatin1(text), existing), QString::fromLatin1(id)) << text;
    // A line of a "*.IP" file with a NUL character: QString::toInt reads "12"
    // and stops there; no address.
    EXPECT_EQ(CheckManualAddress(QStringLiteral("12") + QChar(0) + QStringLiteral("junk.0.0.1"), existing),
              QStringLiteral("N_InvalidIPaddrReEnt"));
}

TEST(ManualList, GapsReadTheDefaultAndSaveDeletesOnlyTheCountedKeys)
{
    rwtest::TempHome home;
    const QString file = home.sysFile(QStringLiteral("IpList.dt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[IpList]\r\nIP1= 10.0.0.1 \r\nIP3=10.0.0.3\r\n");
    }
    // The file holds two keys, so two entries are read. IP1 is trimmed, and the missing IP2 reads
    // the default 192.168.5.1.
    EXPECT_EQ(LoadManualList(file), (QStringList{"10.0.0.1", "192.168.5.1"}));

    SaveManualList(file, {QStringLiteral(" 10.0.0.9")});
    // IP2 was missing: IP1 alone was deleted, IP3 stays and counts as a second key.
    EXPECT_EQ(LoadManualList(file), (QStringList{"10.0.0.9", "192.168.5.1"}));

    SaveManualList(file, {});
    EXPECT_EQ(LoadManualList(file), QStringList{"192.168.5.1"}); // IP3 alone is counted as one key
}

TEST(ManualList, IpFiles)
{
    // ".IP" is appended unless the name already ends in ".IP" with that exact case.
    EXPECT_EQ(IpFileName(QStringLiteral("/tmp/list.ip")), QStringLiteral("/tmp/list.ip.IP"));
    EXPECT_EQ(IpFileName(QStringLiteral("/tmp/list.IP")), QStringLiteral("/tmp/list.IP"));
    EXPECT_EQ(IpFileContents({QStringLiteral("10.0.0.5"), QStringLiteral("192.168.100.200")}),
              QByteArray("10.0.0.5            \r\n192.168.100.200     \r\n"));

    rwtest::TempHome home;
    const QString path = home.path() + QStringLiteral("/a.IP");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("10.0.0.5            \r\n\r\nnot an address\r\n");
    f.close();
    // Reading trims trailing blanks and keeps empty lines and text that is no address. A missing
    // file throws Error.
    EXPECT_EQ(ReadIpFile(path), (QStringList{"10.0.0.5", "", "not an address"}));
    EXPECT_THROW(ReadIpFile(path + QStringLiteral(".missing")), Error);
}

TEST(HeadlessSearch, SweepsTheWireInOrderAndFillsTheRegistry)
{
    rwtest::LoopbackEndpoint ep;
    ASSERT_NO_FATAL_FAILURE(ep.open());
    rwtest::LoopbackDevice device;
    ASSERT_TRUE(device.open());

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    Console console;
    console.home = home.home();
    console.messages = &messages;
    console.clock = &clock;
    // Commands go to the device's port, and whatever the endpoint receives goes to the dispatcher,
    // which fills the registry.
    console.commandPort = device.socket.localPort();
    MessageCatalog catalog;
    AlarmList alarms;
    DeviceRegistry registry(catalog);
    ReplyDispatcher dispatcher(console, registry, alarms, catalog, ep.endpoint, {});
    ep.endpoint.setReceiver([&](const QByteArray &d) { dispatcher.UDPUDPRead(d); });

    RunHeadlessSearch(console, registry, ep.endpoint, {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")});

    ASSERT_GE(device.got.size(), 8u);
    QStringList first;
    for (std::size_t i = 0; i < 8; ++i)
        first << device.got[i].destination + QLatin1Char(' ') + frameOf(device.got[i].bytes);
    EXPECT_EQ(first, (QStringList{"255.255.255.255 11/208", "255.255.255.255 11/244", "127.0.0.2 11/208",
                                  "127.0.0.2 11/244", "127.0.0.3 11/208", "127.0.0.3 11/244",
                                  "255.255.255.255 12/208", "255.255.255.255 12/244"}));
    // The wait resends to broadcast only, both types as pairs.
    EXPECT_GT(device.got.size(), 8u);
    // After the first 8 frames the wait resends to broadcast only, four frames at a time: both
    // types, each short and long.
    EXPECT_EQ((device.got.size() - 8) % 4, 0u);
    for (std::size_t i = 8; i < device.got.size(); ++i)
        EXPECT_EQ(device.got[i].destination, kBroadcast);
    // Broadcasts too leave from the bound address, never another of the machine.
    for (const auto &r : device.got)
        EXPECT_EQ(r.sender, QStringLiteral("127.0.0.1"));

    EXPECT_EQ(console.pending(), PendingOp::Idle);
    ASSERT_EQ(registry.DeviceCount(), 1);
    EXPECT_EQ(registry.at(0).label, QStringLiteral("SW9"));
    EXPECT_NE(registry.FindDevice(QStringLiteral("MAC001EC0AABBCC")), nullptr);
}

} // namespace
