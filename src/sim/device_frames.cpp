/*
 * Builds the bytes a simulated device puts on the wire. Binary frames start from a zeroed
 * header-sized body. Their fields are written at offsets taken from the shared field tables
 * through Put and PutByte, which grow the buffer when needed, and SealFrame then finishes the
 * frame at the chosen length. The switch status report instead starts from a fixed text and gets
 * its fields, three length-prefixed texts and, for the 28-port family, extra status bytes.
 * LiveState supplies the link and power flags, and a ring end whose link is down reports an
 * all-zero neighbour.
 */
#include "sim/device_frames.h"

#include "common/gbk.h"
#include "protocol/codec.h"
#include "protocol/replies.h"
#include "protocol/switch_text.h"

namespace rw::sim {

namespace {

// Used as the ring port in the status report when there is no ring, or when the port lies below
// the family's numbering base.
constexpr quint8 kNoRingPort = 0xFF; // matches no port of any layout

// Zero-pads the buffer first when the write would run past its end, so fields may be written in
// any order; a 4-byte write at offset 10 into a 12-byte buffer grows it to 14.
void Put(QByteArray &out, qsizetype offset, QByteArrayView bytes)
{
    if (out.size() < offset + bytes.size())
        out.resize(offset + bytes.size(), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[offset + i] = bytes[i];
}

void PutByte(QByteArray &out, qsizetype offset, quint8 b)
{
    Put(out, offset, QByteArray(1, char(b)));
}

// Most significant octet first: 0x0A000002 becomes the bytes 0A 00 00 02.
QByteArray Address(quint32 a)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((a >> (24 - 8 * i)) & 0xFF);
    return out;
}

// GBK bytes cut to n, without leaving half a character at the end.
QByteArray FixedGbk(const QString &text, qsizetype n)
{
    QString t = text;
    QByteArray bytes = toGbk(t);
    // Removes one character at a time and encodes again until the bytes fit, so a multi-byte
    // character is dropped whole instead of being cut in half.
    while (bytes.size() > n) {
        t.chop(1);
        bytes = toGbk(t);
    }
    return bytes;
}

bool LinkUp(const LiveState &live, int port)
{
    // Ports count from 1; port 0, a port past the end of links, or any character other than '1'
    // counts as down.
    return port >= 1 && port <= live.links.size() && live.links[port - 1] == '1';
}

// The neighbour the device reports on that end: none while the link is down.
QByteArray ReportedNeighbour(const PortEnd &end, const LiveState &live)
{
    return LinkUp(live, end.port) ? end.neighbour : QByteArray(6, '\0');
}

// Header shared by the short I/O and port message reports: lead byte, class, code, the frame
// length in bytes 3 and 4 (high byte first), the device type, then the MAC and IP at the report
// offsets.
QByteArray ReportHeader(quint8 cls, quint8 code, const SimDevice &device)
{
    QByteArray body(kHeaderSize, '\0');
    PutByte(body, 0, kLeadByte);
    PutByte(body, 1, cls);
    PutByte(body, 2, code);
    PutByte(body, 3, quint8(quint16(FrameLength::Short) >> 8));
    PutByte(body, 4, quint8(quint16(FrameLength::Short) & 0xFF));
    PutByte(body, 5, device.type);
    PutByte(body, 6, 0x06);
    Put(body, reply_field::kMac.offset, device.mac);
    Put(body, reply_field::kReportIp.offset, Address(device.ip));
    return body;
}

} // namespace

QByteArray BuildAnnouncement(const SimDevice &d, const LiveState &live)
{
    using namespace reply_field;
    QByteArray body(kHeaderSize, '\0');
    PutByte(body, 0, kLeadByte);
    PutByte(body, 1, 0x10);
    PutByte(body, 2, 0x04);
    PutByte(body, 3, quint8(quint16(FrameLength::Long) >> 8));
    PutByte(body, 4, quint8(quint16(FrameLength::Long) & 0xFF));
    PutByte(body, kDeviceType.offset, d.type);
    PutByte(body, 6, 0x06);
    PutByte(body, kFeatureCode.offset, d.tab);
    Put(body, kAnnouncedMac.offset, d.mac);
    Put(body, kIp.offset, Address(d.ip));
    Put(body, kMask.offset, Address(d.mask));
    Put(body, kGateway.offset, Address(d.gateway));
    Put(body, kName.offset, FixedGbk(d.name, kName.size));
    Put(body, kLocation.offset, FixedGbk(d.location, kLocation.size));
    // The count comes from announcedRingNum(), not from the number of entries written below.
    PutByte(body, kRingCount.offset, quint8(d.announcedRingNum()));
    // Entry k starts at kRingEntries + k * kRingEntrySize; ring slots beyond kRingEntryCount are
    // not written.
    for (int k = 0; k < int(d.rings.size()) && k < kRingEntryCount; ++k) {
        using namespace ring_field;
        const RingSlot &r = d.rings[k];
        const qsizetype base = kRingEntries + kRingEntrySize * k;
        PutByte(body, base + kRingId.offset, r.id);
        PutByte(body, base + kRingType.offset, r.type);
        PutByte(body, base + kFirstPort.offset, r.first.port);
        PutByte(body, base + kFirstFarPort.offset, r.first.farPort);
        Put(body, base + kFirstNeighbour.offset, ReportedNeighbour(r.first, live));
        PutByte(body, base + kSecondPort.offset, r.second.port);
        PutByte(body, base + kSecondFarPort.offset, r.second.farPort);
        Put(body, base + kSecondNeighbour.offset, ReportedNeighbour(r.second, live));
    }
    return SealFrame(body, FrameLength::Long);
}

QByteArray BuildAck(quint8 cls, quint8 code, FrameLength length, quint8 deviceType, const QByteArray &mac,
                    std::optional<quint8> status)
{
    // The status byte is the whole payload when it is given; without it the payload is empty.
    const QByteArray payload = status ? QByteArray(1, char(*status)) : QByteArray();
    return BuildFrame(cls, code, length, FrameTarget{DeviceKeyFromMac(mac), ByteToHex(deviceType)}, payload);
}

QByteArray BuildResetTextAck(const QByteArray &mac)
{
    // The raw MAC bytes follow the text directly, with no separator and no frame sealing.
    return QByteArray(kResetAckText) + mac;
}

QByteArray BuildMonitoringIpTextAck(const QByteArray &mac)
{
    return QByteArray(kMonitoringIpAckText) + mac;
}

QByteArray BuildSwitchStatus(const SimDevice &d, const LiveState &live)
{
    using namespace status_field;
    const PortLayout layout = PortLayoutOf(d.model);
    // Ring ports are reported as the port number by the ten-port family and
    // counted from 0 by the others.
    const int ringPortBase = layout == PortLayout::TenPort ? 0 : 1;
    // With no rings, a default slot supplies the far ports and neighbours.
    const RingSlot ring = d.rings.empty() ? RingSlot{} : d.rings.front();
    auto ringPort = [&](const PortEnd &end) {
        return d.rings.empty() || end.port < ringPortBase ? kNoRingPort : quint8(end.port - ringPortBase);
    };

    // One status byte per position: port link states, then the two power
    // inputs, at the positions the family's layout reads them.
    int ports = 10;
    // Ten-port default: ports at positions 1 to 10 and power at 11 and 12. Eight-port: ports at 0
    // to 7, power still at 11. 28-port: ports at 0 to 27, power at 28 and 29, with extra positions
    // beyond the fixed field.
    int firstPortAt = 1;
    int powerAt = 11;
    int positions = kPortStatus.size;
    if (layout == PortLayout::EightPort) {
        ports = 8;
        firstPortAt = 0;
    } else if (layout == PortLayout::TwentyEightPort) {
        ports = 28;
        firstPortAt = 0;
        powerAt = 28;
        positions = kPortStatus.size + kExtraPortStatusSize;
    }
    QByteArray status(positions, '\0');
    for (int p = 1; p <= ports; ++p)
        status[firstPortAt + p - 1] = LinkUp(live, p) ? 1 : 0;
    // A power input with no character in live.power counts as off.
    for (int i = 0; i < 2; ++i)
        status[powerAt + i] = i < live.power.size() && live.power[i] == '1' ? 1 : 0;

    QByteArray out(kSwitchStatusText);
    Put(out, kMac.offset, d.mac);
    Put(out, kIp.offset, Address(d.ip));
    PutByte(out, kFirstRingPort.offset, ringPort(ring.first));
    PutByte(out, kSecondRingPort.offset, ringPort(ring.second));
    PutByte(out, kFirstSidePort.offset, ring.first.farPort);
    PutByte(out, kSecondSidePort.offset, ring.second.farPort);
    Put(out, kFirstNeighbour.offset, ReportedNeighbour(ring.first, live));
    Put(out, kSecondNeighbour.offset, ReportedNeighbour(ring.second, live));
    Put(out, kSecondIp.offset, Address(d.monitorIp));
    // Only the first kPortStatus.size positions go into the fixed field; the rest, if any, follow
    // the texts.
    Put(out, kPortStatus.offset, status.first(kPortStatus.size));
    // Each text is one length byte and then its bytes, capped at 255 so the length fits a byte.
    // The texts follow one another from kTexts: a four-byte links text takes 5 bytes, so the model
    // starts at kTexts + 5.
    const QByteArray texts[3] = {live.links.left(255), FixedGbk(d.model, 255), FixedGbk(d.version, 255)};
    qsizetype at = kTexts;
    for (const QByteArray &t : texts) {
        PutByte(out, at, quint8(t.size()));
        Put(out, at + 1, t);
        at += 1 + t.size();
    }
    // For the 28-port family, the extra status bytes go right after the last text, so their offset
    // depends on the text lengths.
    if (layout == PortLayout::TwentyEightPort)
        Put(out, at, status.sliced(kPortStatus.size));
    return out;
}

QByteArray BuildIoReport(const SimDevice &d, int input, bool high)
{
    QByteArray body = ReportHeader(0x30, 0x01, d);
    // input selects a byte within the reported and level arrays and is not range-checked here.
    PutByte(body, reply_field::kIoReported.offset + input, 1);
    PutByte(body, reply_field::kIoLevel.offset + input, high ? 1 : 0);
    return SealFrame(body, FrameLength::Short);
}

QByteArray BuildPortMessageReport(const SimDevice &d, const QString &text)
{
    QByteArray body = ReportHeader(0xA0, 0x00, d);
    Put(body, reply_field::kPortMessage.offset, FixedGbk(text, reply_field::kPortMessage.size));
    return SealFrame(body, FrameLength::Short);
}

} // namespace rw::sim
