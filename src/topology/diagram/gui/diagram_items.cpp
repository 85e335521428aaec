/*
 * Draws a diagram document in a Qt graphics scene. PictureCache turns each library shape's SVG
 * into pixmaps, one per rounded scale and dimming. GroupItem draws a device's picture with its
 * info-text label, and LineItem draws a connector line. Both items keep raw pointers to document
 * shapes and read all their state from them, rebuilding on syncFromShape or updatePath. They
 * report position changes and hover to the owning DiagramView.
 */
#include "topology/diagram/gui/diagram_items.h"

#include "topology/diagram/diagram_document.h"
#include "topology/diagram/gui/diagram_view.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace rw {

namespace {

constexpr qreal kLinePenWidth = 2;
constexpr qreal kLabelPixelSize = 10;
constexpr qreal kLabelGap = 1;
const QColor kLineColor(0x22, 0x2b, 0x36);

// A lost device: grey and faded, still recognisable.
void dim(QImage &image)
{
    // Convert to non-premultiplied ARGB32 so qGray and qAlpha read plain colour values; the
    // picture was rendered premultiplied.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int g = qGray(row[x]);
            // Moves the grey three fifths of the way toward white in integer arithmetic: black
            // (g=0) becomes 153, and g=100 becomes 100 + 155*3/5 = 193.
            const int v = g + (255 - g) * 3 / 5;
            row[x] = qRgba(v, v, v, qAlpha(row[x]));
        }
    }
}

// Cuts the segment a-b to the rectangle (Liang-Barsky); false when nothing
// of it lies inside.
bool clipSegment(QPointF &a, QPointF &b, const QRectF &r)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double t0 = 0, t1 = 1;
    // p and q give, for the left, right, top and bottom edges, the rate and the distance of a +
    // t*(b-a) against that edge. A negative p means the segment enters across it, and a positive p
    // means it leaves.
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: wholly outside when q is negative, otherwise the edge puts no
        // limit on t.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // Keep the original start, because a is overwritten before b is computed from it.
    const QPointF start = a;
    a = start + QPointF(dx * t0, dy * t0);
    b = start + QPointF(dx * t1, dy * t1);
    return true;
}

} // namespace

// --- PictureCache -----------------------------------------------------------

PictureCache::Entries::iterator PictureCache::entryFor(const std::shared_ptr<const LibraryShape> &shape)
{
    auto it = m_entries.find(shape.get());
    if (it == m_entries.end()) {
        // A reloaded library brings new shapes; forget those nobody draws.
        for (auto e = m_entries.begin(); e != m_entries.end();)
            e = e->second.shape.use_count() == 1 ? m_entries.erase(e) : std::next(e);
        Entry entry;
        entry.shape = shape;
        entry.renderer = std::make_unique<QSvgRenderer>(shape->svg);
        it = m_entries.emplace(shape.get(), std::move(entry)).first;
    }
    return it;
}

QPixmap PictureCache::pixmap(const std::shared_ptr<const LibraryShape> &shape, qreal scale, bool dimmed)
{
    if (!shape)
        return {};
    Entry &entry = entryFor(shape)->second;
    // Scales are clamped and rounded to hundredths, so nearby zooms share one pixmap. The sign
    // marks dimming: scale 1.234 gives key 123 plain and -123 dimmed.
    scale = std::clamp(scale, 0.05, 8.0);
    const int hundredths = std::max(1, int(std::lround(scale * 100)));
    const int key = dimmed ? -hundredths : hundredths;
    auto found = entry.pixmaps.find(key);
    if (found != entry.pixmaps.end())
        return found->second;

    const qreal s = hundredths / 100.0;
    // Pixel size rounds up, never below 1: a 64x48 shape at 1.5 renders at 96x72.
    const QSize px(std::max(1, int(std::ceil(shape->size.width() * s))),
                   std::max(1, int(std::ceil(shape->size.height() * s))));
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        entry.renderer->render(&p, QRectF(QPointF(), QSizeF(px)));
    }
    if (dimmed)
        dim(image);
    // Counts real renders only; cache hits return before this line.
    ++m_renders;
    QPixmap pixmap = QPixmap::fromImage(image);
    entry.pixmaps.emplace(key, pixmap);
    return pixmap;
}

// --- GroupItem --------------------------------------------------------------

GroupItem::GroupItem(DiagramView *view, TMyGroup *group) : m_view(view), m_group(group)
{
    setFlag(ItemIsSelectable);
    setFlag(ItemSendsGeometryChanges);
    setFlag(ItemIsMovable, !group->locked());
    setAcceptHoverEvents(true);
    m_font.setPixelSize(int(kLabelPixelSize));
    // The picture sits at the item's origin; setPos places the item at the group's top-left.
    m_picture = QRectF(QPointF(), group->libraryShape().size);
    layoutLabel();
    setPos(group->position());
    setZValue(group->z());
}

bool GroupItem::dimmed() const
{
    // Any brightness above 0 is drawn with the dimmed pixmap.
    return m_group->image() && m_group->image()->brightness() > 0;
}

void GroupItem::layoutLabel()
{
    const QFontMetricsF fm(m_font);
    const QStringList lines = m_group->infoText().split(QLatin1Char('\n'));
    qreal width = 0;
    for (const QString &line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    // Splitting an empty text still yields one empty line, so an empty label is given zero height
    // explicitly.
    const qreal height = m_group->infoText().isEmpty() ? 0 : fm.lineSpacing() * lines.size();
    // Must precede the bounds change so the scene drops its old cached geometry.
    prepareGeometryChange();
    // Centred under the picture at the width of its widest line.
    m_label = QRectF((m_picture.width() - width) / 2, m_picture.bottom() + kLabelGap, width, height);
    // The 2-unit margin covers the selection frame and the label backing, which both reach 1 unit
    // outside.
    m_bounds = m_picture.united(m_label).adjusted(-2, -2, 2, 2);
}

void GroupItem::syncFromShape(int changes)
{
    // Skips setPos when the item is already where the document says, as after a drag the document
    // has caught up with.
    if (changes & ShapeGeometryChanged && pos() != m_group->position())
        setPos(m_group->position());
    if (changes & ShapeTextChanged)
        layoutLabel();
    if (changes & ShapeZChanged)
        setZValue(m_group->z());
    if (changes & ShapeFlagsChanged)
        setFlag(ItemIsMovable, !m_group->locked());
    // Also repaints for changes handled by no branch above, such as brightness, which paint()
    // reads through dimmed().
    update();
}

QPainterPath GroupItem::shape() const
{
    // Hits count on the picture and label only, not on the bounding margin.
    QPainterPath path;
    path.addRect(m_picture);
    if (!m_label.isEmpty())
        path.addRect(m_label);
    return path;
}

void GroupItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    // Rendering at view scale times device pixel ratio keeps the pixmap sharp. Zoom 2 on a 1.5
    // ratio screen asks for scale 3.
    const qreal scale = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform()) *
                        (widget ? widget->devicePixelRatioF() : 1.0);
    const QPixmap picture = m_view->pictures().pixmap(m_group->library(), scale, dimmed());
    painter->drawPixmap(m_picture, picture, QRectF(picture.rect()));

    if (!m_group->infoText().isEmpty()) {
        // Only the horizontal part of the label alignment is used; lines always start at the top.
        Qt::Alignment h = m_group->labelAlignment() & Qt::AlignHorizontal_Mask;
        if (!h)
            h = Qt::AlignLeft;
        // Lines run behind the label; keep the text readable over them.
        painter->fillRect(m_label.adjusted(-1, 0, 1, 0), QColor(255, 255, 255, 230));
        painter->setFont(m_font);
        painter->setPen(Qt::black);
        painter->drawText(m_label, int(h | Qt::AlignTop), m_group->infoText());
    }
    if (isSelected()) {
        QPen pen(QColor(0x1f, 0x6f, 0xb2), 0, Qt::DashLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(m_picture.adjusted(-1, -1, 1, 1));
    }
}

QVariant GroupItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Delivered only because the constructor set ItemSendsGeometryChanges.
    if (change == ItemPositionHasChanged)
        m_view->groupItemMoved(this);
    return QGraphicsItem::itemChange(change, value);
}

void GroupItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    m_view->hovered(m_group, true);
    QGraphicsItem::hoverEnterEvent(event);
}

void GroupItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    m_view->hovered(m_group, false);
    QGraphicsItem::hoverLeaveEvent(event);
}

// --- LineItem ---------------------------------------------------------------

LineItem::LineItem(DiagramView *view, TMyLinkLine *line, GroupItem *from, GroupItem *to)
    : m_view(view), m_line(line), m_fromItem(from), m_toItem(to)
{
    setAcceptHoverEvents(true);
    setFlag(ItemUsesExtendedStyleOption); // paint() needs the exposed rect
    setZValue(line->z());
    updatePath();
}

void LineItem::updatePath()
{
    // The document's path is the one truth; only while a drag carries a
    // group ahead of the document is the line drawn to where the item is
    // (plainly: its bends were routed for the old place and go on drop).
    const bool settled = m_fromItem->pos() == m_line->fromShape()->position() &&
                         m_toItem->pos() == m_line->toShape()->position();
    // Settled means both group items stand where their shapes are, so the document's routed path
    // is drawn.
    const QPolygonF points = settled ? m_line->path() : m_line->plainPath(m_fromItem->pos(), m_toItem->pos());
    QPainterPath path;
    path.addPolygon(points);
    prepareGeometryChange();
    m_path = path;
    QPainterPathStroker stroker;
    // The hover area is 6 units wide, wider than the 2-unit pen.
    stroker.setWidth(kLinePenWidth + 4);
    m_hitShape = stroker.createStroke(path);
    m_bounds = m_hitShape.boundingRect().adjusted(-1, -1, 1, 1);
}

void LineItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    QPen pen(kLineColor, kLinePenWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Two elements are a moveTo and one lineTo, a single straight segment.
    if (m_path.elementCount() == 2) {
        // A straight line across a big drawing would be stroked end to end
        // even when a few pixels of it show; draw only the visible part.
        QPointF a = m_path.elementAt(0);
        QPointF b = m_path.elementAt(1);
        // Grown by the pen width so the round caps at the clipped ends fall outside the exposed
        // area.
        const QRectF visible =
            option->exposedRect.adjusted(-kLinePenWidth, -kLinePenWidth, kLinePenWidth, kLinePenWidth);
        if (clipSegment(a, b, visible))
            painter->drawLine(a, b);
        return;
    }
    painter->drawPath(m_path);
}

void LineItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    m_view->hovered(m_line, true);
    QGraphicsItem::hoverEnterEvent(event);
}

void LineItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    m_view->hovered(m_line, false);
    QGraphicsItem::hoverLeaveEvent(event);
}

} // namespace rw
