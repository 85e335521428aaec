#include "topology/diagram/diagram_document.h"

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
    for (int n = 1; n <= 18; ++n)
        s->points.emplace_back(4 * n - 2, n * 2);
    return s;
}

class DocumentTest : public ::testing::Test
{
protected:
    TMyGroup *device(const QString &name, QPointF pos = {0, 0})
    {
        TMyGroup *g = doc.addDeviceGroup(shape, pos);
        g->setName(name);
        return g;
    }

    // The reference the name index must agree with.
    TMyShape *linearFind(const QString &name) const
    {
        for (int i = 0; i < doc.shapeCount(); ++i) {
            if (doc.shapeAt(i)->name() == name)
                return doc.shapeAt(i);
        }
        return nullptr;
    }

    std::shared_ptr<const LibraryShape> shape = testShape();
    DiagramDocument doc;
};

} // namespace

TEST(UserData, AddSetGetRemoveSemantics)
{
    TUserData d;
    EXPECT_TRUE(d.add("IP", "10.0.0.1"));
    EXPECT_FALSE(d.add("IP", "10.0.0.2")) << "add never overwrites";
    EXPECT_EQ(d.get("IP"), "10.0.0.1");
    EXPECT_FALSE(d.set("Lost", "1")) << "set never creates";
    EXPECT_FALSE(d.contains("Lost"));
    EXPECT_EQ(d.get("Lost"), "");
    EXPECT_TRUE(d.set("IP", "10.0.0.3"));
    EXPECT_EQ(d.get("IP"), "10.0.0.3");
    EXPECT_EQ(d.get("ip"), "") << "keys are case-sensitive";
    EXPECT_TRUE(d.add("ip", "x"));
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
    ASSERT_EQ(doc.shapeCount(), 4);
    EXPECT_EQ(doc.shapeAt(0), a);
    EXPECT_EQ(doc.shapeAt(1), a->image());
    EXPECT_EQ(doc.shapeAt(2), b);
    EXPECT_EQ(doc.shapeAt(3), b->image());
    EXPECT_EQ(b->image()->group(), b);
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
    EXPECT_EQ(second->index(), 0);
    EXPECT_EQ(second->image()->index(), 1);
    doc.clear();
    EXPECT_EQ(doc.findShape("MAC9"), nullptr);
}

TEST_F(DocumentTest, FindAgreesWithLinearSearchThroughRandomEdits)
{
    std::mt19937 rng(7);
    const QStringList names{"MACA", "MACB", "MACC", "MACD", ""};
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int step = 0; step < 600; ++step) {
        const int op = pick(4);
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
        for (const QString &name : names)
            ASSERT_EQ(doc.findShape(name), linearFind(name))
                << "step " << step << " name " << name.toStdString();
        for (int i = 0; i < doc.shapeCount(); ++i) {
            ASSERT_EQ(doc.shapeAt(i)->index(), i);
            if (doc.shapeAt(i)->isGroup()) {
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
    EXPECT_GT(line->z(), b->z()) << "a new shape starts on top";
    doc.sendToBack(line);
    doc.bringToFront(a->image());
    EXPECT_LT(line->z(), a->z());
    EXPECT_LT(line->z(), b->z());
    EXPECT_GT(a->z(), b->z());
    EXPECT_EQ(a->image()->z(), a->z()) << "the picture goes with its group";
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
    doc.moveBy(QList<TMyShape *>{a, b->image()}, {5, -3}, RecordUndo::Yes);
    EXPECT_EQ(a->position(), QPointF(15, 17));
    EXPECT_EQ(b->position(), QPointF(205, 17));
    ASSERT_EQ(doc.undoStack()->count(), 2);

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
    doc.undoStack()->undo();
    EXPECT_EQ(b->position(), QPointF(100, 20));
    doc.moveBy(b, {1, 1}, RecordUndo::Yes);
    doc.clear();
    EXPECT_EQ(doc.undoStack()->count(), 0);
}

TEST_F(DocumentTest, LinesJoinConnectionPointsAndFollowTheirGroups)
{
    TMyGroup *a = device("MACA", {0, 0});
    TMyGroup *b = device("MACB", {100, 50});
    EXPECT_EQ(doc.addConnectorLine("bad", a, 0, b, 18), nullptr);
    EXPECT_EQ(doc.addConnectorLine("bad", a, 1, b, 19), nullptr);
    EXPECT_EQ(doc.shapeCount(), 4);

    TMyLinkLine *line = doc.addConnectorLine("L", a->image(), 1, b, 18);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->fromShape(), a) << "an image stands for its group";
    EXPECT_EQ(line->fromPosition(), QPointF(2, 2));
    EXPECT_EQ(line->toPosition(), QPointF(100 + 70, 50 + 36));
    EXPECT_EQ(doc.connectionPoint(b, 18), line->toPosition());
    EXPECT_FALSE(doc.connectionPoint(line, 1).has_value());

    doc.setPosition(b, {0, 100});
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
    EXPECT_EQ(removed, QStringList({"AB", "BC", "MACB", "img"}));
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
    EXPECT_EQ(a->lines().size(), 2u) << "a loop is listed once";
    doc.setRouting(self, LineRouting::Free);
    doc.setRouting(ab, LineRouting::HorizontalVertical);

    EXPECT_TRUE(doc.rerouteLines(a->image()));
    EXPECT_EQ(self->routing(), LineRouting::HorizontalVertical);
    EXPECT_EQ(ab->routing(), LineRouting::Free);
    ASSERT_EQ(doc.undoStack()->count(), 1);
    doc.undoStack()->undo();
    EXPECT_EQ(self->routing(), LineRouting::Free);
    EXPECT_EQ(ab->routing(), LineRouting::HorizontalVertical);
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
    EXPECT_EQ(removedSignals, 0);
    EXPECT_EQ(clearedSignals, 1);
    EXPECT_EQ(shapesSeenAtClear, 0);
    EXPECT_EQ(doc.hitTest({1, 1}), nullptr);
}

TEST_F(DocumentTest, ZoomStaysWithinItsLimitsAndSizeDefaultsTo2000)
{
    EXPECT_EQ(doc.size(), QSizeF(2000, 2000));
    const std::pair<double, double> cases[] = {{0.5, 0.5}, {0.1, 0.5}, {1.7, 1.7}, {3.0, 2.0}, {2.0, 2.0}};
    for (auto [set, expected] : cases) {
        doc.setZoom(set);
        EXPECT_DOUBLE_EQ(doc.zoom(), expected) << set;
    }
    doc.setZoom(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(doc.zoom(), 2.0);
}
