/*
 * Mirrors a DiagramDocument in a QGraphicsScene, keeping one GroupItem per group and one LineItem
 * per link line in m_items, keyed by shape. Items are created, updated and deleted from the
 * document's signals, and zoom and size become the view transform and the scene rect. The scene
 * moves dragged group items, and each move goes through groupItemMoved, which re-paths that
 * group's lines and, while the left button is down, shows start and landing outlines. On release
 * the outlines go, and commitDrag hands the moves to the document as undoable moveBy calls; Escape
 * puts the items back instead.
 */
#include "topology/diagram/gui/diagram_view.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUndoStack>
#include <QWheelEvent>
#include <cmath>
#include <map>
#include <utility>

namespace rw {

namespace {

// Room added beyond the visible area when the drawing is grown to fit it.
constexpr double kFitMargin = 80;
// The drag trace is drawn over everything.
constexpr qreal kTraceZ = 1e12;

} // namespace

DiagramView::DiagramView(DiagramDocument *document, QWidget *parent)
    : QGraphicsView(parent), m_doc(document), m_scene(new QGraphicsScene(this))
{
    setScene(m_scene);
    m_scene->setBackgroundBrush(Qt::white);
    setBackgroundBrush(Qt::white);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setDragMode(QGraphicsView::RubberBandDrag);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    viewport()->setCursor(Qt::CrossCursor);
    // The scene rect is the document's size, not the items' extent, so the scroll range follows
    // the document.
    setSceneRect(QRectF(QPointF(), m_doc->size()));

    connect(m_doc, &DiagramDocument::shapeAdded, this, &DiagramView::onShapeAdded);
    connect(m_doc, &DiagramDocument::shapeAboutToBeRemoved, this, &DiagramView::onShapeAboutToBeRemoved);
    connect(m_doc, &DiagramDocument::shapeChanged, this, &DiagramView::onShapeChanged);
    connect(m_doc, &DiagramDocument::cleared, this, &DiagramView::onCleared);
    connect(m_doc, &DiagramDocument::zoomChanged, this, &DiagramView::onZoomChanged);
    connect(m_doc, &DiagramDocument::sizeChanged, this, &DiagramView::onSizeChanged);
    // Thousands of shapes drawn and moved at once: the scene's index (a tree
    // of the items' places) would be updated for each of them, which grows
    // with the square of their number when they start on one spot, and every
    // paint meanwhile would be wasted. The view sits still and catches up once.
    connect(m_doc, &DiagramDocument::bulkChangeStarted, this, [this] {
        setUpdatesEnabled(false);
        m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    });
    connect(m_doc, &DiagramDocument::bulkChangeFinished, this, [this] {
        m_scene->setItemIndexMethod(QGraphicsScene::BspTreeIndex);
        setUpdatesEnabled(true);
        viewport()->update();
    });

    // A view made during a bulk change starts without an index; the bulkChangeFinished handler
    // restores the BSP tree.
    if (m_doc->inBulkChange())
        m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    // A view opened on a drawing that already has shapes.
    for (int i = 0; i < m_doc->shapeCount(); ++i)
        onShapeAdded(m_doc->shapeAt(i));
    // Applies the current zoom, since zoomChanged only reports later changes.
    onZoomChanged(m_doc->zoom());
}

DiagramView::~DiagramView() = default;

TMyShape *DiagramView::shapeOf(QGraphicsItem *item)
{
    if (!item)
        return nullptr;
    // The static casts are guarded by the item's type(), UserType + 1 for groups and UserType + 2
    // for lines.
    if (item->type() == GroupItem::Type)
        return static_cast<GroupItem *>(item)->group();
    if (item->type() == LineItem::Type)
        return static_cast<LineItem *>(item)->line();
    return nullptr;
}

QGraphicsItem *DiagramView::itemFor(const TMyShape *shape) const
{
    // Images get no item of their own in onShapeAdded, so they resolve to their group's item.
    if (shape && shape->isImage())
        shape = shape->asImage()->group();
    return m_items.value(shape, nullptr);
}

QList<TMyShape *> DiagramView::selectedShapes() const
{
    QList<TMyShape *> out;
    for (QGraphicsItem *item : m_scene->selectedItems()) {
        if (TMyShape *shape = shapeOf(item))
            out.append(shape);
    }
    return out;
}

TMyShape *DiagramView::selectedShape() const
{
    const QList<TMyShape *> shapes = selectedShapes();
    return shapes.size() == 1 ? shapes.first() : nullptr;
}

bool DiagramView::rerouteSelected()
{
    TMyShape *shape = selectedShape();
    // With no single selection, or a line selected, the document is not touched.
    if (!shape || shape->isLinkLine())
        return false;
    return m_doc->rerouteLines(shape, RecordUndo::Yes);
}

void DiagramView::FitDiagram()
{
    const double zoom = m_doc->zoom();
    QSizeF size = m_doc->size();
    // Example: at zoom 2, a width of 300 and a view 800 wide, 600 < 800 gives (800 + 80) / 2 = 440
    // units. A dimension is replaced only when it is smaller than the view.
    if (size.width() * zoom < width())
        size.setWidth((width() + kFitMargin) / zoom);
    if (size.height() * zoom < height())
        size.setHeight((height() + kFitMargin) / zoom);
    m_doc->setSize(size);
    viewport()->update();
}

// --- following the document -------------------------------------------------

void DiagramView::onShapeAdded(TMyShape *shape)
{
    if (TMyGroup *group = shape->asGroup()) {
        auto *item = new GroupItem(this, group);
        m_scene->addItem(item);
        m_items.insert(group, item);
    } else if (TMyLinkLine *line = shape->asLinkLine()) {
        // A line needs items for both end groups; a line added before them is given no item here.
        auto *from = static_cast<GroupItem *>(m_items.value(line->fromShape(), nullptr));
        auto *to = static_cast<GroupItem *>(m_items.value(line->toShape(), nullptr));
        if (!from || !to)
            return;
        auto *item = new LineItem(this, line, from, to);
        m_scene->addItem(item);
        m_items.insert(line, item);
    }
    // Images are drawn by their group's item.
}

void DiagramView::onShapeAboutToBeRemoved(TMyShape *shape)
{
    // Taking the entry first keeps m_items free of the pointer being deleted. A group's trace
    // rectangles are separate scene items and are removed first.
    QGraphicsItem *item = m_items.take(shape);
    if (item && item->type() == GroupItem::Type)
        dropTrace(static_cast<GroupItem *>(item));
    delete item;
}

void DiagramView::onShapeChanged(TMyShape *shape, int changes)
{
    QGraphicsItem *item = m_items.value(shape, nullptr);
    if (!item)
        return;
    if (item->type() == GroupItem::Type) {
        static_cast<GroupItem *>(item)->syncFromShape(changes);
    } else if (item->type() == LineItem::Type) {
        auto *line = static_cast<LineItem *>(item);
        // The path is rebuilt only for routing or geometry changes; every change repaints.
        if (changes & (ShapeRoutingChanged | ShapeGeometryChanged))
            line->updatePath();
        if (changes & ShapeZChanged)
            line->setZValue(shape->z());
        line->update();
    }
}

void DiagramView::onCleared()
{
    m_items.clear();
    // m_trace and m_items are only forgotten, because scene->clear() deletes every item, the trace
    // rectangles included.
    m_trace.clear(); // the scene deletes the trace with everything else
    m_scene->clear();
}

void DiagramView::onZoomChanged(double zoom)
{
    setTransform(QTransform::fromScale(zoom, zoom));
}

void DiagramView::onSizeChanged(QSizeF size)
{
    setSceneRect(QRectF(QPointF(), size));
}

void DiagramView::groupItemMoved(GroupItem *item)
{
    // Only this group's lines: moving one device never walks the drawing.
    for (TMyLinkLine *line : item->group()->lines()) {
        if (QGraphicsItem *lineItem = m_items.value(line, nullptr))
            static_cast<LineItem *>(lineItem)->updatePath();
    }
    // Only a selected item moved while the left button is down is traced, and only once it has
    // left its document position or already has a trace.
    if (m_leftDown && item->isSelected() &&
        (m_trace.contains(item) || item->pos() != item->group()->position()))
        traceDrag(item);
}

void DiagramView::hovered(const TMyShape *shape, bool entered)
{
    if (entered)
        Q_EMIT mouseEnterShape(shape->name());
    else
        Q_EMIT mouseLeaveShape(shape->name());
}

// --- mouse ------------------------------------------------------------------

void DiagramView::wheelEvent(QWheelEvent *event)
{
    // The wheel neither scrolls nor zooms the drawing.
    event->accept();
}

void DiagramView::mousePressEvent(QMouseEvent *event)
{
    // The flag is set before the base class handles the press, so item moves it starts are seen as
    // a drag.
    if (event->button() == Qt::LeftButton)
        m_leftDown = true;
    QGraphicsView::mousePressEvent(event);
    // The view transform is the zoom scale, so mapToScene yields diagram units.
    Q_EMIT mouseDown(mapToScene(event->position().toPoint()), event->button(), event->modifiers(),
                     event->buttons());
}

void DiagramView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class finishes the scene's drag first, so commitDrag reads the final item
    // positions.
    QGraphicsView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_leftDown = false;
        endTrace();
        commitDrag();
    }
}

void DiagramView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QGraphicsView::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

void DiagramView::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed only while a drag is traced; otherwise the base class handles it.
    if (event->key() == Qt::Key_Escape && cancelDrag()) {
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

QPointF DiagramView::dropPlace(const GroupItem *item) const
{
    if (m_doc->snapToGrid())
        return m_doc->snapped(item->pos());
    // Whole diagram units otherwise.
    const QPointF start = item->group()->position();
    const QPointF delta = item->pos() - start;
    // Example: start (100,50) and pos (112.6,49.4) give delta (12.6,-0.6), rounded to (13,-1), so
    // the item lands at (113,49).
    return start + QPointF(std::round(delta.x()), std::round(delta.y()));
}

void DiagramView::traceDrag(GroupItem *item)
{
    auto it = m_trace.find(item);
    const QSizeF size = item->group()->libraryShape().size;
    // The first traced move makes a grey solid outline at the start and a blue dashed one for the
    // landing place. Their cosmetic one-pixel pens keep their width at any zoom, they take no
    // mouse buttons, and kTraceZ keeps them on top.
    if (it == m_trace.end()) {
        auto outline = [this](const QColor &colour, Qt::PenStyle style) {
            QPen pen(colour, 1, style);
            pen.setCosmetic(true);
            auto *rect = new QGraphicsRectItem;
            rect->setPen(pen);
            rect->setBrush(Qt::NoBrush);
            rect->setAcceptedMouseButtons(Qt::NoButton);
            rect->setZValue(kTraceZ);
            m_scene->addItem(rect);
            return rect;
        };
        it = m_trace.insert(item, {outline(QColor(0x80, 0x80, 0x80), Qt::SolidLine),
                                   outline(QColor(0x1f, 0x6f, 0xb2), Qt::DashLine)});
        // The start outline is placed once; the landing outline follows every move.
        it->start->setRect(QRectF(item->group()->position(), size));
    }
    it->landing->setRect(QRectF(dropPlace(item), size));
}

void DiagramView::dropTrace(GroupItem *item)
{
    const auto it = m_trace.constFind(item);
    if (it == m_trace.cend())
        return;
    delete it->start;
    delete it->landing;
    m_trace.erase(it);
}

void DiagramView::endTrace()
{
    for (const Trace &t : std::as_const(m_trace)) {
        delete t.start;
        delete t.landing;
    }
    m_trace.clear();
}

bool DiagramView::cancelDrag()
{
    // False when no drag is traced, so the key falls through to the base class.
    if (m_trace.isEmpty())
        return false;
    // The scene stops dragging once its grabber lets go of the mouse.
    if (QGraphicsItem *grabber = m_scene->mouseGrabberItem())
        grabber->ungrabMouse();
    // m_leftDown is cleared before positions are reset, so groupItemMoved does not trace those
    // moves again.
    m_leftDown = false;
    for (auto it = m_trace.cbegin(); it != m_trace.cend(); ++it)
        it.key()->setPos(it.key()->group()->position());
    endTrace();
    return true;
}

void DiagramView::commitDrag()
{
    // The scene moved the dragged items; hand the move to the document as
    // one undo step, each item's top-left corner on the grid point nearest
    // to where it was dropped (whole diagram units while snapping is off).
    std::map<std::pair<qreal, qreal>, QList<TMyShape *>> byOffset;
    for (QGraphicsItem *item : m_scene->selectedItems()) {
        if (item->type() != GroupItem::Type)
            continue;
        auto *groupItem = static_cast<GroupItem *>(item);
        const QPointF start = groupItem->group()->position();
        if (groupItem->pos() == start)
            continue;
        const QPointF offset = dropPlace(groupItem) - start;
        // A drop that rounds back to the start, such as a move of (0.3,0.2) with snapping off,
        // only resets the item and records no undo step.
        if (offset.isNull())
            groupItem->setPos(start);
        else
            byOffset[{offset.x(), offset.y()}].append(groupItem->group());
    }
    if (byOffset.empty())
        return;
    QUndoStack *undo = m_doc->undoStack();
    // Several offsets are wrapped in one macro, so the whole drag stays a single undo step.
    if (byOffset.size() > 1)
        undo->beginMacro(tr("Move"));
    for (const auto &[offset, shapes] : byOffset)
        m_doc->moveBy(shapes, QPointF(offset.first, offset.second), RecordUndo::Yes);
    if (byOffset.size() > 1)
        undo->endMacro();
}

} // namespace rw
