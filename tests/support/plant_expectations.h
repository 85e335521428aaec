#pragma once

// What the console must hold for a simulated device, written from the plant
// data without the console's codec.

#include "sim/plant.h"

#include <QHostAddress>
#include <QMap>
#include <QString>

namespace rwtest {

// What the console must hold for a device, written from the plant data
// without the codec: every TDeviceInfo key and its text.
inline QMap<QString, QString> ExpectedAttributes(const rw::sim::SimDevice &d)
{
    auto key = [](const QByteArray &mac) {
        return QStringLiteral("MAC") + QString::fromLatin1(mac.toHex().toUpper());
    };
    QMap<QString, QString> a;
    a["D_Type"] = d.type == rw::sim::kSwitchType ? "11" : "12";
    a["IP"] = QHostAddress(d.ip).toString();
    a["SubNet_Mask"] = QHostAddress(d.mask).toString();
    a["Default_GateWay"] = QHostAddress(d.gateway).toString();
    a["Location"] = d.location;
    a["RingNum"] = QString::number(d.rings.size());
    for (int k = 0; k < 6; ++k) {
        const rw::sim::RingSlot slot = k < int(d.rings.size()) ? d.rings[k] : rw::sim::RingSlot{};
        const QString n = QString::number(k + 1);
        const QString first(QChar(u'A' + 2 * k));
        const QString second(QChar(u'A' + 2 * k + 1));
        a["Rid" + n] = QString::number(slot.id);
        a["RTp" + n] = QString::number(slot.type);
        a[first + "_Port"] = QString::number(slot.first.port);
        a[first + "His_Port"] = QString::number(slot.first.farPort);
        a[first + "_Device"] = key(slot.first.neighbour);
        a[second + "_Port"] = QString::number(slot.second.port);
        a[second + "His_Port"] = QString::number(slot.second.farPort);
        a[second + "_Device"] = key(slot.second.neighbour);
    }
    a["tab"] = QString::fromLatin1(QByteArray(1, char(d.tab)).toHex().toUpper());
    a["Lost"] = "0";
    return a;
}

} // namespace rwtest
