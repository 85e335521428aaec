#pragma once

#include "topology/diagram/library_shape.h"
#include "topology/diagram/user_data.h"

#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <memory>
#include <qnamespace.h>
#include <vector>

namespace rw {

class DiagramDocument;
class TMyGroup;
class TMyImage;
class TMyLinkLine;

enum class ShapeKind { Group, Image, LinkLine };

// How a connector line without route points of its own runs between its two
// connection points: straight, or in horizontal and vertical pieces (used for
// a device linked to itself).
enum class LineRouting { Free, HorizontalVertical };

// A shape of the diagram. The document owns every shape; a shape pointer
// stays valid until the document removes the shape (shapeAboutToBeRemoved)
// or is cleared (cleared).
class TMyShape
{
public:
    virtual ~TMyShape() = default;
    TMyShape(const TMyShape &) = delete;
    TMyShape &operator=(const TMyShape &) = delete;

    ShapeKind kind() const { return m_kind; }
    bool isGroup() const { return m_kind == ShapeKind::Group; }
    bool isImage() const { return m_kind == ShapeKind::Image; }
    bool isLinkLine() const { return m_kind == ShapeKind::LinkLine; }
    TMyGroup *asGroup();
    const TMyGroup *asGroup() const;
    TMyImage *asImage();
    const TMyImage *asImage() const;
    TMyLinkLine *asLinkLine();
    const TMyLinkLine *asLinkLine() const;

    // Stable for the shape's lifetime and never reused by the document.
    quint64 id() const { return m_id; }
    // Position in the document's index order (0-based).
    int index() const { return m_index; }
    DiagramDocument *document() const { return m_doc; }

    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // The label drawn with the shape.
    const QString &infoText() const { return m_infoText; }
    void setInfoText(const QString &text);

    TUserData &userData() { return m_userData; }
    const TUserData &userData() const { return m_userData; }

    // A locked shape cannot be moved or deleted by the operator.
    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    bool resizable() const { return m_resizable; }
    void setResizable(bool resizable);
    // Drawing order: higher is in front. Independent of the index order.
    qreal z() const { return m_z; }

    // Diagram units at zoom 1.
    virtual QRectF bounds() const = 0;
    QPointF position() const { return bounds().topLeft(); }
    qreal left() const { return bounds().left(); }
    qreal top() const { return bounds().top(); }
    qreal width() const { return bounds().width(); }
    qreal height() const { return bounds().height(); }

protected:
    TMyShape(ShapeKind kind, DiagramDocument *doc, quint64 id) : m_kind(kind), m_doc(doc), m_id(id) {}

private:
    friend class DiagramDocument;

    ShapeKind m_kind;
    DiagramDocument *m_doc;
    quint64 m_id;
    int m_index = -1;
    QString m_name;
    QString m_caption;
    QString m_infoText;
    TUserData m_userData;
    bool m_locked = false;
    bool m_resizable = true;
    qreal m_z = 0;
};

// A device: a copy of a library shape, drawn as its picture (the image shape
// that follows the group in index order) with the info text below.
class TMyGroup final : public TMyShape
{
public:
    QRectF bounds() const override { return QRectF(m_pos, m_library->size); }

    TMyImage *image() const { return m_image; }
    const LibraryShape &libraryShape() const { return *m_library; }
    const std::shared_ptr<const LibraryShape> &library() const { return m_library; }

    // Alignment of the lines of a multi-line label.
    Qt::Alignment labelAlignment() const { return m_labelAlignment; }
    void setLabelAlignment(Qt::Alignment alignment);

    // Connector lines that end at this group, in the order they were added.
    const std::vector<TMyLinkLine *> &lines() const { return m_lines; }

private:
    friend class DiagramDocument;
    TMyGroup(DiagramDocument *doc, quint64 id, std::shared_ptr<const LibraryShape> library, QPointF pos)
        : TMyShape(ShapeKind::Group, doc, id), m_library(std::move(library)), m_pos(pos)
    {
    }

    std::shared_ptr<const LibraryShape> m_library;
    QPointF m_pos;
    Qt::Alignment m_labelAlignment = Qt::AlignLeft;
    TMyImage *m_image = nullptr;
    std::vector<TMyLinkLine *> m_lines;
};

// The picture part of a device group; always right after its group.
class TMyImage final : public TMyShape
{
public:
    QRectF bounds() const override { return m_group->bounds(); }
    TMyGroup *group() const { return m_group; }

    // 0 draws the picture as it is; 100 draws it dimmed (a lost device).
    int brightness() const { return m_brightness; }
    void setBrightness(int brightness);

private:
    friend class DiagramDocument;
    TMyImage(DiagramDocument *doc, quint64 id, TMyGroup *group)
        : TMyShape(ShapeKind::Image, doc, id), m_group(group)
    {
    }

    TMyGroup *m_group;
    int m_brightness = 0;
};

// A connector line between two connection points of two device groups (or
// two points of the same group). Its ends follow the groups when they move;
// its route points (bends between the ends, set when its lines are re-routed
// around other devices) are dropped when either group moves.
class TMyLinkLine final : public TMyShape
{
public:
    // Around the whole polyline the line is drawn as.
    QRectF bounds() const override;

    TMyGroup *fromShape() const { return m_from; }
    int fromPoint() const { return m_fromPoint; }
    TMyGroup *toShape() const { return m_to; }
    int toPoint() const { return m_toPoint; }
    LineRouting routing() const { return m_routing; }

    // The two ends in diagram coordinates.
    QPointF fromPosition() const;
    QPointF toPosition() const;

    // The bends between the two ends, diagram units at zoom 1; empty when the
    // routing alone says how the line runs.
    const QList<QPointF> &waypoints() const { return m_waypoints; }
    // The polyline the line is drawn as: from end, bends, to end.
    QPolygonF path() const;
    // The polyline its routing alone gives, with the two groups' top-left
    // corners at these points (a view shows this while a drag moves them
    // ahead of the document).
    QPolygonF plainPath(QPointF fromTopLeft, QPointF toTopLeft) const;

private:
    friend class DiagramDocument;
    TMyLinkLine(DiagramDocument *doc, quint64 id, TMyGroup *from, int fromPoint, TMyGroup *to, int toPoint,
                LineRouting routing)
        : TMyShape(ShapeKind::LinkLine, doc, id), m_from(from), m_fromPoint(fromPoint), m_to(to),
          m_toPoint(toPoint), m_routing(routing)
    {
    }

    TMyGroup *m_from;
    int m_fromPoint;
    TMyGroup *m_to;
    int m_toPoint;
    LineRouting m_routing;
    QList<QPointF> m_waypoints;
};

} // namespace rw
