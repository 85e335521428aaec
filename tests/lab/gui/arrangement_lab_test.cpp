// A saved arrangement in the namespace lab: the operator searches the demo
// plant, drags two switches elsewhere and saves the arrangement; after a
// restart of the console the next search puts them back where they were
// left. RW_SHOT_DIR=folder saves a picture of the window after the restart.

#include "app/UMain.h"
#include "console/core_session.h"
#include "sim/plant.h"
#include "support/fake_messages.h"
#include "support/netlab.h"
#include "support/temp_home.h"
#include "topology/diagram/diagram_document.h"
#include "topology/diagram/gui/diagram_view.h"

#include "gui/window_parts.h"
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace rw;
using namespace rw::sim;

namespace {

// The simulator and LoadPlantFile read the same file, so the test knows the keys of the devices
// the search will find.
const QString kDemoPlant = QStringLiteral(RW_TEST_SOURCE_DIR "/resources/plants/demo.json");

// Bundles one console run: a session on the given home and bind address, its main window, and the
// fakes it reports to.
struct Console
{
    // The window is sized and shown so that the diagram view has a real viewport for mapping mouse
    // positions.
    Console(const rwtest::TempHome &home, const QString &bindAddress)
        : session({home.home(), bindAddress}, messages, clock)
    {
        MainWindowOptions options;
        options.openEndpoint = true;
        main = std::make_unique<TFrmMain>(session, options);
        main->resize(1400, 900);
        main->show();
    }

    // Clicking the tool button named "ToolButton7" starts a device search.
    void search() { QTest::mouseClick(rwtest::part<QToolButton>(*main, "ToolButton7"), Qt::LeftButton); }

    // The operator drags a device by the middle of its picture.
    void drag(const QString &key, QPointF by)
    {
        DiagramView *view = main->diagramView();
        const QPointF from = session.diagram.findShape(key)->bounds().center();
        // Scrolls so that the start, the end and a 100-unit margin around them are on screen; a
        // point outside the viewport would map to a position the view never receives.
        view->ensureVisible(QRectF(from, from + by).normalized().adjusted(-100, -100, 100, 100));
        auto send = [&](QEvent::Type type, QPointF scenePos, Qt::MouseButton button,
                        Qt::MouseButtons buttons) {
            // Events are built in viewport coordinates and sent straight to the viewport.
            const QPointF local = view->mapFromScene(scenePos);
            QMouseEvent e(type, local, view->viewport()->mapToGlobal(local), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // Four moves of a quarter step each; for by = (180, 240) they land at from + (45, 60),
        // (90, 120), (135, 180) and (180, 240), with the left button held.
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, from + by * step / 4, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + by, Qt::LeftButton, Qt::NoButton);
    }

    // messages and clock are declared before session, so they exist when the session is
    // constructed with references to them.
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session;
    // Declared last, so the window is destroyed before the session it was built on.
    std::unique_ptr<TFrmMain> main;
};

TEST(ArrangementLab, TwoDraggedSwitchesAreWhereTheyWereLeftAfterARestart)
{
    rwtest::NetLab lab;
    RW_NETLAB_UP(lab);
    QProcess *sim = lab.startInPlant(rwtest::NetLab::simProgram(), {QStringLiteral("--plant"), kDemoPlant});
    QString log;
    ASSERT_TRUE(rwtest::NetLab::waitForSimReady(sim, 10000, &log)) << log.toStdString();
    auto inPc = lab.enterPc();
    ASSERT_TRUE(inPc->ok() && lab.inPcNamespace()) << inPc->error().toStdString();

    const Plant plant = LoadPlantFile(kDemoPlant);
    const QString first = plant.devices.at(0).key();
    // Devices 0 and 3 are dragged; device 1 stays put and shows that the others keep their places
    // too.
    const QString second = plant.devices.at(3).key();
    rwtest::TempHome home;
    QPointF firstPlace, secondPlace, othersPlace;
    const QString other = plant.devices.at(1).key();
    {
        Console c(home, lab.pcAddress());
        c.search();
        ASSERT_EQ(c.session.registry.DeviceCount(), int(plant.devices.size()));
        const QPointF laidOut = c.session.diagram.findShape(first)->position();
        c.drag(first, QPointF(180, 240));
        c.drag(second, QPointF(-60, 300));
        firstPlace = c.session.diagram.findShape(first)->position();
        secondPlace = c.session.diagram.findShape(second)->position();
        othersPlace = c.session.diagram.findShape(other)->position();
        // Without this check, an unmoved switch would make the later comparisons pass trivially.
        ASSERT_NE(firstPlace, laidOut) << "the drag did not move the switch";

        // Clearing first leaves only the messages of the save itself: the confirmation question
        // and the success notice.
        c.messages.shown.clear();
        QTest::mouseClick(rwtest::part<QToolButton>(*c.main, "ToolButton1"), Qt::LeftButton);
        ASSERT_EQ(c.messages.texts(), (QStringList{"确实要保存此设备图形排列？", "操作成功！"}));
    }

    // The console restarts and searches again.
    Console c(home, lab.pcAddress());
    // A fresh session knows no devices until it searches.
    EXPECT_EQ(c.session.registry.DeviceCount(), 0);
    c.search();
    ASSERT_EQ(c.session.registry.DeviceCount(), int(plant.devices.size()));
    EXPECT_EQ(c.session.diagram.findShape(first)->position(), firstPlace);
    EXPECT_EQ(c.session.diagram.findShape(second)->position(), secondPlace);
    EXPECT_EQ(c.session.diagram.findShape(other)->position(), othersPlace);
    // The restart and the search must show no message at all.
    EXPECT_TRUE(c.messages.shown.empty()) << c.messages.texts().join('\n').toStdString();

    // A double click on the dragged switch routes its lines around the others.
    TMyGroup *moved = c.session.diagram.findShape(first)->asGroup();
    // With no lines, the routing checks below would pass without checking anything.
    ASSERT_FALSE(moved->lines().empty());
    DiagramView *view = c.main->diagramView();
    view->ensureVisible(moved->bounds());
    const QPoint at = view->mapFromScene(moved->bounds().center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    for (const TMyLinkLine *line : moved->lines()) {
        const QPolygonF path = line->path();
        // Each pair of consecutive path points is one segment, and each segment must be horizontal
        // or vertical.
        for (int i = 0; i + 1 < path.size(); ++i) {
            const QLineF segment(path[i], path[i + 1]);
            EXPECT_TRUE(segment.dx() == 0 || segment.dy() == 0) << "a routed line runs across and down";
            for (const SimDevice &d : plant.devices) {
                const TMyShape *shape = c.session.diagram.findShape(d.key());
                // The shapes at the line's own two ends are skipped, because the line has to touch
                // them.
                if (shape == line->fromShape() || shape == line->toShape())
                    continue;
                // The segment's rectangle is widened by 0.5 on every side, so that a horizontal or
                // vertical segment has area and can register an overlap with another device's
                // bounds.
                EXPECT_FALSE(QRectF(segment.p1(), segment.p2())
                                 .normalized()
                                 .adjusted(-0.5, -0.5, 0.5, 0.5)
                                 .intersects(shape->bounds()))
                    << line->name().toStdString() << " crosses " << d.key().toStdString();
            }
        }
    }

    // The picture is saved only when RW_SHOT_DIR names a folder.
    if (const QString dir = qEnvironmentVariable("RW_SHOT_DIR"); !dir.isEmpty())
        c.main->grab().save(QDir(dir).filePath(QStringLiteral("arrangement_after_restart.png")));
}

} // namespace
