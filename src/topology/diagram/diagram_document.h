#pragma once

#include "topology/diagram/diagram_shapes.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <memory>
#include <optional>
#include <vector>

class QUndoStack;

namespace rw {

// What changed on a shape (shapeChanged's second argument, OR-ed).
enum ShapeChange : int {
    ShapeGeometryChanged = 0x01, // position (and so the ends of attached lines)
    ShapeTextChanged = 0x02,     // name, caption, info text or label alignment
    ShapePictureChanged = 0x04,  // brightness of a device's picture
    ShapeZChanged = 0x08,
    ShapeRoutingChanged = 0x10,
    ShapeFlagsChanged = 0x20, // locked or resizable
};

// Whether a change goes onto the undo stack as one step the operator can undo.
enum class RecordUndo { No, Yes };

// The topology drawing: shapes in index order (the order they were added),
// each with its user data, plus a separate drawing order (z). A device is a
// group followed directly by its image; connector lines join connection
// points of groups. Views follow the signals; nothing here draws.
class DiagramDocument : public QObject
{
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 2.0;
    static constexpr double kDefaultWidth = 2000;
    static constexpr double kDefaultHeight = 2000;

    explicit DiagramDocument(QObject *parent = nullptr);
    ~DiagramDocument() override;

    // --- shapes in index order ---
    int shapeCount() const { return int(m_shapes.size()); }
    TMyShape *shapeAt(int index) const;

    // Places a copy of the library shape with its top-left corner at pos: the
    // group at the next index, its image right after it. Null when the library
    // shape is null.
    TMyGroup *addDeviceGroup(std::shared_ptr<const LibraryShape> library, QPointF pos);
    // Adds a connector line from a connection point of one group to one of
    // another (or the same) group, routed with the current line routing. An
    // image stands for its group. Null (nothing added) when a shape is null,
    // not in this document, or lacks that connection point.
    TMyLinkLine *addConnectorLine(const QString &name, TMyShape *from, int fromPoint, TMyShape *to,
                                  int toPoint);

    // The first shape in index order whose name equals name exactly.
    TMyShape *findShape(const QString &name) const;

    // Removes the shape. A group goes with its image and the lines attached
    // to it (an image stands for its group); a line goes alone.
    void removeShape(TMyShape *shape);
    void removeShapes(const QList<TMyShape *> &shapes);
    // Removes every shape and empties the undo stack; views get one cleared().
    void clear();

    // The first device group in index order whose bounds contain the point
    // (diagram units). Images and lines never count.
    TMyGroup *hitTest(QPointF point) const;

    // --- drawing order ---
    void bringToFront(TMyShape *shape, RecordUndo record = RecordUndo::No);
    void sendToBack(TMyShape *shape, RecordUndo record = RecordUndo::No);

    // --- geometry (groups; an image stands for its group, lines follow) ---
    void moveBy(TMyShape *shape, QPointF offset, RecordUndo record = RecordUndo::No);
    // One undo step for all of them when recorded.
    void moveBy(const QList<TMyShape *> &shapes, QPointF offset, RecordUndo record = RecordUndo::No);
    // Moving a group drops the route points of its lines (they ran around
    // the old place); a recorded move brings them back on undo. These moves
    // never snap: a saved arrangement comes back exactly.
    void setPosition(TMyShape *shape, QPointF topLeft);
    // Connection point n of a group (or an image's group) in diagram units.
    std::optional<QPointF> connectionPoint(const TMyShape *shape, int number) const;

    // --- connector lines ---
    // Routing given to lines added from now on.
    LineRouting lineRouting() const { return m_lineRouting; }
    void setLineRouting(LineRouting routing) { m_lineRouting = routing; }
    void setRouting(TMyLinkLine *line, LineRouting routing);
    // Sets the bends between the line's two ends (empty: its routing alone).
    void setWaypoints(TMyLinkLine *line, const QList<QPointF> &points, RecordUndo record = RecordUndo::No);
    // Re-routes the lines attached to the shape's group as one change: each
    // runs in horizontal and vertical pieces around the other devices. A line
    // with no way around them keeps no bends and runs horizontal-vertical
    // between two points of the same group, with the current line routing
    // otherwise. False (and no undo step) when no line changed.
    bool rerouteLines(TMyShape *shape, RecordUndo record = RecordUndo::Yes);

    // --- snapping (the operator's drags; programmatic moves never snap) ---
    bool snapToGrid() const { return m_snapToGrid; }
    void setSnapToGrid(bool on) { m_snapToGrid = on; }
    double gridSize() const { return m_gridSize; }
    // Ignored unless positive and finite.
    void setGridSize(double size);
    // The nearest grid point while snapping is on; the point itself otherwise.
    QPointF snapped(QPointF point) const;

    // --- the drawing as a whole ---
    double zoom() const { return m_zoom; }
    // Kept within kMinZoom..kMaxZoom.
    void setZoom(double zoom);
    QSizeF size() const { return m_size; }
    double width() const { return m_size.width(); }
    double height() const { return m_size.height(); }
    void setSize(QSizeF size);
    void setWidth(double width) { setSize(QSizeF(width, m_size.height())); }
    void setHeight(double height) { setSize(QSizeF(m_size.width(), height)); }
    // Where the drawing sits in its scroll area.
    QPointF diagramPosition() const { return m_position; }
    void setDiagramPosition(QPointF position) { m_position = position; }

    QUndoStack *undoStack() const { return m_undo; }

    // Many changes at once (a whole diagram drawn, arranged or loaded):
    // views may stop following shape by shape and catch up at the end.
    // Nests; the outermost pair tells the views.
    void beginBulkChange();
    void endBulkChange();
    bool inBulkChange() const { return m_bulk > 0; }
    class BulkChange
    {
    public:
        explicit BulkChange(DiagramDocument &doc) : m_doc(doc) { m_doc.beginBulkChange(); }
        ~BulkChange() { m_doc.endBulkChange(); }
        BulkChange(const BulkChange &) = delete;
        BulkChange &operator=(const BulkChange &) = delete;

    private:
        DiagramDocument &m_doc;
    };

Q_SIGNALS:
    // A group is announced after its image exists; the image is announced too.
    void shapeAdded(rw::TMyShape *shape);
    void shapeAboutToBeRemoved(rw::TMyShape *shape);
    void shapeChanged(rw::TMyShape *shape, int changes);
    void cleared();
    void bulkChangeStarted();
    void bulkChangeFinished();
    void zoomChanged(double zoom);
    void sizeChanged(QSizeF size);

private:
    friend class TMyShape;
    friend class TMyGroup;
    friend class TMyImage;

    quint64 nextId() { return ++m_lastId; }
    void append(std::unique_ptr<TMyShape> shape);
    bool owns(const TMyShape *shape) const;
    TMyGroup *groupOf(TMyShape *shape) const;
    TMyShape *byId(quint64 id) const { return m_byId.value(id, nullptr); }
    void renamed(TMyShape *shape, const QString &oldName);
    void indexName(TMyShape *shape);
    void unindexName(TMyShape *shape, const QString &name);
    void notify(TMyShape *shape, int changes) { Q_EMIT shapeChanged(shape, changes); }

    void applyZ(quint64 id, qreal z);
    void applyMove(quint64 id, QPointF offset);
    void applyRoute(quint64 id, LineRouting routing, const QList<QPointF> &waypoints);
    // The bends of a route around the other devices; nullopt when none.
    std::optional<QList<QPointF>> routeAround(const TMyLinkLine *line) const;

    std::vector<std::unique_ptr<TMyShape>> m_shapes;
    QHash<quint64, TMyShape *> m_byId;
    // non-empty name -> shapes with that name; findShape picks the lowest index.
    QMultiHash<QString, TMyShape *> m_byName;
    quint64 m_lastId = 0;
    qreal m_topZ = 0;
    qreal m_bottomZ = 0;
    LineRouting m_lineRouting = LineRouting::Free;
    bool m_snapToGrid = true;
    double m_gridSize = 10;
    int m_bulk = 0;
    double m_zoom = 1.0;
    QSizeF m_size{kDefaultWidth, kDefaultHeight};
    QPointF m_position;
    QUndoStack *m_undo;
};

} // namespace rw
