#pragma once

#include "protocol/replies.h"

#include <QString>
#include <vector>

namespace rw {

class DeviceRegistry;

// Test devices for the hidden test menu: a plain text file of device
// announcements, and a generator for a search in test mode.
//
// File format (UTF-8): one device per line, fields separated by a TAB;
// blank lines and lines starting with '#' are ignored. The fields, in order:
//   key  name  IP  D_Type  SubNet_Mask  Default_GateWay  Location  RingNum
//   then for each ring slot 1 to 4:
//     Rid  RTp  first port  its far-end port  first neighbour key
//               second port  its far-end port  second neighbour key
//   then  tab
// 41 fields in all; missing trailing fields are empty (the registry cuts
// longer texts to the announcement's widths when it adds the device). A line whose key is not "MAC" followed by
// twelve hexadecimal digits (either case) is skipped. The address number is taken from
// the IP text. The first line written is a '#' header naming the fields.
struct TestDeviceFile
{
    static constexpr int kSlots = 4;
    static constexpr int kFields = 8 + 8 * kSlots + 1;
    static constexpr int kMaxLines = 100000;

    struct Loaded
    {
        std::vector<DeviceAnnouncement> devices;
        int skipped = 0; // lines that were not a device
        bool ok = false; // false: the file could not be read
        QString error;
    };

    static Loaded read(const QString &fileName);
    static Loaded parse(const QByteArray &text);
    // The devices of the registry (in tree order) with their slots 1 to 4.
    static QByteArray format(const DeviceRegistry &registry);
    static bool write(const DeviceRegistry &registry, const QString &fileName, QString *error = nullptr);
};

// Devices a search in test mode adds: rings of six whose pairs are joined by
// two coupling links, the rest single devices. count comes from the first
// line of the test memo (36 when it is empty or not a number).
std::vector<DeviceAnnouncement> GenerateTestDevices(int count);
int TestDeviceCount(const QString &memoFirstLine);

} // namespace rw
