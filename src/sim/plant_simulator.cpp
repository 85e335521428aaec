/*
 * Simulates every device of a plant as a pure function of incoming datagrams and control lines.
 * HandleDatagram sends a binary frame to handleBinary and anything else to handleText. Each finds
 * the target device (by type for searches, by MAC otherwise), updates its DeviceState and returns
 * Outgoing datagrams built by answer() or report(). Control parses an operator line, changes the
 * same DeviceState fields (links, power, silence, faults, delays) and collects the reports the
 * change causes. All state lives in m_devices, indexed through m_byMac, plus the counters; nothing
 * is sent here, the caller sends each Outgoing after its delayMs.
 */
#include "sim/plant_simulator.h"

#include "protocol/codec.h"
#include "protocol/datagram_view.h"
#include "protocol/replies.h"
#include "protocol/switch_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace rw::sim {

namespace {

// Target of answers when broadcast answering is on or the sender is unknown, and of reports from a
// device whose monitoring address is 0.
const QHostAddress kBroadcast(QHostAddress::Broadcast);

// Command codes the devices act on (class 0x10 unless noted).
constexpr quint8 kSearch = 0x03;
constexpr quint8 kSetNetwork = 0x05;
constexpr quint8 kName = 0x07;
constexpr quint8 kFactoryReset = 0x09;
constexpr quint8 kAlarmInputs = 0x1A;
constexpr quint8 kRestart = 0x1C;
constexpr quint8 kWebService = 0x00; // class 0x01

// The payload of a command frame starts right after the header, so payload offsets are counted
// from there: the network settings read three 4-byte big-endian addresses at kPayload, kPayload+4
// and kPayload+8.
constexpr qsizetype kPayload = kHeaderSize;
// 9 bytes of command text, a 6-byte MAC and a 4-byte address: the shortest monitoring-address
// command handleText will read.
constexpr qsizetype kMonitoringIpTextSize = 19;
// 3 bytes of command text and a 6-byte MAC: the shortest text reset command handleText will read.
constexpr qsizetype kResetTextSize = 9;

// A frame as a device firmware accepts it: one of the two lengths, the
// length field agreeing with the datagram, the trailer and the CRC.
bool IsSoundFrame(const QByteArray &data)
{
    // The frame ends with the CRC (big-endian at n-3 and n-2) and the trailer byte at n-1; the
    // size checks make sure these and the header fields exist before they are read.
    const qsizetype n = data.size();
    if (!IsFrameLength(quint16(n)) || n < kHeaderSize + kSealSize)
        return false;
    const DatagramView d(data);
    if (d.u16be(reply_field::kFrameLength.offset) != n || d.byte(n - 1) != kTrailerByte)
        return false;
    // The CRC covers the whole frame with its own two CRC bytes set to zero, so a copy is zeroed
    // and its CRC compared with the value the frame carries.
    QByteArray zeroed = data;
    zeroed[n - 3] = 0;
    zeroed[n - 2] = 0;
    return FrameCrc(zeroed) == d.u16be(n - 3);
}

quint32 AddressAt(const DatagramView &d, qsizetype offset)
{
    return d.u32be(offset);
}

QByteArray Bits(int n, bool up)
{
    return QByteArray(n, up ? '1' : '0');
}

// Builds the link string, one '0' or '1' per port, port p at index p-1. Explicit links from the
// plant win; otherwise each connected ring end marks its port up, e.g. 8 ports with ring ends on
// ports 1 and 2 give "11000000". Ring ports outside 1..portCount are skipped.
LiveState InitialLive(const SimDevice &d)
{
    LiveState live;
    live.links = Bits(d.portCount(), false);
    if (!d.links.isEmpty()) {
        for (int i = 0; i < d.links.size(); ++i)
            live.links[i] = d.links[i];
    } else {
        for (const RingSlot &r : d.rings)
            for (const PortEnd *end : {&r.first, &r.second})
                if (end->connected() && end->port >= 1 && end->port <= live.links.size())
                    live.links[end->port - 1] = '1';
    }
    live.power = d.power;
    return live;
}

// Control replies start with "ok" or "error: ", the two forms ControlResult::reply promises.
QString Ok(const QString &text = {})
{
    return text.isEmpty() ? QStringLiteral("ok") : QStringLiteral("ok ") + text;
}

QString Fail(const QString &text)
{
    return QStringLiteral("error: ") + text;
}

// Accepts only a whole number in min..max inclusive; on failure *out is left unchanged, so callers
// keep their initial value.
bool ParseInt(const QString &text, int min, int max, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    *out = v;
    return true;
}

const char kHelp[] =
    "commands: list | show DEV | unplug DEV PORT | plug DEV PORT | power DEV 1|2 fail|ok | "
    "silent DEV|all on|off | status DEV|all CODE | foreign DEV|all MAC|off | drop PERCENT | "
    "delay [DEV|all] MS | io DEV INPUT 0|1 | message DEV TEXT | report DEV|all | stats | quit "
    "(DEV: #index, MAC, address or name)";

} // namespace

// factory keeps the plant's device for factory resets, current is what commands change. With
// duplicate MACs QHash::insert keeps the later index, so MAC lookups reach the last such device.
PlantSimulator::PlantSimulator(const Plant &plant, Settings settings) : m_settings(settings)
{
    m_devices.reserve(plant.devices.size());
    for (const SimDevice &d : plant.devices) {
        DeviceState s;
        s.factory = d;
        s.current = d;
        s.live = InitialLive(d);
        m_devices.push_back(std::move(s));
        m_byMac.insert(d.mac, int(m_devices.size()) - 1);
    }
}

int PlantSimulator::byMac(const QByteArray &mac) const
{
    // Returns -1 for an unknown MAC; every caller checks for a negative index before indexing
    // m_devices.
    return m_byMac.value(mac, -1);
}

bool PlantSimulator::available(const DeviceState &d, qint64 nowMs) const
{
    // A restart sets busyUntilMs in the future; until the clock reaches it the device neither
    // answers nor reports, just like a silenced one.
    return !d.silent && nowMs >= d.busyUntilMs;
}

QByteArray PlantSimulator::ackMac(const DeviceState &d) const
{
    // The "foreign" control command fills foreignMac so acknowledgements carry another MAC; empty
    // means the device's current MAC.
    return d.foreignMac.isEmpty() ? d.current.mac : d.foreignMac;
}

Outgoing PlantSimulator::answer(const DeviceState &d, const QHostAddress &from, quint16 fromPort,
                                QByteArray bytes) const
{
    Outgoing o;
    // Answers return to the sender's address and port, or go to broadcast on the console port when
    // broadcast answering is set or the sender address is null. The wait is the global answer
    // delay plus the device's extra delay, e.g. 20 + 30 = 50 ms.
    if (m_settings.answerBroadcast || from.isNull()) {
        o.host = kBroadcast;
        o.port = m_settings.consolePort;
    } else {
        o.host = from;
        o.port = fromPort;
    }
    o.bytes = std::move(bytes);
    o.delayMs = m_settings.answerDelayMs + d.extraDelayMs;
    return o;
}

// Unsolicited reports go to the device's monitoring address, or broadcast when that is 0, always
// on the console port; they wait only the device's extra delay, not the global answer delay.
Outgoing PlantSimulator::report(const DeviceState &d, QByteArray bytes) const
{
    Outgoing o;
    o.host = d.current.monitorIp ? QHostAddress(d.current.monitorIp) : kBroadcast;
    o.port = m_settings.consolePort;
    o.bytes = std::move(bytes);
    o.delayMs = d.extraDelayMs;
    return o;
}

std::vector<Outgoing> PlantSimulator::HandleDatagram(const QByteArray &data, const QHostAddress &from,
                                                     quint16 fromPort, const QHostAddress &to, qint64 nowMs)
{
    ++m_counters.received;
    std::vector<Outgoing> out;
    // Datagrams starting with kLeadByte are binary device frames; everything else, an empty
    // datagram included, is tried as a text switch command.
    if (!data.isEmpty() && quint8(data[0]) == kLeadByte)
        out = handleBinary(data, from, fromPort, to, nowMs);
    else
        out = handleText(data, from, fromPort, nowMs);
    m_counters.answers += out.size();
    return out;
}

std::vector<Outgoing> PlantSimulator::handleBinary(const QByteArray &data, const QHostAddress &from,
                                                   quint16 fromPort, const QHostAddress &to, qint64 nowMs)
{
    std::vector<Outgoing> out;
    // Frames failing the length, trailer or CRC checks are dropped without an answer.
    if (!IsSoundFrame(data)) {
        ++m_counters.ignored;
        return out;
    }
    const DatagramView d(data);
    const quint8 cls = d.byte(1);
    const quint8 code = d.byte(2);
    // Passed to every acknowledgement so BuildAck knows which of the two frame lengths the request
    // used.
    const FrameLength length = FrameLength(data.size());

    if (cls == 0x10 && code == kSearch) {
        // A search sent to one device's address reaches that device only;
        // one sent to the plant's own address or broadcast reaches all.
        const quint8 wanted = d.byte(reply_field::kDeviceType.offset);
        bool unicastToDevice = false;
        const quint32 dest = to.toIPv4Address();
        if (!to.isNull() && to != kBroadcast)
            for (const DeviceState &s : m_devices)
                unicastToDevice = unicastToDevice || s.current.ip == dest;
        for (const DeviceState &s : m_devices) {
            if (s.current.type != wanted || !available(s, nowMs) || (unicastToDevice && s.current.ip != dest))
                continue;
            out.push_back(answer(s, from, fromPort, BuildAnnouncement(s.current, s.live)));
        }
        // searches counts frames, not answers: one search answered by 30 devices adds 1 to
        // searches and 30 to answers.
        if (out.empty())
            ++m_counters.ignored;
        else
            ++m_counters.searches;
        return out;
    }

    // Every other command names its target by the MAC field; unknown, silent or restarting targets
    // stay quiet.
    const int index = byMac(d.bytes(reply_field::kMac.offset, reply_field::kMac.size));
    if (index < 0 || !available(m_devices[index], nowMs)) {
        ++m_counters.ignored;
        return out;
    }
    DeviceState &s = m_devices[index];
    SimDevice &dev = s.current;
    // A device with a failure status still acknowledges, carrying that status, but the command
    // changes nothing.
    const bool refuse = s.failStatus != 0;
    // Pushes one acknowledgement. The status defaults to 0 (success), and a refusing device always
    // substitutes its failStatus, even where the caller passes std::nullopt.
    auto ack = [&](quint8 ackCls, quint8 ackCode, std::optional<quint8> status = quint8(0)) {
        if (refuse)
            status = s.failStatus;
        out.push_back(
            answer(s, from, fromPort, BuildAck(ackCls, ackCode, length, dev.type, ackMac(s), status)));
    };

    // Each acknowledgement code is the request code plus one.
    if (cls == 0x10 && code == kSetNetwork) {
        if (!refuse) {
            dev.ip = AddressAt(d, kPayload);
            dev.mask = AddressAt(d, kPayload + 4);
            dev.gateway = AddressAt(d, kPayload + 8);
        }
        ack(0x10, 0x06);
    } else if (cls == 0x10 && code == kName) {
        if (!refuse) {
            // Name and location are two consecutive text fields of kTextFieldBytes each, trimmed
            // by DatagramView.
            dev.name = d.trimmedText(kPayload, kTextFieldBytes);
            dev.location = d.trimmedText(kPayload + kTextFieldBytes, kTextFieldBytes);
        }
        ack(0x10, 0x08);
    } else if (cls == 0x10 && code == kFactoryReset) {
        if (!refuse) {
            // Only the configuration returns to the plant's values; live links, power and I/O
            // levels stay as they are.
            dev = s.factory;
            s.webService = true;
            s.alarmModes[0] = s.alarmModes[1] = 0;
        }
        ack(0x10, 0x0A);
    } else if (cls == 0x10 && code == kAlarmInputs) {
        // The two input modes sit at kPayload+1 and kPayload+2; a mode above 0x02 leaves that
        // input unchanged while the other can still be set.
        if (!refuse)
            for (int i = 0; i < 2; ++i)
                if (d.byte(kPayload + 1 + i) <= 0x02)
                    s.alarmModes[i] = d.byte(kPayload + 1 + i);
        ack(0x10, 0x1B);
    } else if (cls == 0x10 && code == kRestart) {
        // The acknowledgement is pushed first because the silent period is measured from when it
        // leaves. Example: extra delay 50 ms, no global delay, restartMs 1000: the ack waits 50
        // ms, the device is busy for 1050 ms, and a switch's boot status report waits 50 + 1050 =
        // 1100 ms.
        ack(0x10, 0x1D, std::nullopt);
        if (!refuse) {
            const int down = out.back().delayMs + m_settings.restartMs;
            s.busyUntilMs = nowMs + down;
            if (dev.isSwitch()) {
                Outgoing boot = report(s, BuildSwitchStatus(dev, s.live));
                boot.delayMs += down;
                out.push_back(boot);
            }
        }
    } else if (cls == 0x01 && code == kWebService) {
        if (!refuse)
            s.webService = d.byte(kPayload) == 0x01;
        ack(0x01, 0x01);
    } else {
        // Unknown class and code pairs are counted as ignored and get no acknowledgement.
        ++m_counters.ignored;
        return out;
    }
    ++m_counters.commands;
    return out;
}

std::vector<Outgoing> PlantSimulator::handleText(const QByteArray &data, const QHostAddress &from,
                                                 quint16 fromPort, qint64 nowMs)
{
    std::vector<Outgoing> out;
    const DatagramView d(data);
    // The monitoring command is tested first, so a datagram matching both texts counts as
    // monitoring. The MAC follows the command text, at offset 9 for monitoring and 3 for reset;
    // the monitoring address follows the MAC at offset 15.
    const bool monitoring = data.size() >= kMonitoringIpTextSize && d.startsWith(kMonitoringIpTextCommand);
    const bool reset = !monitoring && data.size() >= kResetTextSize && d.startsWith(kResetTextCommand);
    const qsizetype macAt = monitoring ? 9 : 3;
    // Any other text gives -1 and is counted as ignored below.
    const int index = monitoring || reset ? byMac(d.bytes(macAt, 6)) : -1;
    // The text commands belong to the switches; a refusing switch keeps
    // quiet, there is no failure text.
    if (index < 0 || !m_devices[index].current.isSwitch() || !available(m_devices[index], nowMs) ||
        m_devices[index].failStatus != 0) {
        ++m_counters.ignored;
        return out;
    }
    DeviceState &s = m_devices[index];
    if (monitoring) {
        // Sets the address that later reports of this switch are sent to (see report()).
        s.current.monitorIp = AddressAt(d, macAt + 6);
        out.push_back(answer(s, from, fromPort, BuildMonitoringIpTextAck(ackMac(s))));
    } else {
        // Restores the plant's configuration; live links and power are kept.
        s.current = s.factory;
        out.push_back(answer(s, from, fromPort, BuildResetTextAck(ackMac(s))));
    }
    ++m_counters.commands;
    return out;
}

void PlantSimulator::statusReport(int index, qint64 nowMs, std::vector<Outgoing> &out) const
{
    const DeviceState &s = m_devices[index];
    // Only switches send status reports, and only while available; other devices add nothing.
    if (s.current.isSwitch() && available(s, nowMs))
        out.push_back(report(s, BuildSwitchStatus(s.current, s.live)));
}

std::vector<Outgoing> PlantSimulator::StatusReports(qint64 nowMs)
{
    std::vector<Outgoing> out;
    for (int i = 0; i < deviceCount(); ++i)
        statusReport(i, nowMs, out);
    // statusReport counts nothing itself, so each caller adds its sends to answers once.
    m_counters.answers += out.size();
    return out;
}

// Port is 1-based and must lie in 1..links.size(); Control checks that first. The change is
// mirrored on the far end of every ring slot on this port, so both ends agree: unplugging port 2
// of A, whose ring neighbour B uses its port 1, sets A's index 1 and B's index 0 to '0' and adds
// up to two reports. Neighbours not in the plant or with an out-of-range far port are skipped.
void PlantSimulator::setLink(int index, int port, bool up, qint64 nowMs, std::vector<Outgoing> &out)
{
    const char state = up ? '1' : '0';
    m_devices[index].live.links[port - 1] = state;
    statusReport(index, nowMs, out);
    for (const RingSlot &r : m_devices[index].current.rings) {
        for (const PortEnd *end : {&r.first, &r.second}) {
            if (end->port != port || !end->connected())
                continue;
            const int far = byMac(end->neighbour);
            if (far < 0 || end->farPort < 1 || end->farPort > m_devices[far].live.links.size())
                continue;
            m_devices[far].live.links[end->farPort - 1] = state;
            statusReport(far, nowMs, out);
        }
    }
}

int PlantSimulator::FindDevice(const QString &who) const
{
    // Forms are tried in order and the first match wins: "#index", then MAC, then address, then
    // exact, case-sensitive name. A "#" argument never falls through to the other forms, even when
    // out of range.
    const QString t = who.trimmed();
    if (t.startsWith(u'#')) {
        int i = -1;
        return ParseInt(t.mid(1), 0, deviceCount() - 1, &i) ? i : -1;
    }
    // ParseMac and ParseAddress throw PlantError on text that is not a MAC or address; here that
    // only means the next form is tried.
    try {
        const int i = byMac(ParseMac(t));
        if (i >= 0)
            return i;
    } catch (const PlantError &) {
    }
    try {
        const quint32 ip = ParseAddress(t);
        for (int i = 0; i < deviceCount(); ++i)
            if (m_devices[i].current.ip == ip)
                return i;
    } catch (const PlantError &) {
    }
    for (int i = 0; i < deviceCount(); ++i)
        if (m_devices[i].current.name == t)
            return i;
    return -1;
}

Plant PlantSimulator::currentPlant() const
{
    // Holds each device's configuration in plant order; live state and faults are not part of it.
    Plant p;
    for (const DeviceState &s : m_devices)
        p.devices.push_back(s.current);
    return p;
}

PlantSimulator::ControlResult PlantSimulator::Control(const QString &line, qint64 nowMs)
{
    ControlResult r;
    const QString trimmed = line.trimmed();
    // Words are split on any run of whitespace; the command word is matched case-insensitively.
    const QStringList w = trimmed.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (w.isEmpty()) {
        r.reply = Fail(QStringLiteral("empty command"));
        return r;
    }
    const QString cmd = w[0].toLower();

    // Devices named by w[i]; "all" where allowed. Sets an error reply when
    // none is found.
    auto targets = [&](int i, bool allowAll) -> std::vector<int> {
        std::vector<int> out;
        if (w.size() <= i) {
            r.reply = Fail(QStringLiteral("%1 needs a device").arg(cmd));
        } else if (allowAll && w[i].toLower() == QLatin1String("all")) {
            for (int k = 0; k < deviceCount(); ++k)
                out.push_back(k);
        } else if (const int k = FindDevice(w[i]); k >= 0) {
            out.push_back(k);
        } else {
            r.reply = Fail(QStringLiteral("no device '%1'").arg(w[i]));
        }
        return out;
    };
    // n counts the command word too: needArgs(3, ...) for "plug DEV PORT".
    auto needArgs = [&](int n, const char *usage) {
        if (w.size() >= n)
            return true;
        r.reply = Fail(QStringLiteral("usage: %1").arg(QLatin1String(usage)));
        return false;
    };
    // Leaves *value untouched and returns false for any word other than the two given.
    auto onOff = [&](const QString &word, const char *on, const char *off, bool *value) {
        if (word.toLower() == QLatin1String(on))
            *value = true;
        else if (word.toLower() == QLatin1String(off))
            *value = false;
        else
            return false;
        return true;
    };

    if (cmd == QLatin1String("quit") || cmd == QLatin1String("exit")) {
        r.quit = true;
        r.reply = Ok(QStringLiteral("bye"));
    } else if (cmd == QLatin1String("help")) {
        r.reply = Ok(QLatin1String(kHelp));
    } else if (cmd == QLatin1String("list")) {
        QStringList lines;
        for (int i = 0; i < deviceCount(); ++i) {
            const SimDevice &c = m_devices[i].current;
            // One line per device: index, key, type in hex, address and name, then a closing ok
            // line with the count.
            lines << QStringLiteral("#%1 %2 %3 %4 %5")
                         .arg(i)
                         .arg(c.key(), ByteToHex(c.type), AddressText(c.ip), c.name);
        }
        lines << Ok(QStringLiteral("%1 devices").arg(deviceCount()));
        r.reply = lines.join(u'\n');
    } else if (cmd == QLatin1String("show")) {
        const std::vector<int> t = targets(1, false);
        if (t.empty())
            return r;
        const DeviceState &s = m_devices[t[0]];
        Plant one;
        one.devices.push_back(s.current);
        // Round-trips the device through PlantToJson so "show" prints the plant's fields, then
        // adds the live and fault state the plant lacks.
        QJsonObject o = QJsonDocument::fromJson(PlantToJson(one)).object();
        QJsonObject dev = o.value(QStringLiteral("devices")).toArray().at(0).toObject();
        dev.insert(QStringLiteral("links"), QString::fromLatin1(s.live.links));
        dev.insert(QStringLiteral("power"), QString::fromLatin1(s.live.power));
        dev.insert(QStringLiteral("silent"), s.silent);
        dev.insert(QStringLiteral("failStatus"), s.failStatus);
        dev.insert(QStringLiteral("webService"), s.webService);
        r.reply = Ok(QString::fromUtf8(QJsonDocument(dev).toJson(QJsonDocument::Compact)));
    } else if (cmd == QLatin1String("unplug") || cmd == QLatin1String("plug")) {
        if (!needArgs(3, "unplug|plug DEV PORT"))
            return r;
        const std::vector<int> t = targets(1, false);
        if (t.empty())
            return r;
        int port = 0;
        // Valid ports come from the live link string's length, the same range setLink relies on.
        if (!ParseInt(w[2], 1, m_devices[t[0]].live.links.size(), &port)) {
            r.reply = Fail(QStringLiteral("%1 has ports 1 to %2")
                               .arg(m_devices[t[0]].current.key())
                               .arg(m_devices[t[0]].live.links.size()));
            return r;
        }
        // The report count in the reply includes reports from both link ends.
        setLink(t[0], port, cmd == QLatin1String("plug"), nowMs, r.sends);
        r.reply = Ok(QStringLiteral("%1 port %2 %3, %4 report(s)")
                         .arg(m_devices[t[0]].current.key())
                         .arg(port)
                         .arg(cmd == QLatin1String("plug") ? "up" : "down")
                         .arg(r.sends.size()));
    } else if (cmd == QLatin1String("power")) {
        if (!needArgs(4, "power DEV 1|2 fail|ok"))
            return r;
        const std::vector<int> t = targets(1, false);
        if (t.empty())
            return r;
        int input = 0;
        bool ok = false;
        if (!ParseInt(w[2], 1, 2, &input) || !onOff(w[3], "ok", "fail", &ok)) {
            r.reply = Fail(QStringLiteral("usage: power DEV 1|2 fail|ok"));
            return r;
        }
        // Power inputs 1 and 2 map to indices 0 and 1 of live.power; '1' is ok, '0' failed.
        m_devices[t[0]].live.power[input - 1] = ok ? '1' : '0';
        statusReport(t[0], nowMs, r.sends);
        r.reply = Ok(QStringLiteral("power input %1 %2").arg(input).arg(ok ? "ok" : "failed"));
    } else if (cmd == QLatin1String("silent")) {
        bool on = false;
        if (!needArgs(3, "silent DEV|all on|off") || !onOff(w[2], "on", "off", &on)) {
            r.reply = Fail(QStringLiteral("usage: silent DEV|all on|off"));
            return r;
        }
        // Arguments are checked before the device lookup, so a bad on/off word gives the usage
        // error even for an unknown device.
        const std::vector<int> t = targets(1, true);
        for (int i : t)
            m_devices[i].silent = on;
        if (!t.empty())
            r.reply = Ok(QStringLiteral("%1 device(s) %2").arg(t.size()).arg(on ? "silent" : "answer again"));
    } else if (cmd == QLatin1String("status")) {
        int code = 0;
        // Code 0 lets devices act again; any other code becomes the status of every
        // acknowledgement and blocks the commands.
        if (!needArgs(3, "status DEV|all CODE") || !ParseInt(w[2], 0, 255, &code)) {
            r.reply = Fail(QStringLiteral("usage: status DEV|all CODE (0..255, 0 = success)"));
            return r;
        }
        const std::vector<int> t = targets(1, true);
        for (int i : t)
            m_devices[i].failStatus = quint8(code);
        if (!t.empty())
            r.reply = Ok(QStringLiteral("%1 device(s) answer with status %2").arg(t.size()).arg(code));
    } else if (cmd == QLatin1String("foreign")) {
        if (!needArgs(3, "foreign DEV|all MAC|off"))
            return r;
        QByteArray mac;
        // "off" leaves mac empty, so acknowledgements carry the device's own MAC again; a
        // malformed MAC stops before any device changes.
        if (w[2].toLower() != QLatin1String("off")) {
            try {
                mac = ParseMac(w[2]);
            } catch (const PlantError &e) {
                r.reply = Fail(e.message());
                return r;
            }
        }
        const std::vector<int> t = targets(1, true);
        for (int i : t)
            m_devices[i].foreignMac = mac;
        if (!t.empty())
            r.reply = Ok(QStringLiteral("%1 device(s) acknowledge as %2")
                             .arg(t.size())
                             .arg(mac.isEmpty() ? QStringLiteral("themselves") : MacText(mac)));
    } else if (cmd == QLatin1String("drop")) {
        int pct = 0;
        if (!needArgs(2, "drop PERCENT") || !ParseInt(w[1], 0, 100, &pct)) {
            r.reply = Fail(QStringLiteral("usage: drop PERCENT (0..100)"));
            return r;
        }
        // Only stored here; it is exposed through dropPercent() and printed by stats.
        m_dropPercent = pct;
        r.reply = Ok(QStringLiteral("dropping %1% of outgoing datagrams").arg(pct));
    } else if (cmd == QLatin1String("delay")) {
        int ms = 0;
        // The word count picks the form: "delay MS" sets the delay of every answer, "delay DEV MS"
        // or "delay all MS" a per-device extra on top of it; e.g. "delay 100" then "delay #2 50"
        // makes #2 answer after 150 ms.
        if (w.size() == 2 && ParseInt(w[1], 0, 600000, &ms)) {
            m_settings.answerDelayMs = ms;
            r.reply = Ok(QStringLiteral("answers wait %1 ms").arg(ms));
        } else if (w.size() == 3 && ParseInt(w[2], 0, 600000, &ms)) {
            const std::vector<int> t = targets(1, true);
            for (int i : t)
                m_devices[i].extraDelayMs = ms;
            if (!t.empty())
                r.reply = Ok(QStringLiteral("%1 device(s) wait %2 ms more").arg(t.size()).arg(ms));
        } else {
            r.reply = Fail(QStringLiteral("usage: delay [DEV|all] MS"));
        }
    } else if (cmd == QLatin1String("io")) {
        int input = 0;
        int level = 0;
        if (!needArgs(4, "io DEV INPUT 0|1") || !ParseInt(w[2], 0, 9, &input) ||
            !ParseInt(w[3], 0, 1, &level)) {
            r.reply = Fail(QStringLiteral("usage: io DEV INPUT(0..9) 0|1"));
            return r;
        }
        const std::vector<int> t = targets(1, false);
        if (t.empty())
            return r;
        DeviceState &s = m_devices[t[0]];
        // ioLevels has 10 entries, matching the INPUT range 0..9; the level is stored as byte 0 or
        // 1, not as a character.
        s.ioLevels[input] = char(level);
        // The level is always stored, but a silent or restarting device sends no report of it.
        if (available(s, nowMs))
            r.sends.push_back(report(s, BuildIoReport(s.current, input, level == 1)));
        r.reply = Ok(QStringLiteral("input %1 at %2").arg(input).arg(level));
    } else if (cmd == QLatin1String("message")) {
        if (!needArgs(3, "message DEV TEXT"))
            return r;
        const std::vector<int> t = targets(1, false);
        if (t.empty())
            return r;
        // The text is the rest of the line after the device word.
        const QString text = trimmed.section(QRegularExpression(QStringLiteral("\\s+")), 2);
        const DeviceState &s = m_devices[t[0]];
        if (available(s, nowMs))
            r.sends.push_back(report(s, BuildPortMessageReport(s.current, text)));
        r.reply = Ok(QStringLiteral("port message sent"));
    } else if (cmd == QLatin1String("report")) {
        const std::vector<int> t = targets(1, true);
        for (int i : t)
            statusReport(i, nowMs, r.sends);
        if (!t.empty())
            r.reply = Ok(QStringLiteral("%1 status report(s)").arg(r.sends.size()));
    } else if (cmd == QLatin1String("stats")) {
        r.reply = Ok(QStringLiteral("received=%1 ignored=%2 searches=%3 commands=%4 answers=%5 drop=%6%")
                         .arg(m_counters.received)
                         .arg(m_counters.ignored)
                         .arg(m_counters.searches)
                         .arg(m_counters.commands)
                         .arg(m_counters.answers)
                         .arg(m_dropPercent));
    } else {
        r.reply = Fail(QStringLiteral("unknown command '%1'; %2").arg(w[0], QLatin1String(kHelp)));
    }
    // Every command's queued reports are counted once here, at the end.
    m_counters.answers += r.sends.size();
    return r;
}

} // namespace rw::sim
