/*
 * Builds the binary command frames from the header and command tables in frames.h. Each builder
 * assembles a payload, and BuildCommand checks its size against the command's slots. BuildFrame
 * then writes the 77-byte header in kHeaderLayout order, appends the payload and passes the body
 * to SealFrame, which pads it and appends CRC and trailer. The search frame skips BuildCommand and
 * seals a bare header with a zero MAC. Size problems throw FrameError, and bad texts throw
 * ConvertError from the codec conversions.
 */
#include "protocol/frames.h"

#include "common/gbk.h"
#include "protocol/codec.h"

namespace rw {

namespace {

// The header table must describe bytes 0..76 without gaps or overlaps.
constexpr bool HeaderIsContiguous()
{
    // Checked at compile time: each entry must start where the previous one ended and have a
    // positive size, so BuildHeader can append fields in table order and the payload lands at
    // offset 77.
    qsizetype next = 0;
    for (const HeaderField &f : kHeaderLayout) {
        if (f.offset != next || f.size <= 0)
            return false;
        next += f.size;
    }
    return next == kHeaderSize;
}
static_assert(HeaderIsContiguous(), "kHeaderLayout must cover the 77 header bytes in order");

constexpr quint16 kCrcPolynomial = 0x8005;

// Entry i: the register after shifting i * 256 through eight steps.
constexpr std::array<quint16, 256> MakeCrcTable()
{
    // Entry i is the register after feeding byte i into a zero register, which lets FrameCrc take
    // a whole byte per step; the byte sits in the high half because the CRC runs most significant
    // bit first.
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 reg = 0;
        quint16 data = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            if ((reg ^ data) & 0x8000)
                reg = quint16((reg << 1) ^ kCrcPolynomial);
            else
                reg = quint16(reg << 1);
            data = quint16(data << 1);
        }
        table[i] = reg;
    }
    return table;
}
constexpr std::array<quint16, 256> kCrcTable = MakeCrcTable();

// Trims characters up to U+0020 (spaces and control characters) at both
// ends, the rule every text the console sends is cut by.
QString TrimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// The trimmed text as GBK, zero-padded to the slot; refused when longer.
QByteArray FixedText(const QString &text, const PayloadField &slot)
{
    // The limit applies to the GBK bytes, not the characters: " Pump 1 " becomes 6 bytes plus 15
    // zeros in a 21-byte slot, while eleven two-byte Chinese characters (22 bytes) throw.
    QByteArray bytes = toGbk(TrimControl(text));
    if (bytes.size() > slot.size)
        throw FrameError(QStringLiteral("%1 is %2 bytes long; at most %3 fit")
                             .arg(QLatin1String(slot.content))
                             .arg(bytes.size())
                             .arg(slot.size));
    bytes.append(QByteArray(slot.size - bytes.size(), '\0'));
    return bytes;
}

QByteArray BuildHeader(quint8 cls, quint8 command, FrameLength length, quint8 deviceType, QByteArrayView mac)
{
    const quint16 l = quint16(length);
    QByteArray out;
    out.reserve(l);
    for (const HeaderField &f : kHeaderLayout) {
        switch (f.content) {
        case HeaderContent::Constant:
            out.append(QByteArray(f.size, char(f.value)));
            break;
        case HeaderContent::Class:
            out.append(char(cls));
            break;
        case HeaderContent::Command:
            out.append(char(command));
            break;
        case HeaderContent::FrameLength:
            // 208 is 0x00D0, written as 00 D0; 244 is written as 00 F4.
            out.append(char(l >> 8));
            out.append(char(l & 0xFF));
            break;
        case HeaderContent::DeviceType:
            out.append(char(deviceType));
            break;
        case HeaderContent::TargetMac:
            // mac must hold at least six bytes; both callers pass exactly six.
            out.append(mac.first(f.size));
            break;
        }
    }
    return out;
}

// A table-described command for a target: checks the payload against the
// command's slots so a builder cannot drift from the table.
QByteArray BuildCommand(FrameCommand command, FrameLength length, const FrameTarget &target,
                        QByteArrayView payload)
{
    const CommandSpec &row = CommandSpecOf(command);
    // A payload of the wrong size, such as 11 bytes for the 12-byte set-network layout, throws
    // before the header is built.
    if (payload.size() != PayloadSize(row))
        throw FrameError(QStringLiteral("%1: payload of %2 bytes, the layout has %3")
                             .arg(QLatin1String(row.name))
                             .arg(payload.size())
                             .arg(PayloadSize(row)));
    return BuildFrame(row.cls, row.code, length, target, payload);
}

QByteArray Byte(quint8 b)
{
    return QByteArray(1, char(b));
}

} // namespace

bool IsFrameLength(quint16 length)
{
    for (FrameLength l : kFrameLengths)
        if (quint16(l) == length)
            return true;
    return false;
}

const CommandSpec &CommandSpecOf(FrameCommand command)
{
    for (const CommandSpec &row : kCommandTable)
        if (row.command == command)
            return row;
    throw FrameError(QStringLiteral("unknown frame command %1").arg(int(command)));
}

const CommandSpec *CommandAwaitedWith(PendingOp pending)
{
    // Needed because unused pending slots hold Idle: without it, the search row's second slot
    // would match, and Idle would report the search as awaited.
    if (pending == PendingOp::Idle)
        return nullptr;
    // The first row listing the operation wins; SetNetwork and BatchSetNetwork share the
    // set-network row, WebServiceOn and WebServiceOff the web-service row.
    for (const CommandSpec &row : kCommandTable)
        for (const PendingOp p : row.pending)
            if (p == pending)
                return &row;
    return nullptr;
}

qsizetype PayloadSize(const CommandSpec &row)
{
    qsizetype n = 0;
    for (const PayloadField &f : row.payload)
        n += f.size;
    return n;
}

quint16 FrameCrc(QByteArrayView bytes)
{
    quint16 reg = 0;
    // The register's top byte XOR the data byte picks a table entry, which is XORed into the
    // register shifted left by eight.
    for (char c : bytes)
        reg = quint16(kCrcTable[((reg >> 8) ^ quint8(c)) & 0xFF] ^ (reg << 8));
    return reg;
}

QByteArray SealFrame(QByteArray body, FrameLength length)
{
    const qsizetype l = qsizetype(length);
    // With L = 208 the body may hold up to 205 bytes: a set-network body of 77 + 12 = 89 bytes
    // gets 116 zeros, then 00 00 0D, 208 in all.
    if (body.size() > l - kSealSize)
        throw FrameError(
            QStringLiteral("frame body of %1 bytes does not fit a %2-byte frame").arg(body.size()).arg(l));
    body.append(QByteArray(l - kSealSize - body.size(), '\0'));
    body.append('\0');
    body.append('\0');
    body.append(char(kTrailerByte));
    // The CRC covers the frame with its last three bytes still 00 00 0D.
    const quint16 crc = FrameCrc(body);
    // The CRC replaces the zeros at L-3 and L-2; the trailer at L-1 stays 0x0D.
    body[l - 3] = char(crc >> 8);
    body[l - 2] = char(crc & 0xFF);
    return body;
}

QByteArray MacBytesFromKey(const QString &deviceKey)
{
    QByteArray mac(6, '\0');
    for (int i = 0; i < 6; ++i)
        mac[i] = char(HexToByte(deviceKey.mid(3 + 2 * i, 2)));
    return mac;
}

QByteArray BuildFrame(quint8 cls, quint8 command, FrameLength length, const FrameTarget &target,
                      QByteArrayView payload)
{
    // Both conversions run before the header is built, so a target with an empty D_Type throws and
    // no frame comes out.
    const quint8 deviceType = HexToByte(target.dType);
    const QByteArray mac = MacBytesFromKey(target.key);
    QByteArray body = BuildHeader(cls, command, length, deviceType, mac);
    body.append(payload);
    return SealFrame(std::move(body), length);
}

QByteArray BuildSearchFrame(FrameLength length, const QString &wantedType)
{
    const CommandSpec &row = CommandSpecOf(FrameCommand::Search);
    const QByteArray noMac(6, '\0');
    // A wanted type of "11" puts 0x11 in byte 5; with no payload, the frame is header, zero
    // filling, CRC and trailer.
    return SealFrame(BuildHeader(row.cls, row.code, length, HexToByte(wantedType), noMac), length);
}

QByteArray BuildSetNetworkFrame(FrameLength length, const FrameTarget &target, const QString &ip,
                                const QString &mask, const QString &gateway)
{
    return BuildCommand(FrameCommand::SetNetwork, length, target,
                        DottedToBytes(ip) + DottedToBytes(mask) + DottedToBytes(gateway));
}

QByteArray BuildNameFrame(FrameLength length, const FrameTarget &target, const QString &name,
                          const QString &location)
{
    return BuildCommand(FrameCommand::Name, length, target,
                        FixedText(name, kNamePayload[0]) + FixedText(location, kNamePayload[1]));
}

QByteArray BuildFactoryResetFrame(FrameLength length, const FrameTarget &target)
{
    return BuildCommand(FrameCommand::FactoryReset, length, target, {});
}

QByteArray BuildAlarmInputFrame(FrameLength length, const FrameTarget &target, AlarmInputMode input1,
                                AlarmInputMode input2)
{
    // The input count 0x02, then one mode byte per input: HighLevel with Unchanged gives 02 01 03.
    return BuildCommand(FrameCommand::AlarmInputs, length, target,
                        Byte(0x02) + Byte(quint8(input1)) + Byte(quint8(input2)));
}

QByteArray BuildRestartFrame(FrameLength length, const FrameTarget &target)
{
    return BuildCommand(FrameCommand::Restart, length, target, {});
}

QByteArray BuildWebServiceFrame(FrameLength length, const FrameTarget &target, bool on)
{
    return BuildCommand(FrameCommand::WebService, length, target, Byte(on ? 0x01 : 0x00));
}

} // namespace rw
