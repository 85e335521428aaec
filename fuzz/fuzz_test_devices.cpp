// Feeds arbitrary bytes to the hidden test menu's device file reader
// (TestDeviceFile::parse, behind "load test devices") and what it reads to
// the registry and the file's writer (TestDeviceFile::format).
//
// Checks besides the sanitizers':
//  - every device read has a device key ("MAC" and twelve upper-case
//    digits); devices and skipped lines together are no more than the lines;
//  - the same file with CR LF line ends, and with a comment and blank lines
//    after its end, reads the same devices;
//  - a fixed point after one pass: the devices read, added to a registry and
//    written, read back as many devices with no line skipped, and those, added
//    to a fresh registry and written, give the very same bytes.

#include "fuzz_common.h"

#include "devices/registry.h"
#include "devices/test_device_file.h"
#include "protocol/replies.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace rw;

constexpr int kMaxDevices = 64; // added to the registries per input

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_test_devices: %s\n", what);
    std::abort();
}

rwfuzz::DeviceRig *g_first = nullptr;
rwfuzz::DeviceRig *g_second = nullptr;

QByteArray WithCrLf(const QByteArray &bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            out += '\r';
        out += bytes[i];
    }
    return out;
}

bool SameDevices(const TestDeviceFile::Loaded &a, const TestDeviceFile::Loaded &b)
{
    return a.ok == b.ok && a.skipped == b.skipped && a.devices == b.devices;
}

QByteArray AddAndFormat(rwfuzz::DeviceRig &rig, const std::vector<DeviceAnnouncement> &devices)
{
    rig.registry->ClearDevices();
    for (std::size_t i = 0; i < devices.size() && i < std::size_t(kMaxDevices); ++i)
        rig.registry->AddDevice(devices[i]);
    return TestDeviceFile::format(*rig.registry);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    g_first = new rwfuzz::DeviceRig(QStringLiteral("test_devices_1"));
    g_second = new rwfuzz::DeviceRig(QStringLiteral("test_devices_2"));
    if (!g_first->ready() || !g_second->ready())
        Fail("no shape library beside the binary");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TestDeviceFile::Loaded loaded = TestDeviceFile::parse(bytes);
    if (!loaded.ok)
        Fail("parsing refused a text");
    static const QRegularExpression key(QStringLiteral("^MAC[0-9A-F]{12}$"));
    for (const DeviceAnnouncement &d : loaded.devices)
        if (!key.match(d.key).hasMatch())
            Fail("a device without a device key");
    if (qsizetype(loaded.devices.size()) + loaded.skipped > bytes.count('\n') + 1)
        Fail("more devices and skipped lines than lines");

    if (!SameDevices(TestDeviceFile::parse(WithCrLf(bytes)), loaded))
        Fail("CR LF line ends change the devices read");
    QByteArray longer = bytes;
    if (!longer.isEmpty() && !longer.endsWith('\n'))
        longer += '\n';
    if (!SameDevices(TestDeviceFile::parse(longer + "# more to come\n\n  \r\n"), loaded))
        Fail("a comment after the end changes the devices read");

    const QByteArray written = AddAndFormat(*g_first, loaded.devices);
    const TestDeviceFile::Loaded again = TestDeviceFile::parse(written);
    if (!again.ok || again.skipped != 0 || qsizetype(again.devices.size()) != g_first->registry->deviceKeys().size())
        Fail("a written file does not read back device for device");
    if (AddAndFormat(*g_second, again.devices) != written)
        Fail("what was written, read and written again differs");
    return 0;
}
