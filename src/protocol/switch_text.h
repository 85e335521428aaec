#pragma once

// The managed switches' text family: two commands the console sends ("SWD",
// "SWSRTMSIP": ASCII letters, then raw bytes; no length, CRC or trailer) and
// the three texts they send back ("RSWDOK", "RSWSRTMSIPOK", "RSWI"). The
// decoders are pure and read through DatagramView; whether a text is wanted
// right now (pending operation, selected device, awaited row) is decided by
// the dispatcher.

#include "protocol/datagram_view.h"
#include "common/switch_model_markers.h"
#include "protocol/replies.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace rw {

inline constexpr char kResetTextCommand[] = "SWD";
inline constexpr char kMonitoringIpTextCommand[] = "SWSRTMSIP";
inline constexpr char kResetAckText[] = "RSWDOK";
inline constexpr char kMonitoringIpAckText[] = "RSWSRTMSIPOK";
inline constexpr char kSwitchStatusText[] = "RSWI";

inline constexpr qsizetype kMonitoringIpAckSize = 18; // exactly
inline constexpr qsizetype kSwitchStatusMinSize = 48; // at least

// Reset acknowledgement: "RSWDOK", then the MAC.
inline constexpr Span kResetAckMac{6, 6};
// Monitoring-IP acknowledgement: "RSWSRTMSIPOK", then the MAC.
inline constexpr Span kMonitoringIpAckMac{12, 6};

// Switch status report. After the fixed part come three texts, each a
// length byte and that many bytes: text 1 (raw status characters), text 2
// (model), text 3 (unused); then, from 28-port switches only, 17 further
// port status bytes.
namespace status_field {
inline constexpr Span kMac{4, 6};
inline constexpr Span kIp{10, 4};
inline constexpr Span kFirstRingPort{14, 1};
inline constexpr Span kSecondRingPort{15, 1};
inline constexpr Span kFirstSidePort{16, 1};
inline constexpr Span kSecondSidePort{17, 1};
inline constexpr Span kFirstNeighbour{18, 6};
inline constexpr Span kSecondNeighbour{24, 6};
inline constexpr Span kSecondIp{30, 4};
inline constexpr Span kPortStatus{34, 13};
inline constexpr qsizetype kTexts = 47; // L1, text 1, L2, text 2, L3, text 3
inline constexpr qsizetype kExtraPortStatusSize = 17;
} // namespace status_field

// Texts of a status record are short texts: cut to this many characters.
inline constexpr qsizetype kStatusTextMax = 255;

enum class PortLayout {
    TenPort,
    EightPort,
    TwentyEightPort,
};

// Eight-port when the model contains that marker, else 28-port when it
// contains that one, else ten-port. Case-sensitive.
PortLayout PortLayoutOf(const QString &model, const SwitchModelMarkers &markers = {});

// True when the model text names a 28-port switch (its report then carries
// 17 further port status bytes).
bool HasTwentyEightPortMarker(const QString &model, const SwitchModelMarkers &markers = {});

// One decoded switch status report (fields 1 to 14 in order).
struct SwitchStatusRecord
{
    QString key;             //  1 "MAC" + hex of bytes 4-9
    QString address;         //  2 bytes 10-13 dotted
    QString reserved;        //  3 empty
    QString firstRingPort;   //  4 byte 14, decimal
    QString secondRingPort;  //  5 byte 15, decimal
    QString firstNeighbour;  //  6 "MAC" + hex of bytes 18-23
    QString secondNeighbour; //  7 "MAC" + hex of bytes 24-29
    QString firstSidePort;   //  8 byte 16, decimal
    QString secondSidePort;  //  9 byte 17, decimal
    QString secondAddress;   // 10 bytes 30-33 dotted
    QString portStatus;      // 11 decimal texts of the 13 (28-port: 30) status bytes, no separator
    QDateTime receivedAt;    // 12 when the report was decoded
    QString rawStatus;       // 13 text 1, one character per byte
    QString model;           // 14 text 2, GBK
    quint32 sender = 0;      // not in the report: the datagram's source address (0 unknown)

    // Fields 1, 2, 4, 5, 6, 7, 8, 9 and 11 concatenated: two reports with the
    // same key describe the same state.
    QString reportKey() const;

    bool operator==(const SwitchStatusRecord &) const = default;
};

// Where decoded switch status reports go (the link monitor).
class StatusQueue
{
public:
    virtual ~StatusQueue() = default;
    // True when the report was dropped as a repeat.
    virtual bool EnqueueStatus(const SwitchStatusRecord &record) = 0;
};

// "SWD" + the six MAC bytes of the key (9 bytes). ConvertError for a key too
// short to hold them.
QByteArray BuildResetText(const QString &deviceKey);

// "SWSRTMSIP" + six MAC bytes + the four address bytes (19 bytes).
// ConvertError for a short key or an address that is not dotted.
QByteArray BuildMonitoringIpText(const QString &deviceKey, const QString &address);

// "RSWDOK" + MAC: the device key of the MAC ("MAC0011223344AB").
std::optional<QString> DecodeResetAck(const DatagramView &d);

// Exactly 18 bytes, "RSWSRTMSIPOK" + MAC: the MAC as "00-11-22-33-44-AB".
std::optional<QString> DecodeMonitoringIpAck(const DatagramView &d);

// At least 48 bytes beginning "RSWI": the status record. Text lengths that
// run past the received data read zero bytes, as the receive buffer does.
std::optional<SwitchStatusRecord> DecodeSwitchStatus(const DatagramView &d, const QDateTime &receivedAt,
                                                     const SwitchModelMarkers &markers = {});

} // namespace rw
