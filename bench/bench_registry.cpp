// AddDevice and FindDevice for 5 000 devices: wall time and peak memory.
// A plain program: run it from the build tree (make bench).

#include "alarms/alarm_list.h"
#include "common/app_home.h"
#include "common/services.h"
#include "common/silent_messages.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "topology/diagram/diagram_document.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <cstdio>
#include <sys/resource.h>

namespace {

long peakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

QString key(int i)
{
    return QStringLiteral("MAC%1").arg(0x001122000000LL + i, 12, 16, QLatin1Char('0')).toUpper();
}

// A switch in a ring of its neighbours, every field filled as a search fills it.
rw::AnnouncementRecord record(int i, int count)
{
    rw::AnnouncementRecord r;
    r.name = QStringLiteral("Switch-%1").arg(i);
    r.deviceKey = key(i);
    r.ip = QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255);
    r.dType = "11";
    r.subnetMask = "255.0.0.0";
    r.gateway = "10.0.0.254";
    r.location = QString::number(i);
    r.ringNum = "2";
    for (int n = 0; n < rw::AnnouncementRecord::kRingEntries; ++n) {
        auto &e = r.entries[std::size_t(n)];
        e.rid = QString::number(i / 16 + n);
        e.rtp = n == 1 ? "1" : "0";
        e.firstPort = QString::number(2 * n + 1);
        e.firstHisPort = QString::number(2 * n + 2);
        e.firstDevice = key((i + 1) % count);
        e.secondPort = QString::number(2 * n + 2);
        e.secondHisPort = QString::number(2 * n + 1);
        e.secondDevice = key((i + count - 1) % count);
    }
    r.addressNumber = 0x0A000000u + quint32(i);
    r.tab = "13";
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kDevices = 5000;

    std::vector<rw::AnnouncementRecord> records;
    records.reserve(kDevices);
    for (int i = 0; i < kDevices; ++i)
        records.push_back(record(i, kDevices));

    rw::DiagramDocument doc;
    QStandardItemModel tree;
    rw::MessageCatalog catalog;
    rw::SilentMessages messages;
    rw::AlarmList alarms;
    rw::SystemClock clock;
    rw::DeviceRegistry registry(doc, tree, catalog, messages, alarms,
                                rw::AppHome(QStringLiteral(RW_BENCH_APP_HOME)), clock);

    const long rssBefore = peakRssKiB();
    QElapsedTimer t;
    t.start();
    for (const auto &r : records)
        registry.AddDevice(r);
    const double addMs = t.nsecsElapsed() / 1e6;
    const long rssAfter = peakRssKiB();
    if (messages.shown || registry.DeviceCount() != kDevices) {
        std::fprintf(stderr, "bench_registry: devices not added (shape library missing?)\n");
        return 1;
    }

    t.restart();
    int found = 0;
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
                int(rw::DeviceRegistry::attributeKeys().size()));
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
    return found == kDevices ? 0 : 1;
}
