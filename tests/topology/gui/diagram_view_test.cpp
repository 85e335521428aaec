/*
 * Tests how DiagramView mirrors a DiagramDocument in a graphics scene and turns mouse and key
 * input into document changes. The ViewTest fixture shows a 400 × 300 view of one document and
 * adds devices that use a shape from the shipped library. Its helpers render a scene area to an
 * image at zoom 1 and count strongly coloured pixels. They also send mouse events at scene points
 * through the viewport and collect the drag outlines. The tests change the document directly or
 * through synthetic input, and then compare scene items, pixels, undo stack entries and emitted
 * signals.
 */
#include "topology/diagram/gui/diagram_view.h"

#include "support/temp_home.h"
#include "topology/diagram/shape_library.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUndoStack>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace rw;

namespace {

// Reads the shape from a library file in a temporary home; the shared pointer keeps the shape
// after home and lib are destroyed, and the first test checks that it is not null.
std::shared_ptr<const LibraryShape> shippedShape()
{
    rwtest::TempHome home;
    ShapeLibrary lib;
    return lib.shape(home.home().shapeLibraryFile(), QStringLiteral("NewTarnwickLib")).shape;
}

bool isColoured(QRgb c)
{
    // A pixel counts as coloured only above 80 saturation and 60 value, so white, grey and black
    // never count; a dimmed device therefore scores zero.
    return QColor(c).hsvSaturation() > 80 && QColor(c).value() > 60;
}

class ViewTest : public ::testing::Test
{
protected:
    ViewTest()
    {
        view.resize(400, 300);
        view.show();
    }

    TMyGroup *device(const QString &name, QPointF pos)
    {
        // The name doubles as the info text, so the label the view draws shows the name.
        TMyGroup *g = doc.addDeviceGroup(shape, pos);
        g->setName(name);
        g->setInfoText(name);
        return g;
    }

    // The drawing at zoom 1, as the scene paints it.
    QImage render(const QRectF &area)
    {
        // The given scene area is painted onto the image's origin, so image pixel (x, y) shows
        // scene point area.topLeft() + (x, y).
        QImage image(area.size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        view.scene()->render(&p, QRectF(QPointF(), area.size()), area);
        return image;
    }

    int colouredPixels(const QImage &image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += isColoured(image.pixel(x, y));
        return n;
    }

    void mouse(QEvent::Type type, QPointF scenePos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Scene points go through the view's transform, so a test can give diagram coordinates at
        // any zoom and still hit the intended spot.
        const QPointF local = view.mapFromScene(scenePos);
        QMouseEvent e(type, local, view.viewport()->mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(view.viewport(), &e);
    }

    // The outlines the view shows over the drawing (only a drag has any).
    QList<QRectF> outlines()
    {
        QList<QRectF> out;
        // Only plain rectangle items count; in ascending stacking order the drag's start outline
        // comes before its landing outline.
        for (QGraphicsItem *item : view.scene()->items(Qt::AscendingOrder))
            if (item->type() == QGraphicsRectItem::Type)
                out << static_cast<QGraphicsRectItem *>(item)->rect();
        return out;
    }

    // Members are built in this order, so the shape exists before devices are added, and the view
    // is destroyed before the document it observes.
    std::shared_ptr<const LibraryShape> shape = shippedShape();
    DiagramDocument doc;
    DiagramView view{&doc};
};

// Lists the path's element points so a drawn path can be compared with a line's polygon; curve
// elements would add control points as well.
QPolygonF points(const QPainterPath &path)
{
    QPolygonF out;
    for (int i = 0; i < path.elementCount(); ++i)
        out << QPointF(path.elementAt(i));
    return out;
}

} // namespace

TEST_F(ViewTest, ADeviceIsDrawnWhereTheDocumentPutsIt)
{
    ASSERT_TRUE(shape);
    TMyGroup *g = device("MAC0011223344AB", {100, 200});
    QGraphicsItem *item = view.itemFor(g);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(view.itemFor(g->image()), item);
    // Scene point (138, 222) is the centre of the 76 × 44 picture placed at (100, 200).
    EXPECT_TRUE(view.scene()->items(QPointF(138, 222)).contains(item));
    EXPECT_GT(item->sceneBoundingRect().bottom(), 244) << "the label sits below the picture";
    EXPECT_GT(colouredPixels(render(QRectF(100, 200, 76, 44))), 50);

    doc.setPosition(g, {300, 50});
    EXPECT_EQ(item->pos(), QPointF(300, 50));
    // After the move the old area must be blank, so the item was moved rather than drawn again
    // next to the old one.
    EXPECT_EQ(colouredPixels(render(QRectF(100, 200, 76, 44))), 0);

    // After removal only the scene is queried, since the view can no longer be asked about g.
    doc.removeShape(g); // g is gone: only the scene can be asked now
    EXPECT_TRUE(view.scene()->items().isEmpty());
}

TEST_F(ViewTest, ALostDeviceIsDimmed)
{
    TMyGroup *g = device("MAC0011223344AB", {10, 10});
    const QImage before = render(QRectF(10, 10, 76, 44));
    // A brightness of 100 must turn the picture fully grey, and 0 must bring back exactly the
    // first image.
    g->image()->setBrightness(100);
    const QImage lost = render(QRectF(10, 10, 76, 44));
    EXPECT_GT(colouredPixels(before), 50);
    EXPECT_EQ(colouredPixels(lost), 0) << "grey";
    EXPECT_NE(before, lost);
    g->image()->setBrightness(0);
    EXPECT_EQ(render(QRectF(10, 10, 76, 44)), before);
}

TEST_F(ViewTest, LinesRunBehindDevicesInPenWidthTwo)
{
    TMyGroup *a = device("MACA", {0, 100});
    TMyGroup *b = device("MACB", {300, 100});
    TMyLinkLine *line = doc.addConnectorLine("AB", a, 1, b, 18);
    ASSERT_NE(line, nullptr);
    // sendToBack must reach the scene as a lower z value than the devices have.
    doc.sendToBack(line);
    QGraphicsItem *lineItem = view.itemFor(line);
    ASSERT_NE(lineItem, nullptr);
    EXPECT_LT(lineItem->zValue(), view.itemFor(a)->zValue());

    // Halfway between the devices the line crosses column x = 190 as exactly
    // two dark rows around y = 122 (the centres of both pictures).
    const QImage column = render(QRectF(190, 100, 1, 44));
    QList<int> dark;
    for (int y = 0; y < column.height(); ++y)
        if (qGray(column.pixel(0, y)) < 128)
            dark << 100 + y;
    // Exactly two dark rows show the pen width of 2.
    EXPECT_EQ(dark, QList<int>({121, 122}));

    doc.moveBy(b, {0, 100});
    // After b moves down by 100, the line must end at b's centre: (300 + 38, 200 + 22) = (338,
    // 222).
    EXPECT_EQ(static_cast<LineItem *>(lineItem)->path().currentPosition(), QPointF(338, 222));
}

TEST_F(ViewTest, ALineFromADeviceToItselfLoopsHorizontallyAndVertically)
{
    TMyGroup *a = device("MACA", {100, 100});
    // Horizontal-vertical routing applies only to lines added while it is set; it is reset
    // straight after.
    doc.setLineRouting(LineRouting::HorizontalVertical);
    TMyLinkLine *loop = doc.addConnectorLine("AA", a, 1, a, 18);
    doc.setLineRouting(LineRouting::Free);
    ASSERT_NE(loop, nullptr);
    const QPainterPath &path = static_cast<LineItem *>(view.itemFor(loop))->path();
    // Five path elements form the loop; its right edge beyond 100 + 76 and its top above 100 show
    // that it goes around the outside of the picture.
    ASSERT_EQ(path.elementCount(), 5);
    EXPECT_GT(path.boundingRect().right(), 176) << "leaves the picture";
    EXPECT_LT(path.boundingRect().top(), 100);
}

TEST_F(ViewTest, TheMouseWheelChangesNothing)
{
    // A device far out makes the scene scrollable, so unchanged scroll values show that the wheel
    // was swallowed, not that there was nowhere to scroll.
    device("MACA", {1500, 1500});
    view.verticalScrollBar()->setValue(40);
    const int v = view.verticalScrollBar()->value();
    const int h = view.horizontalScrollBar()->value();
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        QWheelEvent e(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &e);
        EXPECT_TRUE(e.isAccepted());
    }
    EXPECT_EQ(view.verticalScrollBar()->value(), v);
    EXPECT_EQ(view.horizontalScrollBar()->value(), h);
    EXPECT_DOUBLE_EQ(doc.zoom(), 1.0);
    EXPECT_TRUE(view.transform().isIdentity());
}

TEST_F(ViewTest, PicturesAreRenderedOncePerZoom)
{
    for (int i = 0; i < 4; ++i)
        device(QStringLiteral("MAC%1").arg(i), {10.0 + 80 * i, 10});
    // Two paints of four devices must render the picture once; changing the zoom must add exactly
    // one more render.
    view.grab();
    view.grab();
    EXPECT_EQ(view.pictures().renderCount(), 1);
    doc.setZoom(2.0);
    EXPECT_DOUBLE_EQ(view.transform().m11(), 2.0);
    view.grab();
    EXPECT_EQ(view.pictures().renderCount(), 2);
}

TEST_F(ViewTest, DraggingADeviceIsOneUndoableMove)
{
    TMyGroup *g = device("MACA", {100, 100});
    doc.setZoom(2.0);
    // At zoom 2 the mouse moves (30, 20) in scene units in total, so the device goes from (100,
    // 100) to (130, 120), recorded as a single undo entry rather than one per move.
    mouse(QEvent::MouseButtonPress, {138, 122}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {150, 130}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {168, 142}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {168, 142}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(g->position(), QPointF(130, 120));
    ASSERT_EQ(doc.undoStack()->count(), 1);
    doc.undoStack()->undo();
    EXPECT_EQ(g->position(), QPointF(100, 100));
    EXPECT_EQ(view.itemFor(g)->pos(), QPointF(100, 100));

    // A locked device must ignore the same drag.
    g->setLocked(true);
    mouse(QEvent::MouseButtonPress, {138, 122}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {168, 142}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {168, 142}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(g->position(), QPointF(100, 100)) << "locked";
}

TEST_F(ViewTest, MouseSignalsCarryDiagramPointsButtonsAndNames)
{
    device("MACA", {100, 100});
    doc.setZoom(2.0);
    QStringList events;
    QObject::connect(&view, &DiagramView::mouseEnterShape, [&](const QString &n) { events << "enter " + n; });
    QObject::connect(&view, &DiagramView::mouseLeaveShape, [&](const QString &n) { events << "leave " + n; });
    QObject::connect(&view, &DiagramView::doubleClicked, [&] { events << "double"; });
    QPointF downAt;
    Qt::MouseButton downButton = Qt::NoButton;
    Qt::KeyboardModifiers downMods;
    Qt::MouseButtons downButtons;
    QObject::connect(&view, &DiagramView::mouseDown,
                     [&](const QPointF &p, Qt::MouseButton b, Qt::KeyboardModifiers m, Qt::MouseButtons bs) {
                         downAt = p;
                         downButton = b;
                         downMods = m;
                         downButtons = bs;
                     });

    // The pointer goes from empty space onto the device and back, and then presses on it, so the
    // press produces the second enter before the double click.
    mouse(QEvent::MouseMove, {30, 30}, Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseMove, {120, 110}, Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseMove, {30, 30}, Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, {120, 110}, Qt::MiddleButton, Qt::MiddleButton,
          Qt::ControlModifier | Qt::AltModifier);
    mouse(QEvent::MouseButtonRelease, {120, 110}, Qt::MiddleButton, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, {120, 110}, Qt::LeftButton, Qt::LeftButton);

    EXPECT_EQ(events, QStringList({"enter MACA", "leave MACA", "enter MACA", "double"}));
    // mouseDown reports diagram coordinates despite zoom 2; half a unit allows for rounding to
    // viewport pixels.
    EXPECT_NEAR(downAt.x(), 120, 0.5);
    EXPECT_NEAR(downAt.y(), 110, 0.5);
    EXPECT_EQ(downButton, Qt::MiddleButton);
    EXPECT_EQ(downMods, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(downButtons, Qt::MiddleButton);
    EXPECT_EQ(doc.hitTest(downAt)->name(), "MACA");
}

TEST_F(ViewTest, FitDiagramGrowsButNeverShrinks)
{
    // The width grows to 480 while the larger height is kept, and a second call changes nothing.
    doc.setSize({100, 5000});
    view.FitDiagram();
    EXPECT_EQ(doc.size(), QSizeF(480, 5000));
    view.FitDiagram();
    EXPECT_EQ(doc.size(), QSizeF(480, 5000));
    EXPECT_EQ(view.sceneRect(), QRectF(0, 0, 480, 5000));
}

TEST_F(ViewTest, ClearingTheDocumentEmptiesTheScene)
{
    for (int i = 0; i < 50; ++i)
        device(QStringLiteral("MAC%1").arg(i), {10.0 * i, 10});
    // A line is included so that clearing must remove line items as well as devices.
    doc.addConnectorLine("L", doc.shapeAt(0), 1, doc.shapeAt(2), 18);
    doc.clear();
    EXPECT_TRUE(view.scene()->items().isEmpty());
    // After clear the view still follows the document and gives new shapes items.
    TMyGroup *g = device("MACA", {0, 0});
    EXPECT_NE(view.itemFor(g), nullptr);
}

TEST_F(ViewTest, ADragIsTracedAndDropsOnTheGrid)
{
    const QRectF start(100, 100, 76, 44);
    // While dragging, the item follows the pointer to (123, 113); the dashed landing outline shows
    // the snapped place (120, 110) where it will be dropped.
    const QRectF landing(120, 110, 76, 44); // 123, 113 snapped
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "cancelled" : "dropped");
        doc.clear();
        TMyGroup *g = device("MACA", {100, 100});
        mouse(QEvent::MouseButtonPress, {138, 122}, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, {150, 130}, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, {161, 135}, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(view.itemFor(g)->pos(), QPointF(123, 113));
        EXPECT_EQ(outlines(), QList<QRectF>({start, landing}));
        if (escape) {
            // Escape removes the outlines and ends the drag, so the later move and the release
            // leave the device at its start with nothing on the undo stack.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&view, &key);
            EXPECT_TRUE(outlines().isEmpty());
            mouse(QEvent::MouseMove, {170, 150}, Qt::NoButton, Qt::LeftButton);
        }
        mouse(QEvent::MouseButtonRelease, {161, 135}, Qt::LeftButton, Qt::NoButton);
        EXPECT_TRUE(outlines().isEmpty());
        EXPECT_EQ(g->position(), escape ? start.topLeft() : landing.topLeft());
        EXPECT_EQ(view.itemFor(g)->pos(), g->position());
        EXPECT_EQ(doc.undoStack()->count(), escape ? 0 : 1);
        // Undo must return the item to the start in both runs; in the cancelled run the stack is
        // empty and nothing moves.
        doc.undoStack()->undo();
        EXPECT_EQ(view.itemFor(g)->pos(), start.topLeft());
    }
}

TEST_F(ViewTest, ALineIsDrawnAlongItsPath)
{
    TMyGroup *a = device("MACA", {0, 100});
    TMyGroup *b = device("MACB", {400, 100});
    // MACC sits between the other two devices, so rerouting has to bend the line around it, giving
    // more than two points.
    device("MACC", {200, 90});
    TMyLinkLine *line = doc.addConnectorLine("AB", a, 1, b, 18);
    auto *item = static_cast<LineItem *>(view.itemFor(line));
    ASSERT_TRUE(doc.rerouteLines(a));
    ASSERT_GT(line->path().size(), 2);
    EXPECT_EQ(points(item->path()), line->path());
    view.itemFor(b)->setSelected(true);
    // rerouteSelected returns false when the route would not change, and true again once b has
    // moved.
    EXPECT_FALSE(view.rerouteSelected()) << "already routed";
    doc.moveBy(b, {0, 50});
    EXPECT_EQ(points(item->path()), line->path());
    EXPECT_TRUE(view.rerouteSelected());
    EXPECT_EQ(points(item->path()), line->path());
}
