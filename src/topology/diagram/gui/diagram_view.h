#pragma once

#include "topology/diagram/diagram_document.h"
#include "topology/diagram/gui/diagram_items.h"

#include <QGraphicsView>
#include <QHash>

class QGraphicsRectItem;
class QGraphicsScene;

namespace rw {

// The topology drawing on screen: a graphics scene that follows the
// document. White background, cross cursor, devices draggable (each drag is
// one undo step of the document, dropped on the document's grid while it
// snaps, and traced while it lasts: the outline where the device was and a
// dashed one where it will land; Escape cancels it), connector lines behind
// the devices, zoom taken from the document, mouse wheel ignored.
class DiagramView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit DiagramView(DiagramDocument *document, QWidget *parent = nullptr);
    ~DiagramView() override;

    DiagramDocument *document() const { return m_doc; }

    // The one selected shape; null when none or several are selected.
    TMyShape *selectedShape() const;
    QList<TMyShape *> selectedShapes() const;
    // Re-routes the lines of the one selected shape unless it is a line (one
    // undo step). False when nothing was re-routed.
    bool rerouteSelected();
    // Grows the drawing to the visible area plus 80 in each direction where
    // it is smaller; never shrinks it.
    void FitDiagram();

    // The item drawing a group (an image maps to its group) or line.
    QGraphicsItem *itemFor(const TMyShape *shape) const;
    PictureCache &pictures() { return m_pictures; }
    // Draw device pictures as vectors instead of cached pixmaps (exports).

Q_SIGNALS:
    void mouseEnterShape(const QString &name);
    void mouseLeaveShape(const QString &name);
    // point in diagram units; the button that went down, the modifiers and
    // all buttons held.
    void mouseDown(const QPointF &point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                   Qt::MouseButtons buttons);
    void doubleClicked();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class GroupItem;
    friend class LineItem;

    void onShapeAdded(TMyShape *shape);
    void onShapeAboutToBeRemoved(TMyShape *shape);
    void onShapeChanged(TMyShape *shape, int changes);
    void onCleared();
    void onZoomChanged(double zoom);
    void onSizeChanged(QSizeF size);
    void groupItemMoved(GroupItem *item);
    void hovered(const TMyShape *shape, bool entered);
    void commitDrag();
    bool cancelDrag();
    // Where a dragged group item lands when dropped now.
    QPointF dropPlace(const GroupItem *item) const;
    void traceDrag(GroupItem *item);
    void dropTrace(GroupItem *item);
    void endTrace();
    static TMyShape *shapeOf(QGraphicsItem *item);

    DiagramDocument *m_doc;
    QGraphicsScene *m_scene;
    QHash<const TMyShape *, QGraphicsItem *> m_items;
    PictureCache m_pictures;
    // The left button is down: a group item that moves now is being dragged.
    bool m_leftDown = false;
    struct Trace
    {
        QGraphicsRectItem *start;
        QGraphicsRectItem *landing;
    };
    QHash<GroupItem *, Trace> m_trace;
};

} // namespace rw
