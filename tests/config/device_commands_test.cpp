/*
 * Tests DeviceCommands and the two input checks, CheckAddressInput and CheckNameInput. A Rig
 * connects a Console, a Recorder that captures datagrams, and a pause callback that only records
 * durations to one DeviceCommands, so each test can read back the frames sent, where they went,
 * the pauses requested and the time-out of the running operation. Frame tests compare the header
 * bytes, the MAC and the payload bytes from offset 77. Other tests cover send failures and the
 * rule that only one operation runs at a time. The check tests are tables whose row order shows
 * which refusal comes first.
 */
#include "common/console.h"
#include "config/device_commands.h"
#include "i18n/message_catalog.h"
#include "protocol/udp_endpoint.h"

#include <gtest/gtest.h>

using namespace rw;

namespace {

// Keeps every datagram instead of sending it. When fail is set, SendDatagram throws NetworkError
// before appending anything, so a failed send leaves sent unchanged.
class Recorder : public DatagramSender
{
public:
    struct Sent
    {
        QString host;
        quint16 port;
        QByteArray bytes;
    };
    QList<Sent> sent;
    bool fail = false;
    void SendDatagram(const QString &host, quint16 port, const QByteArray &bytes) override
    {
        if (fail)
            throw NetworkError(QStringLiteral("down"));
        sent.append({host, port, bytes});
    }
};

struct Rig
{
    Console console;
    Recorder sender;
    QList<int> pauses;
    // Declared after console, sender and pauses because members are built in declaration order and
    // this constructor takes references to them. The callback records each requested pause in
    // milliseconds instead of sleeping.
    DeviceCommands commands{console, sender, [this](int ms) { pauses << ms; }};
    // The time-out the command's operation runs with; 0 when none runs.
    int timeout() const { return console.operation->timeoutRunning() ? console.operation->timeout() : 0; }
    // The tab of 13 selects the framed form of FactoryReset. Tests copy this device and clear
    // dType or change tab to reach the other paths.
    const CommandDevice device{QStringLiteral("MAC001EC0123456"), QStringLiteral("11"), QStringLiteral("13"),
                               QStringLiteral("192.168.1.20")};
};

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

// Class, command and length (bytes 1..4), the device type and the MAC of the header.
void expectHeader(const QByteArray &f, const char *classCommandLength)
{
    EXPECT_EQ(f.mid(1, 4), hex(classCommandLength));
    // The MAC is found by searching the whole frame, so this check does not depend on where the
    // header places it.
    EXPECT_TRUE(f.contains(hex("001ec0123456")));
}

} // namespace

TEST(DeviceCommands, EachCommandStartsItsOperationWithItsTimeOutAndSendsItsFrames)
{
    {
        // SetNetwork broadcasts a short frame and then a long one. The length field 00d0 is 208
        // and 00f4 is 244, matching the sizes checked below.
        Rig r;
        r.commands.SetNetwork(r.device, QStringLiteral("192.168.1.30"), QStringLiteral("255.255.255.0"),
                              QStringLiteral("192.168.1.1"));
        EXPECT_EQ(r.console.pending(), PendingOp::SetNetwork);
        ASSERT_EQ(r.sender.sent.size(), 2);
        expectHeader(r.sender.sent[0].bytes, "100500d0");
        expectHeader(r.sender.sent[1].bytes, "100500f4");
        EXPECT_EQ(r.sender.sent[0].bytes.size(), 208);
        EXPECT_EQ(r.sender.sent[1].bytes.size(), 244);
        // These are the bytes the test expects for the address, mask and gateway passed above, at
        // four bytes each.
        EXPECT_EQ(r.sender.sent[0].bytes.mid(77, 12), hex("c0a8011e" "ffffff00" "c0a80101"));
        for (const auto &s : r.sender.sent) {
            EXPECT_EQ(s.host, QStringLiteral("255.255.255.255"));
            EXPECT_EQ(s.port, 65533);
        }
        // One 100 ms pause is requested after each of the two frames.
        EXPECT_EQ(r.pauses, (QList<int>{100, 100}));
        EXPECT_EQ(r.timeout(), 5000);
    }
    {
        Rig r;
        // The name is encoded in GBK and padded, so its byte count differs from its character
        // count.
        r.commands.SetName(r.device, QStringLiteral("泵房"), QStringLiteral("A-1"));
        EXPECT_EQ(r.console.pending(), PendingOp::SetName);
        ASSERT_EQ(r.sender.sent.size(), 2);
        expectHeader(r.sender.sent[0].bytes, "100700d0");
        // GBK name padded to 21 bytes, then the number.
        EXPECT_EQ(r.sender.sent[0].bytes.mid(77, 24), hex("b1c3b7bf" "0000000000000000000000000000000000" "412d31"));
        EXPECT_EQ(r.timeout(), 3000);
    }
    {
        Rig r;
        // With the second input Unchanged, only the short frame goes out, which means one frame
        // and one pause.
        r.commands.SetAlarmInputs(r.device, AlarmInputMode::HighLevel, AlarmInputMode::Unchanged);
        EXPECT_EQ(r.console.pending(), PendingOp::SetAlarmInputs);
        ASSERT_EQ(r.sender.sent.size(), 1); // short only
        expectHeader(r.sender.sent[0].bytes, "101a00d0");
        EXPECT_EQ(r.sender.sent[0].bytes.mid(77, 3), hex("020103"));
        EXPECT_EQ(r.pauses, QList<int>{100});
        EXPECT_EQ(r.timeout(), 3000);
    }
    {
        Rig r;
        // Unlike the other commands, WebService is sent straight to the device's own address.
        r.commands.WebService(r.device, true);
        EXPECT_EQ(r.console.pending(), PendingOp::WebServiceOn);
        ASSERT_EQ(r.sender.sent.size(), 1);
        EXPECT_EQ(r.sender.sent[0].host, QStringLiteral("192.168.1.20")); // the device itself, not broadcast
        expectHeader(r.sender.sent[0].bytes, "010000d0");
        // The operation must be finished first, because a second command is refused while one is
        // running, as the next test shows.
        r.console.operation->finish(OperationOutcome::Success);
        r.commands.WebService(r.device, false);
        EXPECT_EQ(r.console.pending(), PendingOp::WebServiceOff);
    }
}

TEST(DeviceCommands, FactoryResetFollowsTheFeatureCode)
{
    Rig frame;
    // The framed form sends the same two-frame short/long sequence as SetNetwork, with a 5000 ms
    // time-out.
    frame.commands.FactoryReset(frame.device); // "tab" 13
    EXPECT_EQ(frame.console.pending(), PendingOp::FactoryReset);
    ASSERT_EQ(frame.sender.sent.size(), 2);
    expectHeader(frame.sender.sent[0].bytes, "100900d0");
    expectHeader(frame.sender.sent[1].bytes, "100900f4");
    EXPECT_EQ(frame.timeout(), 5000);

    Rig text;
    CommandDevice other = text.device;
    // With any tab other than 13, here 12, both datagrams carry the plain text form instead of
    // framed bytes.
    other.tab = QStringLiteral("12");
    text.commands.FactoryReset(other);
    ASSERT_EQ(text.sender.sent.size(), 2);
    for (const auto &s : text.sender.sent)
        EXPECT_EQ(s.bytes, hex("535744" "001ec0123456")); // "SWD" + MAC
    EXPECT_EQ(text.pauses, (QList<int>{100, 100}));
}

// A command that could not go out leaves nothing running: reports are
// taken again at once. While one runs, another is refused and sends nothing.
TEST(DeviceCommands, ASendingErrorEndsTheOperationAndOneRunsAtATime)
{
    Rig r;
    // The finished signal is captured to prove that the failed send ended the operation, rather
    // than leaving it to time out.
    std::optional<OperationOutcome> ended;
    QObject::connect(r.console.operation.get(), &Operation::finished,
                     [&](PendingOp, OperationOutcome o) { ended = o; });
    r.sender.fail = true;
    EXPECT_THROW(r.commands.SetNetwork(r.device, QStringLiteral("10.0.0.2"), QStringLiteral("255.0.0.0"),
                                       QStringLiteral("10.0.0.1")),
                 NetworkError);
    EXPECT_EQ(ended, OperationOutcome::Failure);
    EXPECT_EQ(r.console.pending(), PendingOp::Idle);
    EXPECT_EQ(r.timeout(), 0);
    CommandDevice lost = r.device;
    lost.dType.clear(); // restored from a saved arrangement: cannot be addressed
    r.sender.fail = false;
    try {
        // A device with an empty dType is refused with N_NetWorkErr before any datagram is
        // produced, and no operation is left pending.
        r.commands.SetName(lost, QStringLiteral("a"), QStringLiteral("1"));
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_STREQ(CommandFailureTextId(e), "N_NetWorkErr");
    }
    EXPECT_TRUE(r.sender.sent.isEmpty());
    EXPECT_EQ(r.console.pending(), PendingOp::Idle);

    // Nothing finishes this operation, so it is still running when SetName is tried below.
    r.commands.FactoryReset(r.device);
    const qsizetype sent = r.sender.sent.size();
    try {
        r.commands.SetName(r.device, QStringLiteral("a"), QStringLiteral("1"));
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_STREQ(CommandFailureTextId(e), "N_OperationRunning");
    }
    // The refused command added no datagrams, and the pending operation is still FactoryReset.
    EXPECT_EQ(r.sender.sent.size(), sent);
    EXPECT_EQ(r.console.pending(), PendingOp::FactoryReset);
    EXPECT_STREQ(CommandFailureTextId(DeviceGoneError()), "N_SearchFirst");
}

TEST(DeviceChecks, AddressInputInOrder)
{
    MessageCatalog catalog;
    using Box = Refusal::Box;
    const struct
    {
        std::array<const char *, 4> fields;
        const char *mask, *gateway;
        bool refused;
        Box box;
        const char *text; // empty: the catalog text of `id`
        const char *id;
        bool reset;
    } cases[] = {
        {{"127", "0", "0", "5"}, "255.0.0.0", "127.0.0.1", true, Box::Information, "", "N_InvalidIPNot127", true},
        {{"0", "1", "2", "3"}, "255.0.0.0", "0.0.0.1", true, Box::Information, "", "N_InvalidIPaddrReEnt", true},
        {{"230", "1", "1", "1"}, "255.0.0.0", "230.0.0.1", true, Box::Information, "", "N_InvalidIPBg223", true},
        {{"192", "168", "1", "20"}, "255.255.255.0", "192.168.2.1", true, Box::Tip, "IP地址和默认网关不在同一个网络.", "", false},
        {{"192", "168", "1", "20"}, "255.255.255.0", "0.0.0.0", true, Box::Tip, "IP地址和默认网关不在同一个网络.", "", false},
        {{"192", "168", "1", "20"}, "255.255.255.0", "192.168.1.255", true, Box::Plain, "", "N_InvalidDefGateway", false},
        {{"192", "168", "1", "20"}, "255.0.255.0", "192.0.1.1", true, Box::Plain, "无效子网掩码。", "", false},
        {{"10", "0", "255", "20"}, "255.255.0.0", "10.0.255.255", true, Box::Plain, "", "N_InvalidDefGateway", false},
        {{"10", "1", "0", "20"}, "255.255.255.128", "10.1.0.127", true, Box::Plain, "无效网关地址。", "", false},
        {{"192", "168", "1", "", }, "255.255.255.0", "192.168.1.1", true, Box::Information, "", "N_InvalidIPaddrReEnt", true},
        {{"192", "168", "1", "255"}, "255.255.255.0", "192.168.1.1", false, Box::Plain, "", "", false}, // last octet unchecked
        {{"192", "168", "1", "20"}, "255.255.255.0", "192.168.1.0", false, Box::Plain, "", "", false},
    };
    for (const auto &c : cases) {
        const std::array<QString, 4> fields{QString::fromLatin1(c.fields[0]), QString::fromLatin1(c.fields[1]),
                                            QString::fromLatin1(c.fields[2]), QString::fromLatin1(c.fields[3])};
        const auto r = CheckAddressInput(fields, QString::fromLatin1(c.mask), QString::fromLatin1(c.gateway), catalog);
        // The dotted input plus the mask and gateway label each failure message, so a failing row
        // can be identified.
        const QString where = QStringList{fields.begin(), fields.end()}.join('.') + ' ' + c.mask + ' ' + c.gateway;
        ASSERT_EQ(r.has_value(), c.refused) << where.toStdString();
        if (!r)
            continue;
        EXPECT_EQ(r->box, c.box) << where.toStdString();
        // Rows are stored as char pointers, so an empty text is detected by testing its first
        // character.
        EXPECT_EQ(r->text, *c.text ? QString::fromUtf8(c.text) : catalog.GetMsgText(c.id)) << where.toStdString();
        EXPECT_EQ(r->resetAddress, c.reset) << where.toStdString();
    }
    EXPECT_EQ(catalog.GetMsgText("N_InvalidIPNot127"),
              QStringLiteral("以127开头的ip地址无效,它保留用作环回地址,请指定一个1~223的值"));
}

TEST(DeviceChecks, NameInputInOrder)
{
    MessageCatalog catalog;
    using Field = Refusal::Field;
    // Ten CJK characters at two GBK bytes each plus one ASCII byte make 21 bytes, the limit. The
    // 22-byte variant exceeds it, so the limit is counted in encoded bytes, not characters.
    const QString name21 = QStringLiteral("一二三四五六七八九十a"); // 21 GBK bytes
    const QString name22 = QStringLiteral("一二三四五六七八九十ab");
    const struct
    {
        QString name, number;
        QString text; // empty: accepted
        Field focus;
    } cases[] = {
        {QString(), QStringLiteral("1"), QStringLiteral("设备名称不能为空。"), Field::None},
        {QStringLiteral("a"), QString(), QStringLiteral("设备编号不能为空。"), Field::None},
        {name22, QStringLiteral("1"), QStringLiteral("设备名称长度不能超过21个字符."), Field::Name},
        {QStringLiteral("a"), QString(22, QLatin1Char('9')), QStringLiteral("设备编号长度不能超过21个字符."), Field::Number},
        {QStringLiteral("a"), QStringLiteral("1 2"), QStringLiteral("设备编号中不能包含空格."), Field::Number},
        {name21, QString(21, QLatin1Char('9')), QString(), Field::None},
        {QStringLiteral("   "), QStringLiteral(" 7 "), QString(), Field::None}, // spaces pass the empty test; trimmed
    };
    for (const auto &c : cases) {
        const auto r = CheckNameInput(c.name, c.number, catalog);
        ASSERT_EQ(r.has_value(), !c.text.isEmpty()) << c.name.toStdString();
        if (!r)
            continue;
        EXPECT_EQ(r->text, c.text);
        EXPECT_EQ(r->focus, c.focus);
    }
}
