/*
 * Holds a device diagram. Shapes are owned in a vector kept in index order, with lookups by id and
 * by name beside it. A device is always a group added together with its image, connector lines
 * attach to groups, and each group lists its lines. Undoable edits are pushed as FunctionCommand
 * closures that capture ids. These closures run applyZ, applyMove or applyRoute, which look the
 * shape up again and notify the views. Removal, clear and bulk-change brackets send signals so
 * views can follow along.
 */
#include "topology/diagram/diagram_document.h"

#include "topology/diagram/line_router.h"

#include <QSet>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace rw {

namespace {

// How far a line from a device back to itself loops out of the picture.
constexpr qreal kSelfLoopOffset = 12;

// Undo steps keep shape ids, never pointers: a shape removed after the step
// was recorded simply drops out of the step.
class FunctionCommand : public QUndoCommand
{
public:
    // QUndoStack::push calls redo() at once, so pushing one of these commands is also what applies
    // the change.
    FunctionCommand(const QString &text, std::function<void()> redo, std::function<void()> undo)
        : QUndoCommand(text), m_redo(std::move(redo)), m_undo(std::move(undo))
    {
    }
    void redo() override { m_redo(); }
    void undo() override { m_undo(); }

private:
    std::function<void()> m_redo;
    std::function<void()> m_undo;
};

} // namespace

// --- shapes -----------------------------------------------------------------

TMyGroup *TMyShape::asGroup()
{
    // The static_cast relies on isGroup() reporting the real type; any other shape gives nullptr.
    // The image and line casts below work the same way.
    return isGroup() ? static_cast<TMyGroup *>(this) : nullptr;
}
const TMyGroup *TMyShape::asGroup() const
{
    return isGroup() ? static_cast<const TMyGroup *>(this) : nullptr;
}
TMyImage *TMyShape::asImage()
{
    return isImage() ? static_cast<TMyImage *>(this) : nullptr;
}
const TMyImage *TMyShape::asImage() const
{
    return isImage() ? static_cast<const TMyImage *>(this) : nullptr;
}
TMyLinkLine *TMyShape::asLinkLine()
{
    return isLinkLine() ? static_cast<TMyLinkLine *>(this) : nullptr;
}
const TMyLinkLine *TMyShape::asLinkLine() const
{
    return isLinkLine() ? static_cast<const TMyLinkLine *>(this) : nullptr;
}

void TMyShape::setName(const QString &name)
{
    // An unchanged name does nothing. Otherwise the name index is updated under the old name
    // before the notification, so a listener calling findShape already sees the new name.
    if (name == m_name)
        return;
    const QString old = m_name;
    m_name = name;
    m_doc->renamed(this, old);
    m_doc->notify(this, ShapeTextChanged);
}

void TMyShape::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    m_doc->notify(this, ShapeTextChanged);
}

void TMyShape::setInfoText(const QString &text)
{
    if (text == m_infoText)
        return;
    m_infoText = text;
    m_doc->notify(this, ShapeTextChanged);
}

void TMyShape::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    m_doc->notify(this, ShapeFlagsChanged);
}

void TMyShape::setResizable(bool resizable)
{
    if (resizable == m_resizable)
        return;
    m_resizable = resizable;
    m_doc->notify(this, ShapeFlagsChanged);
}

void TMyGroup::setLabelAlignment(Qt::Alignment alignment)
{
    if (alignment == m_labelAlignment)
        return;
    m_labelAlignment = alignment;
    document()->notify(this, ShapeTextChanged);
}

void TMyImage::setBrightness(int brightness)
{
    if (brightness == m_brightness)
        return;
    m_brightness = brightness;
    // Views draw the picture as part of the group.
    document()->notify(this, ShapePictureChanged);
    // The group is notified too, since views draw the picture as part of the group.
    document()->notify(m_group, ShapePictureChanged);
}

QPointF TMyLinkLine::fromPosition() const
{
    // The library point is an offset from the group's top-left corner. A point number the library
    // does not have adds (0,0), so the line ends at the top-left corner.
    return m_from->position() + m_from->libraryShape().point(m_fromPoint).value_or(QPointF());
}

QPointF TMyLinkLine::toPosition() const
{
    return m_to->position() + m_to->libraryShape().point(m_toPoint).value_or(QPointF());
}

QRectF TMyLinkLine::bounds() const
{
    // The bounds come from the path, so waypoints widen them.
    return path().boundingRect();
}

QPolygonF TMyLinkLine::path() const
{
    // Without waypoints, the routing decides the path through plainPath. With waypoints, the path
    // runs from end point through the waypoints to end point, and the routing is not used.
    if (m_waypoints.isEmpty())
        return plainPath(m_from->position(), m_to->position());
    QPolygonF points;
    points.reserve(m_waypoints.size() + 2);
    points << fromPosition();
    points += QPolygonF(m_waypoints);
    points << toPosition();
    return points;
}

// Takes the two top-left corners as arguments instead of reading them from the groups, so a path
// can be worked out for any pair of positions.
QPolygonF TMyLinkLine::plainPath(QPointF fromTopLeft, QPointF toTopLeft) const
{
    const QPointF a = fromTopLeft + m_from->libraryShape().point(m_fromPoint).value_or(QPointF());
    const QPointF b = toTopLeft + m_to->libraryShape().point(m_toPoint).value_or(QPointF());
    if (m_routing == LineRouting::Free)
        return QPolygonF{a, b};
    if (m_from == m_to) {
        // Out of the right side, over the top and back in.
        const QRectF r(fromTopLeft, m_from->libraryShape().size);
        // Example: a device at (0,0) that is 40 by 30 gives right = 52 and top = -12. The path is
        // a, (52, a.y), (52, -12), (b.x, -12), b.
        const qreal right = r.right() + kSelfLoopOffset;
        const qreal top = r.top() - kSelfLoopOffset;
        return QPolygonF{a, {right, a.y()}, {right, top}, {b.x(), top}, b};
    }
    // Example: a = (0,0) and b = (100,50) give midX = 50, and the path is (0,0), (50,0), (50,50),
    // (100,50).
    const qreal midX = (a.x() + b.x()) / 2;
    return QPolygonF{a, {midX, a.y()}, {midX, b.y()}, b};
}

// --- document ---------------------------------------------------------------

DiagramDocument::DiagramDocument(QObject *parent) : QObject(parent), m_undo(new QUndoStack(this)) {}

DiagramDocument::~DiagramDocument()
{
    // The undo steps only hold ids, but drop them before the shapes anyway.
    m_undo->clear();
}

TMyShape *DiagramDocument::shapeAt(int index) const
{
    // An index out of range gives nullptr instead of failing.
    if (index < 0 || index >= int(m_shapes.size()))
        return nullptr;
    return m_shapes[std::size_t(index)].get();
}

bool DiagramDocument::owns(const TMyShape *shape) const
{
    // Requires a non-null shape that belongs to this document and whose id still maps to this same
    // object.
    return shape && shape->m_doc == this && m_byId.value(shape->m_id) == shape;
}

// A group gives itself, an image gives its group, and a line or a shape of another document gives
// nullptr.
TMyGroup *DiagramDocument::groupOf(TMyShape *shape) const
{
    if (!owns(shape))
        return nullptr;
    if (auto *group = shape->asGroup())
        return group;
    if (auto *image = shape->asImage())
        return image->group();
    return nullptr;
}

void DiagramDocument::append(std::unique_ptr<TMyShape> shape)
{
    // m_index is the shape's position in m_shapes, so it is set from the size before the push.
    // findShape and the compaction in removeShapes rely on that.
    shape->m_index = int(m_shapes.size());
    m_byId.insert(shape->m_id, shape.get());
    indexName(shape.get());
    m_shapes.push_back(std::move(shape));
}

TMyGroup *DiagramDocument::addDeviceGroup(std::shared_ptr<const LibraryShape> library, QPointF pos)
{
    if (!library)
        return nullptr;
    auto group = std::unique_ptr<TMyGroup>(new TMyGroup(this, nextId(), std::move(library), pos));
    auto image = std::unique_ptr<TMyImage>(new TMyImage(this, nextId(), group.get()));
    // The group and its image share one new z, above everything handed out so far. The group is
    // appended first, and both are in place before either shapeAdded signal goes out.
    group->m_z = image->m_z = ++m_topZ;
    group->m_image = image.get();
    TMyGroup *g = group.get();
    TMyImage *i = image.get();
    append(std::move(group));
    append(std::move(image));
    Q_EMIT shapeAdded(g);
    Q_EMIT shapeAdded(i);
    return g;
}

TMyLinkLine *DiagramDocument::addConnectorLine(const QString &name, TMyShape *from, int fromPoint,
                                               TMyShape *to, int toPoint)
{
    // Either end may be an image, which resolves to its group. Each point number must exist in its
    // group's library shape, or no line is made. The line starts with the document's current
    // routing.
    TMyGroup *a = groupOf(from);
    TMyGroup *b = groupOf(to);
    if (!a || !b || !a->libraryShape().point(fromPoint) || !b->libraryShape().point(toPoint))
        return nullptr;
    auto line = std::unique_ptr<TMyLinkLine>(
        new TMyLinkLine(this, nextId(), a, fromPoint, b, toPoint, m_lineRouting));
    line->m_name = name;
    line->m_z = ++m_topZ;
    TMyLinkLine *l = line.get();
    a->m_lines.push_back(l);
    // A line from a device to itself is listed once, so removing and rerouting visit it once.
    if (b != a)
        b->m_lines.push_back(l);
    append(std::move(line));
    Q_EMIT shapeAdded(l);
    return l;
}

void DiagramDocument::indexName(TMyShape *shape)
{
    if (!shape->m_name.isEmpty())
        m_byName.insert(shape->m_name, shape);
}

void DiagramDocument::unindexName(TMyShape *shape, const QString &name)
{
    if (!name.isEmpty())
        m_byName.remove(name, shape);
}

TMyShape *DiagramDocument::findShape(const QString &name) const
{
    // Unnamed shapes (every image, every group before it is named) stay out
    // of the index: one huge bucket would make each rename a linear walk.
    if (name.isEmpty()) {
        // Unnamed shapes are not in the name index, so an empty name is answered by walking the
        // shapes in index order and returning the first unnamed one.
        for (const auto &s : m_shapes) {
            if (s->m_name.isEmpty())
                return s.get();
        }
        return nullptr;
    }
    TMyShape *first = nullptr;
    // Several shapes can share a name. The one with the lowest index wins, whatever order the hash
    // keeps them in.
    for (auto it = m_byName.constFind(name); it != m_byName.cend() && it.key() == name; ++it) {
        if (!first || it.value()->m_index < first->m_index)
            first = it.value();
    }
    return first;
}

void DiagramDocument::renamed(TMyShape *shape, const QString &oldName)
{
    unindexName(shape, oldName);
    indexName(shape);
}

void DiagramDocument::removeShape(TMyShape *shape)
{
    removeShapes({shape});
}

void DiagramDocument::removeShapes(const QList<TMyShape *> &shapes)
{
    // Work out everything that goes: a group takes its image and its lines.
    QSet<TMyShape *> doomed;
    std::vector<TMyShape *> lines;
    std::vector<TMyShape *> others;
    auto take = [&](TMyShape *s, std::vector<TMyShape *> &into) {
        if (!doomed.contains(s)) {
            doomed.insert(s);
            into.push_back(s);
        }
    };
    // Shapes this document does not own are skipped, and take() keeps a shape from being listed
    // twice.
    for (TMyShape *s : shapes) {
        if (!owns(s))
            continue;
        if (s->isLinkLine()) {
            take(s, lines);
            continue;
        }
        // An image resolves to its group, so removing either one removes the whole device with all
        // its lines.
        TMyGroup *group = groupOf(s);
        for (TMyLinkLine *line : group->m_lines)
            take(line, lines);
        take(group, others);
        take(group->m_image, others);
    }
    if (doomed.isEmpty())
        return;

    // Every shapeAboutToBeRemoved is sent, lines first, before anything changes, so views can
    // still read each shape.
    for (TMyShape *s : lines)
        Q_EMIT shapeAboutToBeRemoved(s);
    for (TMyShape *s : others)
        Q_EMIT shapeAboutToBeRemoved(s);

    for (TMyShape *s : lines) {
        auto *line = s->asLinkLine();
        // Lines are taken out of the lists of surviving groups only; a doomed group's list goes
        // away with the group.
        for (TMyGroup *end : {line->m_from, line->m_to}) {
            if (!doomed.contains(end)) {
                auto &v = end->m_lines;
                v.erase(std::remove(v.begin(), v.end(), line), v.end());
            }
        }
    }
    // Shapes before the lowest removed index keep their places and indexes, so the compaction
    // starts there.
    int firstGap = int(m_shapes.size());
    for (TMyShape *s : doomed) {
        firstGap = std::min(firstGap, s->m_index);
        m_byId.remove(s->m_id);
        unindexName(s, s->m_name);
    }
    // Compact once, keeping the index order of the shapes that stay.
    std::vector<std::unique_ptr<TMyShape>> gone;
    gone.reserve(std::size_t(doomed.size()));
    // Example: with indexes 0 to 4 and 1 and 3 removed, shapes 0, 2 and 4 become 0, 1 and 2. The
    // removed shapes stay alive in `gone` until the function returns.
    std::size_t out = std::size_t(firstGap);
    for (std::size_t in = std::size_t(firstGap); in < m_shapes.size(); ++in) {
        if (doomed.contains(m_shapes[in].get())) {
            gone.push_back(std::move(m_shapes[in]));
        } else {
            m_shapes[in]->m_index = int(out);
            m_shapes[out++] = std::move(m_shapes[in]);
        }
    }
    m_shapes.resize(out);
}

void DiagramDocument::clear()
{
    // The undo steps are dropped first. The shapes move into `gone`, so they last until the
    // function returns, and the z counters restart, so the next new device gets z 1.
    m_undo->clear();
    // Views get the one signal while the shapes still exist; then they go.
    std::vector<std::unique_ptr<TMyShape>> gone;
    gone.swap(m_shapes);
    m_byId.clear();
    m_byName.clear();
    m_topZ = m_bottomZ = 0;
    Q_EMIT cleared();
}

void DiagramDocument::beginBulkChange()
{
    // Brackets can nest: only the outermost begin and end send signals, and an end without a begin
    // is ignored.
    if (m_bulk++ == 0)
        Q_EMIT bulkChangeStarted();
}

void DiagramDocument::endBulkChange()
{
    if (m_bulk > 0 && --m_bulk == 0)
        Q_EMIT bulkChangeFinished();
}

TMyGroup *DiagramDocument::hitTest(QPointF point) const
{
    // Returns the first group in index order whose bounds hold the point, not the one drawn on
    // top; images and lines are never returned.
    for (const auto &s : m_shapes) {
        if (s->isGroup() && s->bounds().contains(point))
            return s->asGroup();
    }
    return nullptr;
}

// --- drawing order ----------------------------------------------------------

void DiagramDocument::applyZ(quint64 id, qreal z)
{
    // An id that has gone makes this do nothing. A group's image takes the same z, so the two
    // always stay together.
    TMyShape *s = byId(id);
    if (!s)
        return;
    s->m_z = z;
    if (auto *group = s->asGroup())
        group->m_image->m_z = z;
    notify(s, ShapeZChanged);
}

void DiagramDocument::bringToFront(TMyShape *shape, RecordUndo record)
{
    if (!owns(shape))
        return;
    // An image stands for its group. The new z is one above anything handed out so far; undoing
    // restores the old z, but the counter stays where it is.
    TMyShape *s = shape->isImage() ? static_cast<TMyShape *>(groupOf(shape)) : shape;
    const quint64 id = s->m_id;
    const qreal oldZ = s->m_z;
    const qreal newZ = ++m_topZ;
    // With RecordUndo::No the change is made with no undo step; otherwise the push itself applies
    // it.
    if (record == RecordUndo::No) {
        applyZ(id, newZ);
        return;
    }
    m_undo->push(new FunctionCommand(
        tr("Bring to front"), [this, id, newZ] { applyZ(id, newZ); },
        [this, id, oldZ] { applyZ(id, oldZ); }));
}

void DiagramDocument::sendToBack(TMyShape *shape, RecordUndo record)
{
    if (!owns(shape))
        return;
    TMyShape *s = shape->isImage() ? static_cast<TMyShape *>(groupOf(shape)) : shape;
    const quint64 id = s->m_id;
    const qreal oldZ = s->m_z;
    // Mirrors bringToFront, with a bottom counter that goes down from 0.
    const qreal newZ = --m_bottomZ;
    if (record == RecordUndo::No) {
        applyZ(id, newZ);
        return;
    }
    m_undo->push(new FunctionCommand(
        tr("Send to back"), [this, id, newZ] { applyZ(id, newZ); }, [this, id, oldZ] { applyZ(id, oldZ); }));
}

// --- geometry ---------------------------------------------------------------

void DiagramDocument::applyMove(quint64 id, QPointF offset)
{
    TMyShape *s = byId(id);
    // Only groups move; images and lines are drawn from their group's position.
    if (!s || !s->isGroup())
        return;
    s->asGroup()->m_pos += offset;
    // Attached lines follow their groups; one signal for the group says so.
    notify(s, ShapeGeometryChanged);
}

void DiagramDocument::moveBy(TMyShape *shape, QPointF offset, RecordUndo record)
{
    moveBy(QList<TMyShape *>{shape}, offset, record);
}

void DiagramDocument::moveBy(const QList<TMyShape *> &shapes, QPointF offset, RecordUndo record)
{
    QList<quint64> ids;
    for (TMyShape *s : shapes) {
        // Each shape resolves to its group and duplicates drop out, so moving a group together
        // with its image moves it once; lines on their own move nothing.
        if (TMyGroup *group = groupOf(s); group && !ids.contains(group->m_id))
            ids.append(group->m_id);
    }
    if (ids.isEmpty() || offset.isNull())
        return;
    // The routes of the lines of moved groups ran around the old places.
    struct Route
    {
        quint64 id;
        QList<QPointF> points;
    };
    // A line attached to a moved group loses its waypoints, so it goes back to its plain routed
    // path. `seen` keeps a line between two moved groups from being saved twice.
    std::vector<Route> dropped;
    QSet<quint64> seen;
    for (quint64 id : ids) {
        for (TMyLinkLine *line : byId(id)->asGroup()->m_lines) {
            if (!line->m_waypoints.isEmpty() && !seen.contains(line->m_id)) {
                seen.insert(line->m_id);
                dropped.push_back({line->m_id, line->m_waypoints});
            }
        }
    }
    // The closures capture ids and copies, never pointers, so a line removed in the meantime is
    // skipped by byId().
    auto redo = [this, ids, offset, dropped] {
        for (quint64 id : ids)
            applyMove(id, offset);
        for (const Route &r : dropped) {
            if (TMyShape *s = byId(r.id))
                applyRoute(r.id, s->asLinkLine()->m_routing, {});
        }
    };
    if (record == RecordUndo::No) {
        redo();
        return;
    }
    // Undo moves the groups back by -offset and gives the lines back the waypoints they had.
    m_undo->push(new FunctionCommand(tr("Move"), redo, [this, ids, offset, dropped] {
        for (quint64 id : ids)
            applyMove(id, -offset);
        for (const Route &r : dropped) {
            if (TMyShape *s = byId(r.id))
                applyRoute(r.id, s->asLinkLine()->m_routing, r.points);
        }
    }));
}

void DiagramDocument::setPosition(TMyShape *shape, QPointF topLeft)
{
    // Goes through moveBy with its default record argument, so a change of position is an ordinary
    // move and drops routes the same way.
    if (TMyGroup *group = groupOf(shape))
        moveBy(group, topLeft - group->m_pos);
}

std::optional<QPointF> DiagramDocument::connectionPoint(const TMyShape *shape, int number) const
{
    const TMyGroup *group = groupOf(const_cast<TMyShape *>(shape));
    if (!group)
        return std::nullopt;
    const auto p = group->libraryShape().point(number);
    if (!p)
        return std::nullopt;
    // The absolute point is the group's top-left corner plus the library offset; nullopt when
    // there is no group or no such point number.
    return group->m_pos + *p;
}

// --- connector lines --------------------------------------------------------

void DiagramDocument::setRouting(TMyLinkLine *line, LineRouting routing)
{
    // Changes the routing and keeps the waypoints; no undo step is recorded.
    if (owns(line))
        applyRoute(line->m_id, routing, line->m_waypoints);
}

void DiagramDocument::applyRoute(quint64 id, LineRouting routing, const QList<QPointF> &waypoints)
{
    TMyShape *s = byId(id);
    if (!s || !s->isLinkLine())
        return;
    TMyLinkLine *line = s->asLinkLine();
    // When nothing would change, no notification is sent.
    if (line->m_routing == routing && line->m_waypoints == waypoints)
        return;
    line->m_routing = routing;
    line->m_waypoints = waypoints;
    notify(s, ShapeRoutingChanged);
}

void DiagramDocument::setWaypoints(TMyLinkLine *line, const QList<QPointF> &points, RecordUndo record)
{
    if (!owns(line) || line->m_waypoints == points)
        return;
    const quint64 id = line->m_id;
    const QList<QPointF> before = line->m_waypoints;
    if (record == RecordUndo::No) {
        applyRoute(id, line->m_routing, points);
        return;
    }
    // The routing stays whatever it is when the step is undone or redone.
    auto apply = [this, id](const QList<QPointF> &waypoints) {
        if (TMyShape *s = byId(id))
            applyRoute(id, s->asLinkLine()->m_routing, waypoints);
    };
    m_undo->push(new FunctionCommand(
        tr("Route line"), [apply, points] { apply(points); }, [apply, before] { apply(before); }));
}

std::optional<QList<QPointF>> DiagramDocument::routeAround(const TMyLinkLine *line) const
{
    const TMyGroup *from = line->m_from;
    const TMyGroup *to = line->m_to;
    // The router asks for obstacles inside a window; every other group whose bounds intersect it
    // counts, while the line's two end groups are left out.
    auto obstacles = [this, from, to](const QRectF &window, std::vector<QRectF> &out) {
        for (const auto &s : m_shapes) {
            if (!s->isGroup() || s.get() == from || s.get() == to)
                continue;
            const QRectF bounds = s->bounds();
            if (bounds.intersects(window))
                out.push_back(bounds);
        }
    };
    const auto route = routeOrthogonal({line->fromPosition(), from->bounds()},
                                       {line->toPosition(), to->bounds()}, obstacles);
    if (!route)
        return std::nullopt;
    // The route's first and last points are the connection points themselves, so only the points
    // between them become waypoints.
    return QList<QPointF>(route->begin() + 1, route->end() - 1);
}

bool DiagramDocument::rerouteLines(TMyShape *shape, RecordUndo record)
{
    TMyGroup *group = groupOf(shape);
    if (!group)
        return false;
    struct Step
    {
        quint64 id;
        LineRouting routingBefore;
        QList<QPointF> before;
        LineRouting routingAfter;
        QList<QPointF> after;
    };
    std::vector<Step> steps;
    for (TMyLinkLine *line : group->m_lines) {
        const std::optional<QList<QPointF>> route = routeAround(line);
        // Without a way around, the line runs as its routing says.
        const LineRouting routing =
            line->m_from == line->m_to ? LineRouting::HorizontalVertical : m_lineRouting;
        const QList<QPointF> after = route.value_or(QList<QPointF>());
        if (routing != line->m_routing || after != line->m_waypoints)
            steps.push_back({line->m_id, line->m_routing, line->m_waypoints, routing, after});
    }
    if (steps.empty())
        return false;
    auto redo = [this, steps] {
        for (const Step &s : steps)
            applyRoute(s.id, s.routingAfter, s.after);
    };
    if (record == RecordUndo::No) {
        redo();
        return true;
    }
    m_undo->push(new FunctionCommand(tr("Re-route lines"), redo, [this, steps] {
        for (const Step &s : steps)
            applyRoute(s.id, s.routingBefore, s.before);
    }));
    return true;
}

// --- snapping ---------------------------------------------------------------

void DiagramDocument::setGridSize(double size)
{
    // Sizes that are not finite or not above zero are ignored, so snapped() never divides by zero.
    if (std::isfinite(size) && size > 0)
        m_gridSize = size;
}

QPointF DiagramDocument::snapped(QPointF point) const
{
    if (!m_snapToGrid)
        return point;
    // Example with a grid of 10: (14,26) snaps to (10,30). A point at 15 rounds 1.5 up to 2 and
    // snaps to 20.
    return QPointF(std::round(point.x() / m_gridSize) * m_gridSize,
                   std::round(point.y() / m_gridSize) * m_gridSize);
}

// --- the drawing as a whole -------------------------------------------------

void DiagramDocument::setZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return;
    // The value is clamped into the allowed range first, and no signal goes out when the result
    // is, by qFuzzyCompare, the zoom already set.
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    Q_EMIT zoomChanged(m_zoom);
}

void DiagramDocument::setSize(QSizeF size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return;
    // Negative sides become 0, and sizeChanged is sent only when the size really changes.
    size = QSizeF(std::max(0.0, size.width()), std::max(0.0, size.height()));
    if (size == m_size)
        return;
    m_size = size;
    Q_EMIT sizeChanged(m_size);
}

} // namespace rw
