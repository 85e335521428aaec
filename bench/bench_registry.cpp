// AddDevice and FindDevice for 5 000 devices: wall time and peak memory.
// A plain program: run it from the build tree (make bench).

#include "common/silent_messages.h"
#include "console/core_session.h"
#include "devices/device_info.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Times DeviceRegistry calls on N generated switch announcements (argument 1, default 5000):
// AddDevice for each, FindDevice for each key, AddDevice again with the same records, then
// CheckDuplicates, SortDeviceNodes and ClearDevices. Every record is built before the baseline is
// taken, so its memory is already in the peak that growth is measured from. The registry belongs
// to a CoreSession on the build's app home; a shown message or a wrong count stops the run with 1.
// Peak RSS comes from getrusage, in kilobytes on Linux, and since that peak never falls, the
// difference shows only growth.
long peakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

QString key(int i)
{
    // Twelve upper-case hex digits after MAC, e.g. i = 10 gives MAC00112200000A.
    return QStringLiteral("MAC%1").arg(0x001122000000LL + i, 12, 16, QLatin1Char('0')).toUpper();
}

// A switch in a ring of its neighbours, every field filled as a search fills it.
rw::DeviceAnnouncement record(int i, int count)
{
    rw::DeviceAnnouncement r;
    r.name = QStringLiteral("Switch-%1").arg(i);
    r.key = key(i);
    // Splits i into the last three octets, e.g. i = 300 gives 10.0.1.44.
    r.ip = QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255);
    r.dType = QStringLiteral("11");
    r.mask = QStringLiteral("255.0.0.0");
    r.gateway = QStringLiteral("10.0.0.254");
    r.location = QString::number(i);
    r.ringNum = QStringLiteral("2");
    for (std::size_t n = 0; n < r.rings.size(); ++n) {
        rw::RingEntry &e = r.rings[n];
        // Groups of 16 consecutive devices share ring ids, offset by the entry index n.
        e.ringId = QString::number(i / 16 + int(n));
        e.ringType = n == 1 ? QStringLiteral("1") : QStringLiteral("0");
        e.firstPort = QString::number(2 * n + 1);
        e.firstFarPort = QString::number(2 * n + 2);
        // Neighbours wrap around the ring: with count 5000, device 0's second neighbour is
        // key(4999).
        e.firstNeighbour = key((i + 1) % count);
        e.secondPort = QString::number(2 * n + 2);
        e.secondFarPort = QString::number(2 * n + 1);
        e.secondNeighbour = key((i + count - 1) % count);
    }
    // Equals r.ip read as a 32-bit number while i stays below 2^24.
    r.addressNumber = 0x0A000000u + quint32(i);
    r.tab = QStringLiteral("13");
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int kDevices = argc > 1 ? std::atoi(argv[1]) : 5000;

    std::vector<rw::DeviceAnnouncement> records;
    records.reserve(kDevices);
    for (int i = 0; i < kDevices; ++i)
        records.push_back(record(i, kDevices));

    rw::SilentMessages messages;
    rw::SystemClock clock;
    rw::CoreSession session({rw::AppHome(QStringLiteral(RW_BENCH_APP_HOME)), QString()}, messages, clock);
    rw::DeviceRegistry &registry = session.registry;

    const long rssBefore = peakRssKiB();
    QElapsedTimer t;
    t.start();
    for (const auto &r : records)
        registry.AddDevice(r);
    const double addMs = t.nsecsElapsed() / 1e6;
    const long rssAfter = peakRssKiB();
    // Checked before timing anything else, so later figures are never reported for a registry that
    // is missing devices.
    if (messages.shown || registry.DeviceCount() != kDevices) {
        std::fprintf(stderr, "bench_registry: devices not added (shape library missing?)\n");
        return 1;
    }

    t.restart();
    int found = 0;
    // Adds 1 for each key that returns a non-null device.
    for (int i = 0; i < kDevices; ++i)
        found += registry.FindDevice(key(i)) != nullptr;
    const double findMs = t.nsecsElapsed() / 1e6;

    // The same announcements again: every one is a known device (the second
    // search frame of a pass), so only FindDevice runs.
    t.restart();
    for (const auto &r : records)
        registry.AddDevice(r);
    const double againMs = t.nsecsElapsed() / 1e6;

    t.restart();
    registry.CheckDuplicates();
    const double dupMs = t.nsecsElapsed() / 1e6;
    t.restart();
    registry.SortDeviceNodes();
    const double sortMs = t.nsecsElapsed() / 1e6;
    t.restart();
    registry.ClearDevices();
    const double clearMs = t.nsecsElapsed() / 1e6;

    std::printf("devices                      %d (%d attributes each)\n", kDevices,
                int(rw::DeviceInfoKeys().size()));
    std::printf("AddDevice x %d              %8.1f ms  (%.1f us each)\n", kDevices, addMs,
                addMs * 1000 / kDevices);
    std::printf("peak RSS before / after      %ld KiB / %ld KiB  (+%.1f MiB, %.1f KiB per device)\n",
                rssBefore, rssAfter, (rssAfter - rssBefore) / 1024.0,
                double(rssAfter - rssBefore) / kDevices);
    std::printf("FindDevice x %d (%d found) %8.1f ms  (%.2f us each)\n", kDevices, found, findMs,
                findMs * 1000 / kDevices);
    std::printf("AddDevice of known x %d     %8.1f ms\n", kDevices, againMs);
    std::printf("CheckDuplicates              %8.1f ms\n", dupMs);
    std::printf("SortDeviceNodes              %8.1f ms\n", sortMs);
    std::printf("ClearDevices                 %8.1f ms\n", clearMs);
    // Exits with 1 unless every key was found.
    return found == kDevices ? 0 : 1;
}
