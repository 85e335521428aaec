/*
 * Builds the device attribute key names: port keys from a port letter, ring keys from a slot
 * number, and the full ordered list, made once and cached. The attr indexes in device.h are
 * positions in this list, so its order must stay in step with them.
 */
#include "devices/device_info.h"

namespace rw {

PortKeys portKeys(QChar letter)
{
    const QString l(letter);
    return {l + QStringLiteral("_Port"), l + QStringLiteral("His_Port"), l + QStringLiteral("_Device")};
}

// Slot 1 port 0 gives 'A'; slot 3 port 1 gives 'A' + 4 + 1, which is 'F'.
QChar slotPortLetter(int slot, int which)
{
    return QChar(u'A' + 2 * (slot - 1) + which);
}

QString ridKey(int slot)
{
    return QStringLiteral("Rid") + QString::number(slot);
}

QString rtpKey(int slot)
{
    return QStringLiteral("RTp") + QString::number(slot);
}

const QStringList &DeviceInfoKeys()
{
    // 6 fixed keys, 8 per slot for 6 slots, then 2 more: 56 keys, equal to attr::kCount.
    static const QStringList keys = [] {
        using namespace device_info;
        QStringList k{kType, kIp, kMask, kGateway, kLocation, kRingNum};
        for (int slot = 1; slot <= kMaxRingSlots; ++slot) {
            k << rtpKey(slot) << ridKey(slot);
            for (int which = 0; which < 2; ++which) {
                const PortKeys p = portKeys(slotPortLetter(slot, which));
                k << p.port << p.hisPort << p.device;
            }
        }
        k << kTab << kLost;
        return k;
    }();
    return keys;
}

// " 12 " gives 12; "1.5", "" and "0x1" give def.
int attributeInt(const QString &text, int def)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : def;
}

} // namespace rw
