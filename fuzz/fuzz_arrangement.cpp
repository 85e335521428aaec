// Feeds arbitrary bytes to the saved arrangement's reader, both the decoder
// and the whole apply step on a diagram with a few devices.
//
// Checks besides the sanitizers': the record count follows from the size
// alone; decoding is stable after one pass (what a decoded arrangement
// writes reads back the same, texts and the bits of every number); applying
// never adds a tree node, never moves a device outside the coordinates the
// file can hold, and leaves the zoom within its limits.

#include "alarms/alarm_list.h"
#include "common/console.h"
#include "common/silent_messages.h"
#include "console/arrangement.h"
#include "console/device_shapes.h"
#include "devices/registry.h"
#include "i18n/message_catalog.h"
#include "protocol/replies.h"
#include "topology/diagram/diagram_document.h"
#include "topology/files/arrangement_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace rw;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_arrangement: %s\n", what);
    std::abort();
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameRecord(const ArrangementRecord &a, const ArrangementRecord &b)
{
    return a.macLine == b.macLine && a.name == b.name && a.ip == b.ip && a.ports == b.ports &&
           a.devices == b.devices && SameBits(a.x, b.x) && SameBits(a.y, b.y);
}

class FixedClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); }
};

struct Rig
{
    QTemporaryDir dir;
    SilentMessages messages;
    FixedClock clock;
    MessageCatalog catalog;
    AlarmList alarms;
    DiagramDocument diagram;
    std::unique_ptr<DeviceRegistry> registry;
    std::unique_ptr<DeviceShapes> shapes;
    std::unique_ptr<Arrangements> arrangements;

    Rig()
    {
        // The shape library beside the binary, in a private app home.
        const AppHome built(QCoreApplication::applicationDirPath());
        const AppHome home(dir.path());
        QDir().mkpath(home.sysDir());
        QFile::copy(built.shapeLibraryFile(), home.shapeLibraryFile());
        registry = std::make_unique<DeviceRegistry>(catalog);
        shapes = std::make_unique<DeviceShapes>(*registry, diagram, catalog, messages, home);
        arrangements = std::make_unique<Arrangements>(*registry, *shapes, diagram, home);
    }

    void reset()
    {
        registry->ClearDevices();
        diagram.setZoom(1.0);
        for (int i = 0; i < 3; ++i) {
            DeviceAnnouncement a;
            a.key = QStringLiteral("MAC0011223344A%1").arg(i);
            a.ip = QStringLiteral("10.0.0.%1").arg(i + 1);
            a.name = QStringLiteral("sw%1").arg(i);
            registry->AddDevice(a);
        }
        shapes->DrawDevices();
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Arrangement> first = DecodeArrangement(bytes);
    if (size < 8) {
        if (first)
            Fail("a file shorter than the header was read");
        return 0;
    }
    if (!first || first->records.size() != (size - 8) / 307)
        Fail("record count does not follow from the size");
    const std::optional<Arrangement> second = DecodeArrangement(EncodeArrangement(*first));
    const std::optional<Arrangement> third = DecodeArrangement(EncodeArrangement(*second));
    if (!third || third->records.size() != second->records.size())
        Fail("a written arrangement lost records");
    for (std::size_t i = 0; i < second->records.size(); ++i)
        if (!SameRecord(second->records[i], third->records[i]))
            Fail("a record does not read back as written");

    static Rig rig;
    rig.reset();
    {
        QFile file(rig.arrangements->fileName());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            Fail("cannot write the arrangement file");
    }
    rig.arrangements->ApplyArrangement();
    if (rig.registry->deviceKeys().size() != 3)
        Fail("applying changed the tree");
    const double zoom = rig.diagram.zoom();
    if (!(zoom >= DiagramDocument::kMinZoom && zoom <= DiagramDocument::kMaxZoom))
        Fail("zoom out of its limits");
    for (int i = 0; i < rig.diagram.shapeCount(); ++i) {
        const QPointF p = rig.diagram.shapeAt(i)->position();
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || std::fabs(p.x()) > 1e7 ||
            std::fabs(p.y()) > 1e7)
            Fail("a shape was moved off any drawing");
    }
    return 0;
}
