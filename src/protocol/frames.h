#pragma once

// The binary command frames. The layout is written down once, as the two
// tables below (header fields, commands); the builders only read them.
//
// A frame of length L (208 or 244):
//   0 .. 76      header (kHeaderLayout)
//   77 ..        payload of the command (kCommandTable)
//   .. L-4       0x00 filling
//   L-3, L-2     FrameCrc, high byte first
//   L-1          0x0D
// Every command exists in both lengths and is normally sent short first.

#include "common/console.h"
#include "common/errors.h"
#include "protocol/replies.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <span>

namespace rw {

// A frame that cannot be built: a text field too long for its slot, a body
// too long for the frame. Nothing is sent.
class FrameError : public Error
{
public:
    using Error::Error;
};

enum class FrameLength : quint16 {
    Short = 208,
    Long = 244,
};
inline constexpr FrameLength kFrameLengths[] = {FrameLength::Short, FrameLength::Long};

// True for 208 and 244, the only lengths a frame (or a reply) may carry.
bool IsFrameLength(quint16 length);

// The device a command is addressed to: its device key ("MAC0011223344AB")
// and its "D_Type" attribute ("11", "12"; empty for a lost device restored
// from a saved arrangement, which therefore cannot be addressed).
struct FrameTarget
{
    QString key;
    QString dType;
};

// --- header ------------------------------------------------------------------

inline constexpr quint8 kLeadByte = 0x7F;
inline constexpr quint8 kTrailerByte = 0x0D;
inline constexpr qsizetype kHeaderSize = 77; // the payload starts here
inline constexpr qsizetype kSealSize = 3;    // CRC high, CRC low, trailer

enum class HeaderContent {
    Constant,    // `value` in every byte
    Class,       // command class
    Command,     // command byte
    FrameLength, // L, big-endian
    DeviceType,  // HexToByte of the target's D_Type; the wanted type in a search
    TargetMac,   // HexToByte of the key's digit pairs; zero in a search
};

struct HeaderField
{
    qsizetype offset;
    qsizetype size;
    HeaderContent content;
    quint8 value = 0; // for Constant
};

inline constexpr HeaderField kHeaderLayout[] = {
    {0, 1, HeaderContent::Constant, kLeadByte},
    {1, 1, HeaderContent::Class},
    {2, 1, HeaderContent::Command},
    {3, 2, HeaderContent::FrameLength},
    {5, 1, HeaderContent::DeviceType},
    {6, 1, HeaderContent::Constant, 0x06},
    {7, 64, HeaderContent::Constant, 0x00},
    {71, 6, HeaderContent::TargetMac},
};

// --- commands ----------------------------------------------------------------

inline constexpr quint8 kConfigClass = 0x10;
inline constexpr quint8 kWebServiceClass = 0x01;

enum class FrameCommand {
    Search,
    SetNetwork,
    Name,
    FactoryReset,
    AlarmInputs,
    Restart,
    WebService,
};

// One slot of a command's payload, in order from offset 77.
struct PayloadField
{
    const char *content;
    qsizetype size;
};

inline constexpr PayloadField kSetNetworkPayload[] = {
    {"new IP address, first octet first", 4},
    {"subnet mask, first octet first", 4},
    {"default gateway, first octet first", 4},
};
// Each text trimmed, in GBK, followed by 0x00 up to the slot size.
inline constexpr PayloadField kNamePayload[] = {
    {"device name", 21},
    {"device number", 21},
};
inline constexpr PayloadField kAlarmInputPayload[] = {
    {"number of inputs: 0x02", 1},
    {"mode of input 1 (AlarmInputMode)", 1},
    {"mode of input 2 (AlarmInputMode)", 1},
};
inline constexpr PayloadField kWebServicePayload[] = {
    {"0x01 web service on, 0x00 off", 1},
};

struct CommandSpec
{
    FrameCommand command;
    const char *name;
    quint8 cls;
    quint8 code;
    std::span<const PayloadField> payload;
    ReplyKind reply; // the acknowledgement the sender waits for
    // Pending operation(s) set while waiting; Idle marks an unused slot.
    std::array<PendingOp, 2> pending;
};

// clang-format off
inline constexpr CommandSpec kCommandTable[] = {
    // command                   name                   class             code  payload             acknowledgement             pending operation(s)
    {FrameCommand::Search,       "search frame",        kConfigClass,     0x03, {},                 ReplyKind::Announcement,    {PendingOp::Search,         PendingOp::Idle}},
    {FrameCommand::SetNetwork,   "set-network frame",   kConfigClass,     0x05, kSetNetworkPayload, ReplyKind::SetNetworkAck,   {PendingOp::SetNetwork,     PendingOp::BatchSetNetwork}},
    {FrameCommand::Name,         "name frame",          kConfigClass,     0x07, kNamePayload,       ReplyKind::NameAck,         {PendingOp::SetName,        PendingOp::Idle}},
    {FrameCommand::FactoryReset, "factory-reset frame", kConfigClass,     0x09, {},                 ReplyKind::FactoryResetAck, {PendingOp::FactoryReset,   PendingOp::Idle}},
    {FrameCommand::AlarmInputs,  "alarm-input frame",   kConfigClass,     0x1A, kAlarmInputPayload, ReplyKind::AlarmInputAck,   {PendingOp::SetAlarmInputs, PendingOp::Idle}},
    {FrameCommand::Restart,      "restart frame",       kConfigClass,     0x1C, {},                 ReplyKind::RestartAck,      {PendingOp::BatchRestart,   PendingOp::Idle}},
    {FrameCommand::WebService,   "web-service frame",   kWebServiceClass, 0x00, kWebServicePayload, ReplyKind::WebServiceAck,   {PendingOp::WebServiceOn,   PendingOp::WebServiceOff}},
};
// clang-format on

// The table row of a command.
const CommandSpec &CommandSpecOf(FrameCommand command);

// The binary command whose acknowledgement is awaited while this operation
// is pending; null when none is (Idle, and the operations of the switches'
// text commands).
const CommandSpec *CommandAwaitedWith(PendingOp pending);

// Sum of the payload slot sizes of a command.
qsizetype PayloadSize(const CommandSpec &row);

// Modes of the two alarm inputs, one byte each in the alarm-input frame.
enum class AlarmInputMode : quint8 {
    LowLevel = 0x00,    // "低电平告警"
    HighLevel = 0x01,   // "高电平告警"
    LevelChange = 0x02, // "电平变化告警"
    Unchanged = 0x03,   // "不更改"
};

// --- building ----------------------------------------------------------------

// CRC-16, polynomial 0x8005, initial value 0, most significant bit first, no
// reflection, no final XOR (CRC-16/UMTS): "123456789" gives 0xFEE8.
quint16 FrameCrc(QByteArrayView bytes);

// Pads the body with 0x00 to L-3 bytes, appends 00 00 0D, computes FrameCrc
// over those L bytes and puts the CRC (high byte first) in place of the two
// zeros. Throws FrameError when the body is longer than L-3 bytes.
QByteArray SealFrame(QByteArray body, FrameLength length);

// The six MAC bytes of a device key: HexToByte of the digit pairs after
// "MAC". Throws ConvertError when the key is too short to hold them.
QByteArray MacBytesFromKey(const QString &deviceKey);

// Header for the target, the payload, sealed. Throws ConvertError when the
// target has no D_Type (or a key without MAC digits); FrameError when the
// payload does not fit.
QByteArray BuildFrame(quint8 cls, quint8 command, FrameLength length, const FrameTarget &target,
                      QByteArrayView payload);

// One builder per command. Each throws ConvertError for a target without
// D_Type and returns a sealed frame of the given length.

// No target: byte 5 is the wanted type ("11" switches, "12" serial servers),
// the MAC stays zero. Throws ConvertError for an empty type.
QByteArray BuildSearchFrame(FrameLength length, const QString &wantedType);

// Addresses as dotted texts; ConvertError for one that is not (DottedToBytes).
QByteArray BuildSetNetworkFrame(FrameLength length, const FrameTarget &target, const QString &ip,
                                const QString &mask, const QString &gateway);

// Name and number are trimmed (spaces and control characters at both ends)
// and encoded as GBK; either longer than 21 bytes throws FrameError.
QByteArray BuildNameFrame(FrameLength length, const FrameTarget &target, const QString &name,
                          const QString &location);

QByteArray BuildFactoryResetFrame(FrameLength length, const FrameTarget &target);

QByteArray BuildAlarmInputFrame(FrameLength length, const FrameTarget &target, AlarmInputMode input1,
                                AlarmInputMode input2);

QByteArray BuildRestartFrame(FrameLength length, const FrameTarget &target);

QByteArray BuildWebServiceFrame(FrameLength length, const FrameTarget &target, bool on);

} // namespace rw
