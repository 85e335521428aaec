/*
 * Decodes binary replies into the plain structs of replies.h. ClassifyReply names a datagram's
 * kind from its lead byte and code. The Decode functions then read their field positions through
 * DatagramView, which returns zero past the data, so a short datagram gives zero fields instead of
 * an error. None of these functions checks the datagram's length.
 */
#include "protocol/replies.h"

#include "protocol/codec.h"

namespace rw {

namespace {

QString DottedAt(const DatagramView &d, Span field)
{
    return d.dotted(field.offset);
}

QString KeyAt(const DatagramView &d, Span field)
{
    return d.deviceKey(field.offset);
}

QString DecimalAt(const DatagramView &d, qsizetype base, Span field)
{
    return d.decimal(base + field.offset);
}

RingEntry DecodeRingEntry(const DatagramView &d, int index)
{
    using namespace ring_field;
    // Entries follow one another from byte 133: index 0 starts there and index 5 at 133 + 90 =
    // 223, and its second neighbour ends at byte 240.
    const qsizetype base = reply_field::kRingEntries + reply_field::kRingEntrySize * index;
    RingEntry e;
    e.ringId = DecimalAt(d, base, kRingId);
    e.ringType = DecimalAt(d, base, kRingType);
    e.firstPort = DecimalAt(d, base, kFirstPort);
    e.firstFarPort = DecimalAt(d, base, kFirstFarPort);
    e.firstNeighbour = d.deviceKey(base + kFirstNeighbour.offset);
    e.secondPort = DecimalAt(d, base, kSecondPort);
    e.secondFarPort = DecimalAt(d, base, kSecondFarPort);
    e.secondNeighbour = d.deviceKey(base + kSecondNeighbour.offset);
    return e;
}

} // namespace

QString ReplyCode(const DatagramView &d)
{
    return ByteToHex(d.byte(reply_field::kCode.offset)) + ByteToHex(d.byte(reply_field::kCode.offset + 1));
}

QString ReplyCodeOf(ReplyKind kind)
{
    for (const ReplySpec &r : kReplyTable)
        if (r.kind == kind)
            return ByteToHex(r.cls) + ByteToHex(r.command);
    // Empty only for a kind with no table row.
    return QString();
}

quint16 FrameLengthOf(const DatagramView &d)
{
    return d.u16be(reply_field::kFrameLength.offset);
}

std::optional<ReplyKind> ClassifyReply(const DatagramView &d)
{
    // An empty datagram reads 0 here and is not classified; only the lead, class and command bytes
    // are matched, not the length.
    if (d.byte(reply_field::kLead.offset) != 0x7F)
        return std::nullopt;
    const quint8 cls = d.byte(reply_field::kCode.offset);
    const quint8 command = d.byte(reply_field::kCode.offset + 1);
    for (const ReplySpec &r : kReplyTable)
        if (r.cls == cls && r.command == command)
            return r.kind;
    return std::nullopt;
}

DeviceAnnouncement DecodeAnnouncement(const DatagramView &d)
{
    using namespace reply_field;
    DeviceAnnouncement a;
    a.name = d.trimmedText(kName.offset, kName.size);
    a.key = KeyAt(d, kAnnouncedMac);
    a.ip = DottedAt(d, kIp);
    a.dType = ByteToHex(d.byte(kDeviceType.offset));
    a.mask = DottedAt(d, kMask);
    a.gateway = DottedAt(d, kGateway);
    a.location = d.trimmedText(kLocation.offset, kLocation.size);
    a.ringNum = d.decimal(kRingCount.offset);
    for (int k = 0; k < kRingEntryCount; ++k)
        a.rings[k] = DecodeRingEntry(d, k);
    a.addressNumber = d.u32be(kIp.offset);
    a.tab = ByteToHex(d.byte(kFeatureCode.offset));
    return a;
}

ReplyAck DecodeAck(const DatagramView &d)
{
    return ReplyAck{KeyAt(d, reply_field::kMac), d.byte(reply_field::kStatus.offset)};
}

IoAlarmReport DecodeIoAlarmReport(const DatagramView &d)
{
    using namespace reply_field;
    IoAlarmReport r;
    r.key = KeyAt(d, kMac);
    r.ip = DottedAt(d, kReportIp);
    for (int i = 0; i < int(kIoReported.size); ++i) {
        // Indices are 0-based positions among the ten report bytes. Report bytes 1, 0, 1 followed
        // by zeros give inputs 0 and 2, and each is high only when its level byte is exactly 1.
        if (d.byte(kIoReported.offset + i) == 1)
            r.inputs.append(IoInput{i, d.byte(kIoLevel.offset + i) == 1});
    }
    return r;
}

PortMessageReport DecodePortMessageReport(const DatagramView &d)
{
    using namespace reply_field;
    return PortMessageReport{KeyAt(d, kMac), DottedAt(d, kReportIp),
                             d.trimmedText(kPortMessage.offset, kPortMessage.size)};
}

} // namespace rw
