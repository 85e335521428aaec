#pragma once

// The binary replies and reports (lead byte 0x7F): which reply codes exist,
// where their fields lie, and pure decoders that turn a datagram into plain
// values. Deciding whether a reply is wanted (pending operation, selected
// device, search filter) is the dispatcher's job, not theirs; a decoder reads
// its layout whatever the datagram holds, and through DatagramView only.

#include "protocol/datagram_view.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace rw {

enum class ReplyKind {
    Announcement,
    NameAck,
    SetNetworkAck,
    FactoryResetAck,
    WebServiceAck,
    RestartAck,
    AlarmInputAck,
    IoAlarmReport,
    PortMessageReport,
};

struct ReplySpec
{
    ReplyKind kind;
    const char *name;
    quint8 cls;     // byte 1
    quint8 command; // byte 2
};

inline constexpr ReplySpec kReplyTable[] = {
    {ReplyKind::Announcement, "device announcement", 0x10, 0x04},
    {ReplyKind::NameAck, "name reply", 0x10, 0x08},
    {ReplyKind::SetNetworkAck, "set-network reply", 0x10, 0x06},
    {ReplyKind::FactoryResetAck, "factory-reset reply", 0x10, 0x0A},
    {ReplyKind::WebServiceAck, "web-service reply", 0x01, 0x01},
    {ReplyKind::RestartAck, "restart reply", 0x10, 0x1D},
    {ReplyKind::AlarmInputAck, "alarm-input reply", 0x10, 0x1B},
    {ReplyKind::IoAlarmReport, "I/O alarm report", 0x30, 0x01},
    {ReplyKind::PortMessageReport, "port message report", 0xA0, 0x00},
};

// Offset and size of one field.
struct Span
{
    qsizetype offset;
    qsizetype size;
};

// Field positions, shared by the replies that carry them.
namespace reply_field {
inline constexpr Span kLead{0, 1};
inline constexpr Span kCode{1, 2}; // class, command
inline constexpr Span kFrameLength{3, 2};
inline constexpr Span kDeviceType{5, 1};
// acknowledgements and reports
inline constexpr Span kMac{71, 6};
inline constexpr Span kStatus{77, 1};
inline constexpr Span kReportIp{77, 4};
inline constexpr Span kIoReported{81, 10}; // 1 = report input i
inline constexpr Span kIoLevel{91, 10};    // level of input i
inline constexpr Span kPortMessage{81, 21};
// device announcement
inline constexpr Span kFeatureCode{71, 1};
inline constexpr Span kAnnouncedMac{72, 6};
inline constexpr Span kIp{78, 4};
inline constexpr Span kMask{82, 4};
inline constexpr Span kGateway{86, 4};
inline constexpr Span kName{90, 21};
inline constexpr Span kLocation{111, 21};
inline constexpr Span kRingCount{132, 1};
inline constexpr qsizetype kRingEntries = 133; // six entries of 18 bytes
inline constexpr qsizetype kRingEntrySize = 18;
inline constexpr int kRingEntryCount = 6;
} // namespace reply_field

// Positions inside one ring entry.
namespace ring_field {
inline constexpr Span kRingId{0, 1};
inline constexpr Span kRingType{1, 1};
inline constexpr Span kFirstPort{2, 1};
inline constexpr Span kFirstFarPort{3, 1};
inline constexpr Span kFirstNeighbour{4, 6};
inline constexpr Span kSecondPort{10, 1};
inline constexpr Span kSecondFarPort{11, 1};
inline constexpr Span kSecondNeighbour{12, 6};
} // namespace ring_field

// ByteToHex(byte 1) + ByteToHex(byte 2): "1004", "A000".
QString ReplyCode(const DatagramView &d);

// The code of a reply kind, "1004" for Announcement.
QString ReplyCodeOf(ReplyKind kind);

// Bytes 3-4, big-endian.
quint16 FrameLengthOf(const DatagramView &d);

// The kind of a binary reply: byte 0 is 0x7F and the code is in kReplyTable.
std::optional<ReplyKind> ClassifyReply(const DatagramView &d);

// One ring entry of an announcement, as the attribute texts carry it
// (entry 1: "Rid1", "RTp1", "A_Port", "AHis_Port", "A_Device", "B_Port",
// "BHis_Port", "B_Device"; entry 2 the C and D keys, and so on).
struct RingEntry
{
    QString ringId;          // decimal
    QString ringType;        // decimal
    QString firstPort;       // decimal
    QString firstFarPort;    // decimal: the byte after the port, the neighbour's port
    QString firstNeighbour;  // "MAC" + 12 hex digits, "MAC000000000000" for none
    QString secondPort;      // decimal
    QString secondFarPort;   // decimal
    QString secondNeighbour; // device key

    bool operator==(const RingEntry &) const = default;
};

// A device announcement, every field as the registry stores it.
struct DeviceAnnouncement
{
    QString name;     // bytes 90-110, GBK, trimmed of spaces and control characters
    QString key;      // "MAC" + hex of bytes 72-77
    QString ip;       // bytes 78-81 dotted
    QString dType;    // ByteToHex(byte 5)
    QString mask;     // 82-85 dotted
    QString gateway;  // 86-89 dotted
    QString location; // bytes 111-131, like the name
    QString ringNum;  // byte 132, decimal
    std::array<RingEntry, reply_field::kRingEntryCount> rings;
    quint32 addressNumber = 0; // the IP as a number, first octet most significant
    QString tab;               // feature code, ByteToHex(byte 71)

    bool operator==(const DeviceAnnouncement &) const = default;
};

DeviceAnnouncement DecodeAnnouncement(const DatagramView &d);

// Name, set-network, factory-reset, web-service, restart and alarm-input
// replies: the answering device and its status (the restart reply carries no
// status; byte 77 is read all the same and means nothing there).
struct ReplyAck
{
    QString key;     // "MAC" + hex of bytes 71-76
    quint8 status{}; // 0x00 success, anything else failure

    bool succeeded() const { return status == 0x00; }
    bool operator==(const ReplyAck &) const = default;
};

ReplyAck DecodeAck(const DatagramView &d);

struct IoInput
{
    int index{}; // 0 .. 9
    bool high{}; // level byte is 1 ("告警:1上电"), else "告警:0掉电"

    bool operator==(const IoInput &) const = default;
};

// I/O alarm report: the inputs whose report byte is 1, in input order.
struct IoAlarmReport
{
    QString key; // bytes 71-76
    QString ip;  // bytes 77-80 dotted
    QList<IoInput> inputs;

    bool operator==(const IoAlarmReport &) const = default;
};

IoAlarmReport DecodeIoAlarmReport(const DatagramView &d);

struct PortMessageReport
{
    QString key;  // bytes 71-76
    QString ip;   // bytes 77-80 dotted
    QString text; // bytes 81-101, GBK, trimmed like the name

    bool operator==(const PortMessageReport &) const = default;
};

PortMessageReport DecodePortMessageReport(const DatagramView &d);

} // namespace rw
