#pragma once

#include <QString>
#include <QStringView>

namespace rw {

// The kind of a device, and the kind a search asks for. The two-digit texts
// ("11", "12"; "00" for every kind) exist only on the wire, in the settings
// file and in a device's "D_Type" attribute; the code works with this enum.
enum class DeviceType : quint8 {
    Any = 0x00,          // a search for every kind; a device of no known kind
    Switch = 0x11,       // managed Ethernet switch
    SerialServer = 0x12, // serial device server
};

// "11" -> Switch, "12" -> SerialServer, anything else (the "00" of an
// all-device search, "1", " ", "") -> Any.
inline DeviceType DeviceTypeFromText(QStringView text)
{
    if (text == u"11")
        return DeviceType::Switch;
    if (text == u"12")
        return DeviceType::SerialServer;
    return DeviceType::Any;
}

// 0x11 -> Switch, 0x12 -> SerialServer, any other byte -> Any.
inline DeviceType DeviceTypeFromCode(quint8 code)
{
    return code == quint8(DeviceType::Switch) || code == quint8(DeviceType::SerialServer) ? DeviceType(code)
                                                                                        : DeviceType::Any;
}

// "00", "11" or "12".
inline QString DeviceTypeText(DeviceType type)
{
    switch (type) {
    case DeviceType::Switch:
        return QStringLiteral("11");
    case DeviceType::SerialServer:
        return QStringLiteral("12");
    case DeviceType::Any:
        break;
    }
    return QStringLiteral("00");
}

} // namespace rw
