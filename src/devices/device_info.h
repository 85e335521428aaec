#pragma once

// The attributes of a device (its TDeviceInfo): the key/value texts kept in
// the user data of the device's diagram shape. Every key is written here
// once; the registry adds them, everything else reads them through these
// names.

#include <QChar>
#include <QString>
#include <QStringList>

namespace rw {

namespace device_info {
inline const QString kType = QStringLiteral("D_Type");
inline const QString kIp = QStringLiteral("IP");
inline const QString kMask = QStringLiteral("SubNet_Mask");
inline const QString kGateway = QStringLiteral("Default_GateWay");
inline const QString kLocation = QStringLiteral("Location");
inline const QString kRingNum = QStringLiteral("RingNum");
inline const QString kTab = QStringLiteral("tab");
inline const QString kLost = QStringLiteral("Lost");
} // namespace device_info

// The device key that stands for "nothing connected" on a ring port.
inline const QString kNoDeviceKey = QStringLiteral("MAC000000000000");

// A device's ring slots: slot k (1..6) owns two ports named by letters,
// A/B for slot 1 up to K/L for slot 6.
constexpr int kMaxRingSlots = 6;

// The attribute keys of one port letter ('A'..'L').
struct PortKeys
{
    QString port;    // "A_Port"
    QString hisPort; // "AHis_Port"
    QString device;  // "A_Device"
};
PortKeys portKeys(QChar letter);
// The first (0) or second (1) port letter of slot k (1-based).
QChar slotPortLetter(int slot, int which);
QString ridKey(int slot); // "Rid<k>"
QString rtpKey(int slot); // "RTp<k>"

// Every attribute key in the order a new device gets them: "D_Type", "IP",
// "SubNet_Mask", "Default_GateWay", "Location", "RingNum", then per slot
// "RTp"k, "Rid"k and its six port keys, then "tab" and "Lost".
const QStringList &DeviceInfoKeys();

// Reads a decimal attribute the way the console always has: surrounding
// blanks are allowed, anything else that is not a whole number gives def.
int attributeInt(const QString &text, int def);

} // namespace rw
