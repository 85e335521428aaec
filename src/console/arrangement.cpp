/*
 * Saves the places of the device shapes to a file and puts them back after a search. Saving walks
 * the registry in tree order and records each shaped device's MAC line, name, address, port
 * attributes and top-left corner, then commits the encoded bytes through QSaveFile. Applying
 * decodes the file and indexes the first record of each case-folded MAC line. It goes on only when
 * every device now known has a record. It then moves the shapes, re-creates the saved devices that
 * were not found as lost devices, grows the diagram to fit them and restores the zoom.
 */
#include "console/arrangement.h"

#include "common/errors.h"
#include "console/device_shapes.h"
#include "devices/registry.h"
#include "protocol/codec.h"
#include "topology/diagram/diagram_document.h"
#include "topology/files/arrangement_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <cmath>

namespace rw {

namespace {

// Saved corners outside this range are not places a diagram ever had (a
// damaged or foreign file); such a record moves nothing.
constexpr double kMaxCoordinate = 1.0e6;

bool usable(float x, float y)
{
    // NaN, infinity and anything beyond a million on either axis are refused. For example, x = 2e6
    // leaves the shape where it is.
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= kMaxCoordinate &&
           std::fabs(y) <= kMaxCoordinate;
}

QString macLineOf(const QString &key)
{
    return QStringLiteral("MAC:") + MacTextFromKey(key);
}

// The diagram grows to hold what the arrangement put beyond its edge.
void growToFit(DiagramDocument &diagram, qreal right, qreal bottom)
{
    // Example: a 1000x800 diagram whose farthest shape ends at right 1050 and bottom 600 becomes
    // 1130x800. A smaller need never shrinks the diagram.
    constexpr qreal kMargin = 80;
    const QSizeF size = diagram.size();
    const QSizeF wanted(std::max(size.width(), right + kMargin), std::max(size.height(), bottom + kMargin));
    if (wanted != size)
        diagram.setSize(wanted);
}

} // namespace

Arrangements::Arrangements(DeviceRegistry &registry, DeviceShapes &shapes, DiagramDocument &diagram, AppHome home)
    : m_registry(registry), m_shapes(shapes), m_diagram(diagram), m_home(std::move(home))
{
}

bool Arrangements::exists() const
{
    return QFileInfo(fileName()).isFile();
}

void Arrangements::SaveArrangement()
{
    Arrangement arrangement;
    arrangement.zoom = m_diagram.zoom();
    // Positions are kept at zoom 1 whatever the zoom shows, so nothing has
    // to be zoomed back for writing them.
    for (const int row : m_registry.treeOrder()) {
        const Device &device = m_registry.at(row);
        const TMyShape *shape = m_shapes.shapeOf(device.key);
        if (!shape)
            continue;
        ArrangementRecord r;
        r.macLine = macLineOf(device.key).trimmed();
        r.name = device.name.trimmed();
        r.ip = DeviceAttribute(device, device_info::kIp).trimmed();
        for (int i = 0; i < ArrangementRecord::kPorts; ++i) {
            r.ports[std::size_t(i)] = DeviceAttribute(device, ArrangementPortKey(i)).trimmed();
            r.devices[std::size_t(i)] = DeviceAttribute(device, ArrangementDeviceKey(i)).trimmed();
        }
        r.x = float(shape->left());
        r.y = float(shape->top());
        arrangement.records.push_back(std::move(r));
    }

    const QByteArray bytes = EncodeArrangement(arrangement);
    QSaveFile file(fileName());
    // The bytes go to the file unbuffered and are then committed, so the old file stays in place
    // unless every byte was written and the commit succeeded.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit())
        throw FileWriteError(
            QStringLiteral("Unable to write to %1 (%2)").arg(fileName(), file.errorString()));
}

bool Arrangements::DeleteArrangement()
{
    return QFile::remove(fileName());
}

bool Arrangements::ApplyArrangement()
{
    QFile file(fileName());
    // The size cap is checked before reading, so an oversized file is never read into memory.
    if (!file.exists() || file.size() > Arrangement::kMaxFileSize || !file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<Arrangement> arrangement = DecodeArrangement(file.readAll());
    if (!arrangement || arrangement->records.empty())
        return false;

    // First record of each MAC line (compared ignoring case).
    QHash<QString, const ArrangementRecord *> saved;
    for (const ArrangementRecord &r : arrangement->records) {
        const QString folded = r.macLine.toCaseFolded();
        // Only the first record of a repeated MAC line is kept. The later ones neither move shapes
        // nor, through drawn below, come back as lost devices.
        if (!saved.contains(folded))
            saved.insert(folded, &r);
    }
    const QStringList keys = m_registry.deviceKeys();
    // A file with fewer records than there are devices cannot cover them all, so it is refused
    // before each key is checked.
    if (arrangement->records.size() < std::size_t(keys.size()))
        return false;
    QSet<QString> present;
    for (const QString &key : keys) {
        const QString folded = macLineOf(key).toCaseFolded();
        // A device without a record refuses the whole arrangement before anything moves, so a
        // false return leaves the diagram unchanged.
        if (!saved.contains(folded))
            return false;
        present.insert(folded);
    }

    DiagramDocument &diagram = m_diagram;
    qreal right = 0;
    qreal bottom = 0;
    // place keeps the farthest right and bottom edges of the shapes it moves, for growToFit.
    // Unusable coordinates leave a shape where it is, and that shape does not count.
    auto place = [&](TMyShape *shape, const ArrangementRecord &r) {
        if (!usable(r.x, r.y))
            return;
        diagram.setPosition(shape, QPointF(r.x, r.y));
        right = std::max(right, shape->bounds().right());
        bottom = std::max(bottom, shape->bounds().bottom());
    };

    for (const QString &key : keys) {
        // This lookup cannot miss, because every key was checked against saved above.
        const ArrangementRecord &r = *saved.value(macLineOf(key).toCaseFolded());
        if (TMyShape *shape = m_shapes.shapeOf(KeyFromMacText(r.macLine)))
            place(shape, r);
    }

    // The saved devices that were not found, drawn dimmed where they were.
    QSet<QString> drawn;
    for (const ArrangementRecord &r : arrangement->records) {
        const QString folded = r.macLine.toCaseFolded();
        // Skips the devices matched above, repeated MAC lines, and records with an empty MAC line.
        if (present.contains(folded) || drawn.contains(folded) || r.macLine.isEmpty())
            continue;
        drawn.insert(folded);
        const QString key = KeyFromMacText(r.macLine);
        // Drawn by an earlier build of the same search: moved, not drawn twice.
        if (TMyShape *shown = m_shapes.shapeOf(key)) {
            place(shown, r);
            continue;
        }
        if (m_registry.FindDevice(key))
            continue; // known without a shape: nothing to put back
        Device lost = BareDevice(key);
        lost.name = r.name.trimmed();
        lost.label = lost.name;
        AddDeviceAttribute(lost, device_info::kIp, r.ip.trimmed());
        for (int i = 0; i < ArrangementRecord::kPorts; ++i)
            AddDeviceAttribute(lost, ArrangementPortKey(i), r.ports[std::size_t(i)].trimmed());
        // The first slot's neighbours come back with the device when it
        // reports in again.
        for (int i = 2; i < ArrangementRecord::kPorts; ++i)
            AddDeviceAttribute(lost, ArrangementDeviceKey(i), r.devices[std::size_t(i)].trimmed());
        AddDeviceAttribute(lost, device_info::kLost, QStringLiteral("1"));
        const Device *added = m_registry.AddLostDevice(std::move(lost));
        // A failed add or draw ends the loop. The shapes placed so far still count toward the
        // growth, and the function still returns true.
        TMyGroup *shape = added ? m_shapes.DrawDevice(m_registry.rowOf(key)) : nullptr;
        if (!shape)
            break;
        place(shape, r);
    }
    growToFit(diagram, right, bottom);

    // A saved zoom of zero or less leaves the diagram's zoom as it is.
    if (arrangement->zoom > 0)
        diagram.setZoom(arrangement->zoom);
    return true;
}

} // namespace rw
