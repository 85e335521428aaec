#pragma once

#include "topology/diagram/diagram_shapes.h"

#include <QFont>
#include <QGraphicsItem>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>
#include <memory>
#include <unordered_map>

namespace rw {

class DiagramView;

// Rendered pictures of library shapes, one per (shape, scale, dimmed): a
// zoom step renders each picture once, not once per device.
class PictureCache
{
public:
    QPixmap pixmap(const std::shared_ptr<const LibraryShape> &shape, qreal scale, bool dimmed);
    int renderCount() const { return m_renders; }

private:
    struct Entry
    {
        std::shared_ptr<const LibraryShape> shape; // keeps the key pointer unique
        std::unique_ptr<QSvgRenderer> renderer;
        std::unordered_map<int, QPixmap> pixmaps; // key: scale in hundredths, negative when dimmed
    };
    using Entries = std::unordered_map<const LibraryShape *, Entry>;
    Entries::iterator entryFor(const std::shared_ptr<const LibraryShape> &shape);
    Entries m_entries;
    int m_renders = 0;
};

// Draws a device group: its picture (dimmed while the image's brightness is
// 100) with the info text centred below.
class GroupItem : public QGraphicsItem
{
public:
    enum { Type = UserType + 1 };
    GroupItem(DiagramView *view, TMyGroup *group);

    TMyGroup *group() const { return m_group; }
    bool dimmed() const;
    void syncFromShape(int changes);

    int type() const override { return Type; }
    QRectF boundingRect() const override { return m_bounds; }
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    void layoutLabel();

    DiagramView *m_view;
    TMyGroup *m_group;
    QFont m_font;
    QRectF m_picture;
    QRectF m_label;
    QRectF m_bounds;
};

// Draws a connector line in pen width 2 along its path, following the two
// group items while they are dragged.
class LineItem : public QGraphicsItem
{
public:
    enum { Type = UserType + 2 };
    LineItem(DiagramView *view, TMyLinkLine *line, GroupItem *from, GroupItem *to);

    TMyLinkLine *line() const { return m_line; }
    GroupItem *fromItem() const { return m_fromItem; }
    GroupItem *toItem() const { return m_toItem; }
    void updatePath();
    const QPainterPath &path() const { return m_path; }

    int type() const override { return Type; }
    QRectF boundingRect() const override { return m_bounds; }
    QPainterPath shape() const override { return m_hitShape; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    DiagramView *m_view;
    TMyLinkLine *m_line;
    GroupItem *m_fromItem;
    GroupItem *m_toItem;
    QPainterPath m_path;
    QPainterPath m_hitShape;
    QRectF m_bounds;
};

} // namespace rw
