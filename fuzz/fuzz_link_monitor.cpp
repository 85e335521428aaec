// Feeds arbitrary switch status reports to the link monitor
// (LinkMonitor::EnqueueStatus and the handling of a queued report) on a
// diagram with a ring of four switches and its connector lines.
//
// Input layout, repeated: two bytes of length (high first), a repeat count,
// a step byte, then that many bytes of datagram. The datagram is decoded as
// the dispatcher does (DecodeSwitchStatus); a repeat count n enqueues it n+1
// times, the copies spread over switches (high nibble of the step: how many)
// and over time (low nibble: 300 ms a unit), so that storms reach the
// queue's bounds.
//
// Checks besides the sanitizers':
//  - the queue stays bounded (never more than kMaxQueued) and loses nothing
//    silently: every report offered is a repeat, waits in the queue or is
//    counted as skipped;
//  - a report handled on its own gives rows that all name its switch, one
//    "new device" row and nothing else for a switch the diagram lacks, at
//    most one row per port and power input otherwise; only connector lines of
//    that switch are taken off, each told once, and every line left joins
//    two devices of the diagram.

#include "fuzz_common.h"

#include "common/console.h"
#include "protocol/replies.h"
#include "protocol/switch_text.h"
#include "topology/diagram/diagram_document.h"
#include "topology/diagram/diagram_shapes.h"
#include "topology/link_model.h"
#include "topology/link_monitor.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace rw;

constexpr int kDevices = 4;
constexpr int kHandledAlone = 6;   // reports handled one by one per input
constexpr int kMaxOffered = 6000;  // reports offered to the queue per input

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_link_monitor: %s\n", what);
    std::abort();
}

QString DeviceKey(int n)
{
    return QStringLiteral("MAC0011223344A%1").arg(n);
}

// A ring of four switches: slot 1, port 1 to the next one, port 2 to the one before.
DeviceAnnouncement RingMember(int n)
{
    DeviceAnnouncement a;
    a.key = DeviceKey(n);
    a.name = QStringLiteral("sw%1").arg(n);
    a.ip = QStringLiteral("10.0.0.%1").arg(n + 1);
    a.addressNumber = (10u << 24) | quint32(n + 1);
    a.dType = QStringLiteral("11");
    a.mask = QStringLiteral("255.255.255.0");
    a.gateway = QStringLiteral("10.0.0.254");
    a.ringNum = QStringLiteral("1");
    a.tab = QStringLiteral("13");
    for (RingEntry &e : a.rings)
        e.firstNeighbour = e.secondNeighbour = kNoDeviceKey;
    RingEntry &e = a.rings[0];
    e.ringId = QStringLiteral("1");
    e.ringType = QStringLiteral("0");
    e.firstPort = QStringLiteral("1");
    e.firstFarPort = QStringLiteral("2");
    e.firstNeighbour = DeviceKey((n + 1) % kDevices);
    e.secondPort = QStringLiteral("2");
    e.secondFarPort = QStringLiteral("1");
    e.secondNeighbour = DeviceKey((n + kDevices - 1) % kDevices);
    return a;
}

struct Rig : rwfuzz::DeviceRig
{
    Console console;
    bool drawn = false;

    Rig() : DeviceRig(QStringLiteral("link_monitor"))
    {
        if (!ready())
            Fail("no shape library beside the binary");
        console.home = home;
        console.clock = &clock;
    }

    // The four switches with their lines, drawn afresh after lines were taken off.
    void draw()
    {
        if (drawn)
            return;
        registry->ClearDevices();
        for (int n = 0; n < kDevices; ++n)
            if (!registry->AddDevice(RingMember(n)))
                Fail("no device shape (is sys/ beside the binary?)");
        shapes->DrawDevices();
        LinkBuilder(diagram, *registry).BuildLinkLines();
        if (lines().size() != kDevices)
            Fail("the ring is not drawn");
        drawn = true;
    }

    QList<const TMyLinkLine *> lines() const
    {
        QList<const TMyLinkLine *> out;
        for (int i = 0; i < diagram.shapeCount(); ++i)
            if (const TMyLinkLine *l = diagram.shapeAt(i)->asLinkLine())
                out << l;
        return out;
    }
};

Rig *g_rig = nullptr;

struct Offered
{
    SwitchStatusRecord record;
    int repeats;
    int switches;
    int stepMs;
};

std::vector<Offered> Parse(const uint8_t *data, size_t size)
{
    std::vector<Offered> out;
    size_t pos = 0;
    const QDateTime t0(QDate(2026, 1, 2), QTime(3, 0, 0));
    while (pos + 4 <= size) {
        const size_t length = std::min<size_t>((size_t(data[pos]) << 8) | data[pos + 1], size - pos - 4);
        const int repeats = data[pos + 2];
        const int step = data[pos + 3];
        const QByteArrayView datagram(reinterpret_cast<const char *>(data + pos + 4), qsizetype(length));
        pos += 4 + length;
        const std::optional<SwitchStatusRecord> r =
            DecodeSwitchStatus(DatagramView(datagram), t0.addMSecs(qint64(out.size()) * 700));
        if (r)
            out.push_back({*r, repeats, 1 + (step >> 4) * 16, (step & 15) * 300});
    }
    return out;
}

// Every report offered to one monitor, none handled: the queue's bounds.
void CheckQueue(const std::vector<Offered> &offered)
{
    Rig &rig = *g_rig;
    LinkMonitor monitor(rig.diagram, *rig.registry, rig.catalog, rig.console, LinkMonitor::Services{});
    quint64 calls = 0, repeats = 0;
    for (const Offered &o : offered) {
        for (int i = 0; i <= o.repeats && calls < kMaxOffered; ++i) {
            SwitchStatusRecord r = o.record;
            if (i > 0) {
                const int sw = i % o.switches;
                r.key = r.key.left(r.key.size() - 4) + QStringLiteral("%1").arg(sw, 4, 16, QLatin1Char('0')).toUpper();
                r.receivedAt = r.receivedAt.addMSecs(qint64(i) * o.stepMs);
            }
            ++calls;
            if (monitor.EnqueueStatus(r))
                ++repeats;
            if (monitor.queued() > LinkMonitor::kMaxQueued)
                Fail("the queue grew past its bound");
        }
    }
    if (monitor.repeats() != repeats)
        Fail("repeats counted other than reported");
    if (calls != repeats + quint64(monitor.queued()) + monitor.skipped() || monitor.handled() != 0)
        Fail("a report was lost without being counted");
}

struct Recorder : BeepService
{
    int beeps = 0;
    void beep(int, int) override { ++beeps; }
};

// One report handled by a monitor of its own.
void CheckHandling(const SwitchStatusRecord &record)
{
    Rig &rig = *g_rig;
    rig.draw();
    const int before = int(rig.lines().size());
    QList<LinkMonitor::Row> rows;
    Recorder beeps;
    LinkMonitor::Services services;
    services.addRow = [&](const LinkMonitor::Row &r) { rows << r; };
    services.beep = &beeps;
    LinkMonitor monitor(rig.diagram, *rig.registry, rig.catalog, rig.console, services);
    QStringList removed;
    QObject::connect(&monitor, &LinkMonitor::lineRemoved,
                     [&](const QString &key, const QString &maca, const QString &, const QString &macb,
                         const QString &) {
                         if (maca != record.key && macb != record.key)
                             Fail("a line of another switch was taken off");
                         removed << key;
                     });
    if (monitor.EnqueueStatus(record))
        Fail("a first report taken for a repeat");
    // The first report is handled at once (a zero timer); no clock is waited for.
    for (int i = 0; i < 1000 && !monitor.idle(); ++i)
        QCoreApplication::processEvents();
    if (!monitor.idle() || monitor.handled() != 1)
        Fail("a report was not handled");

    const bool known = rig.diagram.findShape(record.key) != nullptr;
    for (const LinkMonitor::Row &r : std::as_const(rows))
        if (r.device.isEmpty() || r.device != record.address || r.address != record.address ||
            r.at != record.receivedAt)
            Fail("a row that does not name the switch reported");
    if (!known) {
        if (rows.size() != 1 || rows[0].type != rig.catalog.LangTxt(205) || !removed.isEmpty())
            Fail("a switch the diagram lacks gave other rows than a new device");
    } else if (rows.size() > 28 + 2) {
        Fail("more rows than ports and power inputs");
    }
    const QList<const TMyLinkLine *> left = rig.lines();
    if (int(left.size()) != before - int(removed.size()) || removed.removeDuplicates() != 0)
        Fail("lines taken off and lines told differ");
    for (const TMyLinkLine *l : left)
        if (!l->fromShape() || !l->toShape() || l->fromShape()->document() != &rig.diagram ||
            l->toShape()->document() != &rig.diagram)
            Fail("a line left without its devices");
    if (!removed.isEmpty())
        rig.drawn = false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    if (!rwfuzz::ScratchDir().isValid())
        Fail("no scratch folder");
    g_rig = new Rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<Offered> offered = Parse(data, size);
    CheckQueue(offered);
    for (size_t i = 0; i < offered.size() && i < size_t(kHandledAlone); ++i)
        CheckHandling(offered[i].record);
    return 0;
}
