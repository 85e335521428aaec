/*
 * Tests DiagramDocument: the shape list, where each device group is followed by its image; the
 * name index; hit testing; z order against index order; undoable steps; connector lines and their
 * routing around devices; zoom and grid snapping. The fixture places devices from one 76 × 44
 * library shape whose points can be told apart, and it also tests TUserData's key-value rules.
 */
#include "topology/diagram/diagram_document.h"

#include <QPolygonF>
#include <QUndoStack>
#include <gtest/gtest.h>
#include <random>

using namespace rw;

namespace {

// A 76 x 44 shape whose 18 points are all distinct, so a test can tell them apart.
std::shared_ptr<const LibraryShape> testShape()
{
    auto s = std::make_shared<LibraryShape>();
    s->name = QStringLiteral("NewTarnwickLib");
    s->size = QSizeF(76, 44);
    // Point n lies at (4n - 2, 2n), so point 1 is (2, 2), point 9 is (34, 18) and point 18 is (70,
    // 36), all inside the 76 × 44 box.
    for (int n = 1; n <= 18; ++n)
        s->points.emplace_back(4 * n - 2, n * 2);
    return s;
}

class DocumentTest : public ::testing::Test
{
protected:
    TMyGroup *device(const QString &name, QPointF pos = {0, 0})
    {
        // Each call adds two shapes, the group and then its image.
        TMyGroup *g = doc.addDeviceGroup(shape, pos);
        g->setName(name);
        return g;
    }

    // The reference the name index must agree with.
    TMyShape *linearFind(const QString &name) const
    {
        // Shapes are scanned in index order, so the first match wins, the rule findShape is held
        // to.
        for (int i = 0; i < doc.shapeCount(); ++i) {
            if (doc.shapeAt(i)->name() == name)
                return doc.shapeAt(i);
        }
        return nullptr;
    }

    std::shared_ptr<const LibraryShape> shape = testShape();
    DiagramDocument doc;
};

// Whether the horizontal or vertical segment a-b touches the rectangle, its
// edges included.
bool touches(const QRectF &r, QPointF a, QPointF b)
{
    // This is a closed interval overlap on each axis, so a segment ending exactly on an edge
    // counts as touching.
    return std::max(std::min(a.x(), b.x()), r.left()) <= std::min(std::max(a.x(), b.x()), r.right()) &&
           std::max(std::min(a.y(), b.y()), r.top()) <= std::min(std::max(a.y(), b.y()), r.bottom());
}

// Ends on the connection points, only horizontal and vertical pieces, and
// clear of every device but the line's own two.
void expectRoutedAround(const DiagramDocument &doc, const TMyLinkLine *line)
{
    const QPolygonF path = line->path();
    ASSERT_GE(path.size(), 3) << "a route leaves its device before it turns";
    EXPECT_EQ(path.first(), line->fromPosition());
    EXPECT_EQ(path.last(), line->toPosition());
    // The waypoints must be exactly the inner points of the path.
    EXPECT_EQ(line->waypoints(), QList<QPointF>(path.begin() + 1, path.end() - 1));
    for (int i = 1; i < path.size(); ++i) {
        const QPointF a = path[i - 1], b = path[i];
        EXPECT_TRUE(a.x() == b.x() || a.y() == b.y()) << "piece " << i << " is slanted";
        for (int k = 0; k < doc.shapeCount(); ++k) {
            const TMyShape *s = doc.shapeAt(k);
            // Only groups are checked, because an image has its group's bounds and lines are not
            // obstacles.
            if (s->isGroup() && s != line->fromShape() && s != line->toShape()) {
                EXPECT_FALSE(touches(s->bounds(), a, b))
                    << "piece " << i << " meets " << s->name().toStdString();
            }
        }
    }
}

} // namespace

TEST(UserData, AddSetGetRemoveSemantics)
{
    TUserData d;
    EXPECT_TRUE(d.add("IP", "10.0.0.1"));
    // add only creates a key and set only changes one; get on a missing key returns "".
    EXPECT_FALSE(d.add("IP", "10.0.0.2")) << "add never overwrites";
    EXPECT_EQ(d.get("IP"), "10.0.0.1");
    EXPECT_FALSE(d.set("Lost", "1")) << "set never creates";
    EXPECT_FALSE(d.contains("Lost"));
    EXPECT_EQ(d.get("Lost"), "");
    EXPECT_TRUE(d.set("IP", "10.0.0.3"));
    EXPECT_EQ(d.get("IP"), "10.0.0.3");
    EXPECT_EQ(d.get("ip"), "") << "keys are case-sensitive";
    EXPECT_TRUE(d.add("ip", "x"));
    // "IP" and "ip" are separate keys, so the count is 2.
    EXPECT_EQ(d.count(), 2);
    EXPECT_TRUE(d.remove("IP"));
    EXPECT_FALSE(d.remove("IP"));
    EXPECT_EQ(d.get("ip"), "x");
}

TEST(UserData, KeepsInsertionOrderAndRemoveThenAddMovesToTheEnd)
{
    TUserData d;
    for (const char *k : {"D_Type", "IP", "Lost"})
        d.add(k, "v");
    // set keeps a key where it is, while remove followed by add puts it last, and valueAt follows
    // that same order.
    d.set("IP", "changed");
    EXPECT_EQ(d.keys(), QStringList({"D_Type", "IP", "Lost"}));
    d.remove("IP");
    d.add("IP", "again");
    EXPECT_EQ(d.keys(), QStringList({"D_Type", "Lost", "IP"}));
    EXPECT_EQ(d.valueAt(2), "again");
}

TEST_F(DocumentTest, DeviceGroupIsFollowedByItsImage)
{
    TMyGroup *a = device("MACA");
    TMyGroup *b = device("MACB", {100, 0});
    // Two devices give four shapes, each group followed by its image.
    ASSERT_EQ(doc.shapeCount(), 4);
    EXPECT_EQ(doc.shapeAt(0), a);
    EXPECT_EQ(doc.shapeAt(1), a->image());
    EXPECT_EQ(doc.shapeAt(2), b);
    EXPECT_EQ(doc.shapeAt(3), b->image());
    EXPECT_EQ(b->image()->group(), b);
    // The bounds are the position plus the shape size, here (100, 0) to (176, 44).
    EXPECT_EQ(b->bounds(), QRectF(100, 0, 76, 44));
    EXPECT_EQ(b->image()->bounds(), b->bounds());
}

TEST_F(DocumentTest, FindReturnsFirstInIndexOrderAndFollowsRenamesAndRemoval)
{
    TMyGroup *first = device("MAC1");
    TMyGroup *second = device("MAC1");
    EXPECT_EQ(doc.findShape("MAC1"), first);
    EXPECT_EQ(doc.findShape("mac1"), nullptr);

    first->setName("MAC9");
    EXPECT_EQ(doc.findShape("MAC1"), second);
    EXPECT_EQ(doc.findShape("MAC9"), first);

    second->setName("MAC9");
    EXPECT_EQ(doc.findShape("MAC9"), first) << "the lower index wins, not the later rename";
    doc.removeShape(first);
    EXPECT_EQ(doc.findShape("MAC9"), second);
    // Removing the first device (indices 0 and 1) moves the second down to 0 and its image to 1.
    EXPECT_EQ(second->index(), 0);
    EXPECT_EQ(second->image()->index(), 1);
    doc.clear();
    EXPECT_EQ(doc.findShape("MAC9"), nullptr);
}

TEST_F(DocumentTest, FindAgreesWithLinearSearchThroughRandomEdits)
{
    // The fixed seed makes the 600 steps the same on every run.
    std::mt19937 rng(7);
    const QStringList names{"MACA", "MACB", "MACC", "MACD", ""};
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int step = 0; step < 600; ++step) {
        const int op = pick(4);
        // Adding while fewer than four shapes exist keeps the later picks from taking a modulus of
        // zero.
        if (op == 0 || doc.shapeCount() < 4) {
            TMyGroup *g = device(names[pick(names.size())]);
            if (pick(2) == 0 && doc.shapeCount() > 2)
                doc.addConnectorLine(names[pick(names.size())], g, 1, doc.shapeAt(0), 18);
        } else if (op == 1) {
            doc.shapeAt(pick(doc.shapeCount()))->setName(names[pick(names.size())]);
        } else if (op == 2) {
            doc.removeShape(doc.shapeAt(pick(doc.shapeCount())));
        } else {
            doc.bringToFront(doc.shapeAt(pick(doc.shapeCount())));
        }
        // After every step the index must agree with a linear search for every name, the empty
        // name included.
        for (const QString &name : names)
            ASSERT_EQ(doc.findShape(name), linearFind(name))
                << "step " << step << " name " << name.toStdString();
        for (int i = 0; i < doc.shapeCount(); ++i) {
            ASSERT_EQ(doc.shapeAt(i)->index(), i);
            if (doc.shapeAt(i)->isGroup()) {
                // A group is always followed directly by its image, whatever the edits.
                ASSERT_EQ(doc.shapeAt(i + 1), doc.shapeAt(i)->asGroup()->image());
            }
        }
    }
}

TEST_F(DocumentTest, HitTestTakesFirstDeviceInIndexOrderIgnoringLinesImagesAndZ)
{
    TMyGroup *back = device("MACA", {0, 0});
    TMyGroup *front = device("MACB", {50, 20}); // overlaps the first one
    TMyGroup *far = device("MACC", {300, 0});
    doc.bringToFront(front);
    ASSERT_NE(doc.addConnectorLine("L", back, 1, far, 18), nullptr);

    struct Case
    {
        QPointF point;
        TMyGroup *expected;
    };
    const Case cases[] = {
        {{60, 30}, back},                            // overlap: index order wins over z
        {{120, 60}, front},    {{0, 0}, back},       // edges count
        {{76, 44}, back},      {{186, 19}, nullptr}, // on the line between the first and the third only
        {{500, 500}, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(doc.hitTest(c.point), c.expected) << c.point.x() << "," << c.point.y();
}

TEST_F(DocumentTest, ZOrderNeverChangesIndexOrder)
{
    TMyGroup *a = device("MACA");
    TMyGroup *b = device("MACB");
    TMyLinkLine *line = doc.addConnectorLine("L", a, 1, b, 18);
    ASSERT_NE(line, nullptr);
    // New shapes take a z above every existing shape.
    EXPECT_GT(line->z(), b->z()) << "a new shape starts on top";
    doc.sendToBack(line);
    doc.bringToFront(a->image());
    EXPECT_LT(line->z(), a->z());
    EXPECT_LT(line->z(), b->z());
    EXPECT_GT(a->z(), b->z());
    EXPECT_EQ(a->image()->z(), a->z()) << "the picture goes with its group";
    // The index order stays a, a's image, b, b's image, line (0 to 4) whatever the z changes.
    EXPECT_EQ(a->index(), 0);
    EXPECT_EQ(a->image()->index(), 1);
    EXPECT_EQ(b->index(), 2);
    EXPECT_EQ(line->index(), 4);
    EXPECT_EQ(doc.undoStack()->count(), 0) << "not recorded unless asked";
}

TEST_F(DocumentTest, BringToFrontAndMoveAreUndoableSteps)
{
    TMyGroup *a = device("MACA", {10, 20});
    TMyGroup *b = device("MACB", {200, 20});
    const qreal zBefore = a->z();
    doc.bringToFront(a, RecordUndo::Yes);
    EXPECT_GT(a->z(), b->z());
    // Passing b's image moves b, and both moves are recorded as a single step.
    doc.moveBy(QList<TMyShape *>{a, b->image()}, {5, -3}, RecordUndo::Yes);
    EXPECT_EQ(a->position(), QPointF(15, 17));
    EXPECT_EQ(b->position(), QPointF(205, 17));
    ASSERT_EQ(doc.undoStack()->count(), 2);

    // Undo takes the steps in reverse: first the move, then the bring-to-front, which also
    // restores the image's z.
    doc.undoStack()->undo();
    EXPECT_EQ(a->position(), QPointF(10, 20));
    EXPECT_EQ(b->position(), QPointF(200, 20)) << "both moved as one step";
    doc.undoStack()->undo();
    EXPECT_EQ(a->z(), zBefore);
    EXPECT_EQ(a->image()->z(), zBefore);
    doc.undoStack()->redo();
    doc.undoStack()->redo();
    EXPECT_EQ(a->position(), QPointF(15, 17));
}

TEST_F(DocumentTest, UndoOfAStepWhoseShapeWasRemovedDoesNothing)
{
    TMyGroup *a = device("MACA", {10, 20});
    TMyGroup *b = device("MACB", {100, 20});
    doc.moveBy(QList<TMyShape *>{a, b}, {1, 1}, RecordUndo::Yes);
    doc.removeShape(a);
    // The step's shape a is gone, yet undo still puts the remaining shape b back.
    doc.undoStack()->undo();
    EXPECT_EQ(b->position(), QPointF(100, 20));
    doc.moveBy(b, {1, 1}, RecordUndo::Yes);
    doc.clear();
    // Clearing the document also empties the undo stack.
    EXPECT_EQ(doc.undoStack()->count(), 0);
}

TEST_F(DocumentTest, LinesJoinConnectionPointsAndFollowTheirGroups)
{
    TMyGroup *a = device("MACA", {0, 0});
    TMyGroup *b = device("MACB", {100, 50});
    // Points 0 and 19 are outside the shape's 1–18, so no line is made and the count stays at
    // four.
    EXPECT_EQ(doc.addConnectorLine("bad", a, 0, b, 18), nullptr);
    EXPECT_EQ(doc.addConnectorLine("bad", a, 1, b, 19), nullptr);
    EXPECT_EQ(doc.shapeCount(), 4);

    TMyLinkLine *line = doc.addConnectorLine("L", a->image(), 1, b, 18);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->fromShape(), a) << "an image stands for its group";
    EXPECT_EQ(line->fromPosition(), QPointF(2, 2));
    // The end is b's position plus point 18: (100 + 70, 50 + 36).
    EXPECT_EQ(line->toPosition(), QPointF(100 + 70, 50 + 36));
    EXPECT_EQ(doc.connectionPoint(b, 18), line->toPosition());
    EXPECT_FALSE(doc.connectionPoint(line, 1).has_value());

    doc.setPosition(b, {0, 100});
    // Line ends follow their groups, so after moving b to (0,100) the end is (70, 136).
    EXPECT_EQ(line->toPosition(), QPointF(70, 136));
    doc.moveBy(line, {50, 50});
    EXPECT_EQ(line->fromPosition(), QPointF(2, 2)) << "a line does not move by itself";
}

TEST_F(DocumentTest, RemovingADeviceTakesItsImageAndLines)
{
    TMyGroup *a = device("MACA");
    TMyGroup *b = device("MACB");
    TMyGroup *c = device("MACC");
    doc.addConnectorLine("AB", a, 1, b, 18);
    doc.addConnectorLine("BC", b, 1, c, 18);
    doc.addConnectorLine("CA", c, 1, a, 18);
    QStringList removed;
    QObject::connect(&doc, &DiagramDocument::shapeAboutToBeRemoved,
                     [&](TMyShape *s) { removed << (s->isImage() ? QStringLiteral("img") : s->name()); });

    doc.removeShape(b->image());
    // Lines are removed first, in index order, then the group, then its image, even when the
    // removal was asked through the image.
    EXPECT_EQ(removed, QStringList({"AB", "BC", "MACB", "img"}));
    // Removing b and its two lines leaves five shapes: a, a's image, c, c's image and CA.
    ASSERT_EQ(doc.shapeCount(), 5);
    EXPECT_EQ(doc.shapeAt(2), c);
    EXPECT_EQ(doc.shapeAt(4)->name(), "CA");
    EXPECT_EQ(a->lines().size(), 1u);
    EXPECT_EQ(c->lines().size(), 1u);
    EXPECT_EQ(doc.findShape("AB"), nullptr);
}

TEST_F(DocumentTest, RerouteIsOneUndoStepAndLoopsRunHorizontalVertical)
{
    TMyGroup *a = device("MACA");
    TMyGroup *b = device("MACB", {200, 0});
    doc.setLineRouting(LineRouting::HorizontalVertical);
    TMyLinkLine *self = doc.addConnectorLine("self", a, 1, a, 18);
    doc.setLineRouting(LineRouting::Free);
    TMyLinkLine *ab = doc.addConnectorLine("AB", a, 1, b, 18);
    ASSERT_TRUE(self && ab);
    // A loop is listed once among a's lines, although it touches a at both ends.
    EXPECT_EQ(a->lines().size(), 2u) << "a loop is listed once";
    doc.setRouting(self, LineRouting::Free);
    doc.setRouting(ab, LineRouting::HorizontalVertical);

    // In one recorded step, the loop becomes HorizontalVertical and the a–b line becomes Free;
    // undo restores both.
    EXPECT_TRUE(doc.rerouteLines(a->image()));
    EXPECT_EQ(self->routing(), LineRouting::HorizontalVertical);
    EXPECT_EQ(ab->routing(), LineRouting::Free);
    ASSERT_EQ(doc.undoStack()->count(), 1);
    doc.undoStack()->undo();
    EXPECT_EQ(self->routing(), LineRouting::Free);
    EXPECT_EQ(ab->routing(), LineRouting::HorizontalVertical);
    // A device with no lines has nothing to reroute, so the call returns false.
    EXPECT_FALSE(doc.rerouteLines(device("MACC")));
}

TEST_F(DocumentTest, ClearingManyShapesSendsOneSignal)
{
    for (int i = 0; i < 500; ++i)
        device(QStringLiteral("MAC%1").arg(i));
    int removedSignals = 0, clearedSignals = 0, shapesSeenAtClear = -1;
    QObject::connect(&doc, &DiagramDocument::shapeAboutToBeRemoved, [&] { ++removedSignals; });
    QObject::connect(&doc, &DiagramDocument::cleared, [&] {
        ++clearedSignals;
        shapesSeenAtClear = doc.shapeCount();
    });
    doc.clear();
    // Clear sends only the cleared signal, and the shapes are already gone when it fires.
    EXPECT_EQ(removedSignals, 0);
    EXPECT_EQ(clearedSignals, 1);
    EXPECT_EQ(shapesSeenAtClear, 0);
    EXPECT_EQ(doc.hitTest({1, 1}), nullptr);
}

TEST_F(DocumentTest, ZoomStaysWithinItsLimitsAndSizeDefaultsTo2000)
{
    EXPECT_EQ(doc.size(), QSizeF(2000, 2000));
    // Zoom is clamped to 0.5–2.0, e.g. 0.1 becomes 0.5 and 3.0 becomes 2.0.
    const std::pair<double, double> cases[] = {{0.5, 0.5}, {0.1, 0.5}, {1.7, 1.7}, {3.0, 2.0}, {2.0, 2.0}};
    for (auto [set, expected] : cases) {
        doc.setZoom(set);
        EXPECT_DOUBLE_EQ(doc.zoom(), expected) << set;
    }
    // A NaN zoom is ignored and the previous 2.0 is kept.
    doc.setZoom(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(doc.zoom(), 2.0);
}

// Point 9 sits in the middle of the device, nearest to its top edge.
TEST_F(DocumentTest, RerouteRunsLinesAroundTheOtherDevices)
{
    struct Case
    {
        const char *name;
        QPointF b;
        QList<QPointF> others;
    };
    const Case cases[] = {
        {"nothing in the way", {400, 0}, {}},
        {"one device on the straight path", {400, 0}, {{200, -20}}},
        {"a wall to go round", {400, 0}, {{200, -150}, {200, -100}, {200, -50}, {200, 0}, {200, 50}}},
        {"the other end below and to the right", {400, 300}, {{180, 100}, {250, 160}, {300, 280}}},
        {"devices just beside the way out", {400, 0}, {{20, -70}, {100, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty document, so the devices of earlier cases do not stay in
        // the way.
        doc.clear();
        TMyGroup *a = device("MACA");
        TMyGroup *b = device("MACB", c.b);
        for (QPointF p : c.others)
            device("MACX", p);
        TMyLinkLine *line = doc.addConnectorLine("AB", a, 9, b, 9);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(doc.rerouteLines(b));
        expectRoutedAround(doc, line);
    }
}

TEST_F(DocumentTest, RerouteIsOneUndoStepAndAgainChangesNothing)
{
    TMyGroup *a = device("MACA");
    TMyGroup *b = device("MACB", {400, 0});
    device("MACC", {200, -20});
    TMyLinkLine *ab = doc.addConnectorLine("AB", a, 9, b, 9);
    TMyLinkLine *ba = doc.addConnectorLine("BA", b, 1, a, 18);
    const QPolygonF straight = ab->path();
    ASSERT_EQ(straight.size(), 2);

    // Rerouting through a's image covers both of a's lines, AB and BA, in one undo step.
    ASSERT_TRUE(doc.rerouteLines(a->image()));
    const QPolygonF routed = ab->path();
    const QPolygonF routedBack = ba->path();
    EXPECT_GT(routed.size(), 2);
    EXPECT_EQ(doc.undoStack()->count(), 1);
    // A second reroute that changes nothing returns false and records no step.
    EXPECT_FALSE(doc.rerouteLines(a)) << "nothing left to change";
    EXPECT_FALSE(doc.rerouteLines(b));
    EXPECT_EQ(doc.undoStack()->count(), 1);

    doc.undoStack()->undo();
    EXPECT_EQ(ab->path(), straight);
    EXPECT_TRUE(ba->waypoints().isEmpty());
    doc.undoStack()->redo();
    EXPECT_EQ(ab->path(), routed);
    EXPECT_EQ(ba->path(), routedBack);
}

TEST_F(DocumentTest, MovingADeviceDropsTheRoutesOfItsLinesUntilUndone)
{
    TMyGroup *a = device("MACA");
    TMyGroup *b = device("MACB", {400, 0});
    TMyGroup *c = device("MACC", {200, -20});
    TMyLinkLine *line = doc.addConnectorLine("AB", a, 9, b, 9);
    doc.rerouteLines(a);
    const QList<QPointF> route = line->waypoints();
    ASSERT_FALSE(route.isEmpty());
    QList<int> changes;
    QObject::connect(&doc, &DiagramDocument::shapeChanged, [&](TMyShape *s, int what) {
        if (s == line)
            changes << what;
    });

    // Moving c, which has no lines, keeps the route.
    doc.moveBy(c, {0, 300}, RecordUndo::Yes);
    EXPECT_EQ(line->waypoints(), route) << "only the lines of the moved device";
    doc.moveBy(b->image(), {0, 10}, RecordUndo::Yes);
    // Moving an end device drops its lines' waypoints, leaving the straight path from point 9 of a
    // (34,18) to point 9 of b at (400,10), i.e. (434,28).
    EXPECT_TRUE(line->waypoints().isEmpty());
    EXPECT_EQ(line->path(), QPolygonF({{34, 18}, {434, 28}}));
    EXPECT_EQ(changes, QList<int>{ShapeRoutingChanged});
    // The three steps are the reroute and the two moves.
    ASSERT_EQ(doc.undoStack()->count(), 3);
    doc.undoStack()->undo();
    EXPECT_EQ(b->position(), QPointF(400, 0));
    EXPECT_EQ(line->waypoints(), route);
    doc.undoStack()->redo();
    EXPECT_TRUE(line->waypoints().isEmpty());
    doc.undoStack()->undo();

    // setPosition records no step and does not snap, but it still drops the route that the undo
    // above brought back.
    doc.setPosition(a, {0.5, 0.25});
    EXPECT_EQ(a->position(), QPointF(0.5, 0.25)) << "programmatic moves never snap";
    EXPECT_TRUE(line->waypoints().isEmpty());
}

TEST_F(DocumentTest, ALineWithNoWayAroundKeepsItsPlainRouting)
{
    // Devices 5 apart on all four sides leave no way out of the first.
    const QList<QPointF> tight{{-81, 0}, {81, 0}, {0, -49}, {0, 49}};
    // A closed ring at a distance: ways out, but nowhere to go.
    const QList<QPointF> ring{{-100, -70}, {-30, -70}, {40, -70}, {110, -70},  {-100, 70},
                              {-30, 70},   {40, 70},   {110, 70}, {-100, -30}, {-100, 10},
                              {-100, 50},  {110, -30}, {110, 10}, {110, 50}};
    for (const auto &others : {tight, ring}) {
        doc.clear();
        TMyGroup *a = device("MACA");
        TMyGroup *b = device("MACB", {600, 0});
        for (QPointF p : others)
            device("MACX", p);
        TMyLinkLine *line = doc.addConnectorLine("AB", a, 9, b, 9);
        doc.setWaypoints(line, {{34, -100}, {434, -100}});
        doc.setRouting(line, LineRouting::HorizontalVertical);

        // The call returns true because it clears the given waypoints and sets the line back to
        // Free.
        EXPECT_TRUE(doc.rerouteLines(a));
        EXPECT_TRUE(line->waypoints().isEmpty());
        EXPECT_EQ(line->routing(), LineRouting::Free);
        // The straight path runs from point 9 of a (34,18) to point 9 of b at x = 600, i.e.
        // (634,18).
        EXPECT_EQ(line->path(), QPolygonF({{34, 18}, {634, 18}}));
        EXPECT_FALSE(doc.rerouteLines(a));
    }
}

TEST_F(DocumentTest, WaypointsAreTheBendsOfThePath)
{
    TMyGroup *a = device("MACA");
    TMyGroup *b = device("MACB", {200, 100});
    TMyLinkLine *line = doc.addConnectorLine("AB", a, 1, b, 18);
    int signals = 0;
    QObject::connect(&doc, &DiagramDocument::shapeChanged, [&](TMyShape *, int what) {
        EXPECT_EQ(what, ShapeRoutingChanged);
        ++signals;
    });

    doc.setWaypoints(line, {{2, 136}}, RecordUndo::Yes);
    // Setting the same waypoints again changes nothing: there is no second signal and no second
    // undo step.
    doc.setWaypoints(line, {{2, 136}}, RecordUndo::Yes);
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(doc.undoStack()->count(), 1);
    EXPECT_EQ(line->path(), QPolygonF({{2, 2}, {2, 136}, {270, 136}}));
    // The path spans (2,2) to (270,136), so the bounds are 268 × 134.
    EXPECT_EQ(line->bounds(), QRectF(2, 2, 268, 134));
    doc.undoStack()->undo();
    EXPECT_EQ(line->path(), QPolygonF({{2, 2}, {270, 136}}));
    doc.setRouting(line, LineRouting::HorizontalVertical);
    // With no waypoints, HorizontalVertical makes an elbow at the middle x, (2 + 270) / 2 = 136.
    EXPECT_EQ(line->path(), QPolygonF({{2, 2}, {136, 2}, {136, 136}, {270, 136}}));
}

TEST_F(DocumentTest, SnappingRoundsToTheNearestGridPoint)
{
    EXPECT_TRUE(doc.snapToGrid());
    EXPECT_EQ(doc.gridSize(), 10);
    const std::pair<QPointF, QPointF> at10[] = {
        {{123, 116}, {120, 120}}, {{-4.9, 5}, {0, 10}}, {{130, 120}, {130, 120}}};
    for (auto [point, expected] : at10)
        EXPECT_EQ(doc.snapped(point), expected) << point.x() << "," << point.y();
    // A grid size of zero or below is ignored, so 10 stays.
    doc.setGridSize(0);
    doc.setGridSize(-5);
    EXPECT_EQ(doc.gridSize(), 10);
    doc.setGridSize(25);
    // With a grid of 25, 37 / 25 = 1.48 rounds to 25 and 38 / 25 = 1.52 rounds to 50.
    EXPECT_EQ(doc.snapped({37, 38}), QPointF(25, 50));
    doc.setSnapToGrid(false);
    EXPECT_EQ(doc.snapped({37, 38}), QPointF(37, 38));
}
