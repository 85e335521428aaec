/*
 * Builds the two switch commands and decodes the three switch texts at fixed offsets, with helpers
 * that pick a port layout from the model text. DecodeSwitchStatus walks the length-prefixed texts
 * to find where the model and the extra port status bytes lie. The model it decodes then decides,
 * through HasTwentyEightPortMarker, whether 13 or 30 status bytes are read.
 */
#include "protocol/switch_text.h"

#include "protocol/codec.h"
#include "protocol/frames.h"

namespace rw {

namespace {

bool Contains(const QString &text, const QString &marker)
{
    // An empty marker never matches, so an unset marker never selects its layout.
    return !marker.isEmpty() && text.contains(marker);
}

QString Cut(const QString &text)
{
    return text.left(kStatusTextMax);
}

// The decimal texts of n bytes, concatenated without separator.
QString DecimalRun(const DatagramView &d, qsizetype offset, qsizetype n)
{
    // The values run together with no separator: bytes 1, 0 and 12 give 1012.
    QString out;
    for (qsizetype i = 0; i < n; ++i)
        out += d.decimal(offset + i);
    return out;
}

} // namespace

PortLayout PortLayoutOf(const QString &model, const SwitchModelMarkers &markers)
{
    // The eight-port marker is tested first, so a model holding both markers counts as eight-port.
    if (Contains(model, markers.eightPort))
        return PortLayout::EightPort;
    if (Contains(model, markers.twentyEightPort))
        return PortLayout::TwentyEightPort;
    return PortLayout::TenPort;
}

bool HasTwentyEightPortMarker(const QString &model, const SwitchModelMarkers &markers)
{
    return Contains(model, markers.twentyEightPort);
}

QString SwitchStatusRecord::reportKey() const
{
    // receivedAt, rawStatus, model, secondAddress, reserved and sender are left out, so reports
    // that differ only in these give the same key.
    return key + address + firstRingPort + secondRingPort + firstNeighbour + secondNeighbour + firstSidePort +
           secondSidePort + portStatus;
}

QByteArray BuildResetText(const QString &deviceKey)
{
    return QByteArray(kResetTextCommand) + MacBytesFromKey(deviceKey);
}

QByteArray BuildMonitoringIpText(const QString &deviceKey, const QString &address)
{
    return QByteArray(kMonitoringIpTextCommand) + MacBytesFromKey(deviceKey) + DottedToBytes(address);
}

std::optional<QString> DecodeResetAck(const DatagramView &d)
{
    if (!d.startsWith(kResetAckText))
        return std::nullopt;
    return d.deviceKey(kResetAckMac.offset);
}

std::optional<QString> DecodeMonitoringIpAck(const DatagramView &d)
{
    // The size is checked exactly, so a longer datagram with the right text is rejected.
    if (d.size() != kMonitoringIpAckSize || !d.startsWith(kMonitoringIpAckText))
        return std::nullopt;
    return TreeMacFromMac(d.bytes(kMonitoringIpAckMac.offset, kMonitoringIpAckMac.size)).mid(4);
}

std::optional<SwitchStatusRecord> DecodeSwitchStatus(const DatagramView &d, const QDateTime &receivedAt,
                                                     const SwitchModelMarkers &markers)
{
    using namespace status_field;
    if (d.size() < kSwitchStatusMinSize || !d.startsWith(kSwitchStatusText))
        return std::nullopt;

    // The three texts follow each other, each behind its length byte.
    const qsizetype l1 = d.byte(kTexts);
    const qsizetype text1 = kTexts + 1;
    // Each length byte sits right after the previous text. Example: L1 = 3 at byte 47 puts text 1
    // at bytes 48 to 50, L2 at 51 and text 2 at 52. With L2 = 5 and L3 = 0, L3 is at 57 and the
    // extra status bytes start at 58.
    const qsizetype l2 = d.byte(text1 + l1);
    const qsizetype text2 = text1 + l1 + 1;
    const qsizetype l3 = d.byte(text2 + l2);
    const qsizetype extraPortStatus = text2 + l2 + 1 + l3;

    SwitchStatusRecord r;
    r.key = d.deviceKey(kMac.offset);
    r.address = d.dotted(kIp.offset);
    r.firstRingPort = d.decimal(kFirstRingPort.offset);
    r.secondRingPort = d.decimal(kSecondRingPort.offset);
    r.firstNeighbour = d.deviceKey(kFirstNeighbour.offset);
    r.secondNeighbour = d.deviceKey(kSecondNeighbour.offset);
    r.firstSidePort = d.decimal(kFirstSidePort.offset);
    r.secondSidePort = d.decimal(kSecondSidePort.offset);
    r.secondAddress = d.dotted(kSecondIp.offset);
    r.receivedAt = receivedAt;
    // Text 1 becomes one character per byte, while the model is read through d.text.
    r.rawStatus = Cut(QString::fromLatin1(d.bytes(text1, l1)));
    r.model = Cut(d.text(text2, l2));
    // The 13 bytes at 34 to 46 come first, followed for 28-port models by 17 more; both runs are
    // cut to 255 characters together.
    QString status = DecimalRun(d, kPortStatus.offset, kPortStatus.size);
    if (HasTwentyEightPortMarker(r.model, markers))
        status += DecimalRun(d, extraPortStatus, kExtraPortStatusSize);
    r.portStatus = Cut(status);
    return r;
}

} // namespace rw
