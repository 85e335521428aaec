/*
 * Drives the main window together with its diagram controller on plants made by PlantBuilder. The
 * tests cover the build after a search with its progress steps and captions, the arranged
 * positions, hover text in the status bar, and right-click selection from the diagram and the
 * tree. They also cover zoom limits, hiding panels, closing extra tabs, and the test menu's dump,
 * show, clear, export and load. SetUp creates and shows the window at a fixed size and waits
 * briefly so layouts and view sizes are real. buildPlant must run before any check that looks up
 * device shapes.
 */
#include "app/UMain.h"
#include "app/window_lock.h"
#include "common/errors.h"
#include "console/core_session.h"
#include "devices/test_device_file.h"
#include "fake_messages.h"
#include "plant_builder.h"
#include "temp_home.h"
#include "topology/diagram/gui/diagram_view.h"
#include "topology/gui/diagram_controller.h"

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include "support/tree_text.h"
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include "gui/window_parts.h"

#include <gtest/gtest.h>

using namespace rw;
using rwtest::PlantBuilder;

namespace {

class MainWindowTopology : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window is built without options; the endpoint and language cases are covered
        // elsewhere.
        main = std::make_unique<TFrmMain>(session);
        view = main->diagramView();
        dc = &main->diagramController();
        main->resize(1200, 800);
        main->show();
        // Lets the show and layout events run, so view sizes and tab rects are valid in the tests.
        QTest::qWait(20);
    }
    // Some tests leave the popup open; hiding it keeps it from outliving the window's test.
    void TearDown() override { rwtest::part<QMenu>(*main, "PopupMenu1")->hide(); }
    // Two coupled rings, a line and two stray devices, arranged.
    void buildPlant()
    {
        // The second argument reappears as the ring's Rid: a ring built with 10 dumps "Rid: 10".
        const QList<int> a = plant.ring(4, 10);
        const QList<int> b = plant.ring(5, 20);
        plant.couple(a[1], b[1], 100);
        plant.couple(a[2], b[2], 100);
        plant.ring(3, 30);
        plant.line(3, 40);
        plant.devices(2);
        plant.addTo(registry);
        // A silent progress object is used because only the diagram result matters here.
        ASSERT_TRUE(dc->BuildDiagramAfterSearch(BuildProgress::silent()));
    }
    // The shape is dereferenced directly, so n must name a device that has been drawn.
    TMyGroup *device(int n) const { return diagram.findShape(PlantBuilder::key(n))->asGroup(); }
    QPointF centre(int n) const { return device(n)->bounds().center(); }
    QToolButton *button(const char *name) const
    {
        return main->findChild<QToolButton *>(QString::fromLatin1(name));
    }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session{{home.home(), QString()}, messages, clock};
    Console &console = session.console;
    DeviceTreeModel &tree = session.tree;
    DiagramDocument &diagram = session.diagram;
    DeviceRegistry &registry = session.registry;
    DiagramView *view = nullptr;
    std::unique_ptr<TFrmMain> main;
    DiagramController *dc = nullptr;
    PlantBuilder plant;
};

} // namespace

TEST_F(MainWindowTopology, TheBuildAfterASearchDrawsArrangesSortsAndEnablesTheWindow)
{
    struct Recording : BuildProgress
    {
        // Records every caption and progress value the build reports, in order.
        QStringList captions;
        QList<int> progress;
        void caption(const QString &c) override { captions << c; }
        void raiseTo(int p) override { progress << p; }
    } steps;
    const QList<int> a = plant.ring(4, 10);
    const QList<int> b = plant.ring(5, 20);
    plant.couple(a[1], b[1], 100);
    plant.couple(a[2], b[2], 100);
    plant.ring(3, 30);
    plant.line(3, 40);
    plant.devices(2);
    plant.addTo(registry);
    // A pending search lets the test confirm that the build returns the console to Idle.
    console.operation->start(PendingOp::Search);
    QObject wait; // the search's wait holds the window while the build runs
    // This hold mirrors the wait dialog. The build must not release it, which the next checks
    // confirm.
    main->windowLock().hold(&wait);
    ASSERT_TRUE(dc->BuildDiagramAfterSearch(steps));
    const QStringList &captions = steps.captions;
    const QList<int> &progress = steps.progress;

    EXPECT_EQ(console.pending(), PendingOp::Idle);
    EXPECT_FALSE(main->isEnabled()); // the build frees nothing itself (a refresh under an open dialog)
    main->windowLock().release(&wait);
    EXPECT_TRUE(main->isEnabled());
    // Progress is raised in four steps and ends at 100; captions go from arranging to processing.
    EXPECT_EQ(progress, QList<int>({70, 80, 95, 100}));
    EXPECT_EQ(captions.first(), "正在排列图形，请稍后...，请稍后．．．");
    EXPECT_EQ(captions.last(), "程序正在处理，请稍后．．．");
    EXPECT_TRUE(rwtest::part<QTreeView>(*main, "TreeView1")->isExpanded(tree.rootIndex()));
    // Ring b (5) on the left from its coupling member, ring a to its right.
    EXPECT_EQ(device(5)->position(), QPointF(235, 100));
    EXPECT_EQ(device(1)->position(), QPointF(505, 100));
    // Three rings were built (4, 5 and 3 devices); the line and the stray devices add none.
    EXPECT_EQ(session.builder.arranger().state().rings.Count(), 3);

    // Screenshots are taken only when RW_SHOT_DIR is set, so normal runs write nothing.
    const QString shots = qEnvironmentVariable("RW_SHOT_DIR");
    if (!shots.isEmpty()) {
        rwtest::part<QTreeView>(*main, "TreeView1")->expandAll();
        QTest::qWait(50);
        main->grab().save(shots + "/main_window_topology.png");
    }
}

TEST_F(MainWindowTopology, AFailingStepIsShownAndTheWindowComesBack)
{
    plant.ring(3, 10);
    plant.addTo(registry);
    // Throwing from the arrangement step makes the build return false. The Error's text is then
    // shown after a fixed prefix.
    session.builder.applyArrangement = []() -> bool { throw Error("arrangement file broken"); };
    {
        QObject wait;
        main->windowLock().hold(&wait);
        EXPECT_FALSE(dc->BuildDiagramAfterSearch(BuildProgress::silent()));
        EXPECT_FALSE(main->isEnabled());
    } // the wait goes, and with it its hold
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(messages.texts(), QStringList({"操作出错，原因：arrangement file broken"}));
}

TEST_F(MainWindowTopology, HoverShowsTheDeviceInTheStatusBar)
{
    buildPlant();
    // Hovering a device writes its IP to panel 1 and its MAC to panel 3; leaving clears both.
    dc->MyCAD1MouseEnterShape(PlantBuilder::key(0));
    EXPECT_EQ(main->statusPanelText(1), "10.1.0.2");
    EXPECT_EQ(main->statusPanelText(3), "02-00-00-00-00-00");
    dc->MyCAD1MouseLeaveShape(PlantBuilder::key(0));
    EXPECT_EQ(main->statusPanelText(1), "");
    EXPECT_EQ(main->statusPanelText(3), "");
    // A line is no device: neither panel changes.
    const TMyShape *line = diagram.shapeAt(diagram.shapeCount() - 1);
    ASSERT_TRUE(line->isLinkLine());
    dc->MyCAD1MouseEnterShape(line->name());
    EXPECT_EQ(main->statusPanelText(1), "");
    EXPECT_EQ(main->statusPanelText(3), "");
}

TEST_F(MainWindowTopology, RightClickOnADeviceSelectsItAndOpensTheMenuEmptySpaceKeepsIt)
{
    buildPlant();
    // Right-clicking a device brings it to front, which adds exactly one undo command.
    const int undoBefore = diagram.undoStack()->count();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->mapFromScene(centre(3)));
    EXPECT_EQ(console.selectedDevice, PlantBuilder::key(3));
    EXPECT_TRUE(rwtest::part<QMenu>(*main, "PopupMenu1")->isVisible());
    EXPECT_EQ(diagram.undoStack()->count(), undoBefore + 1); // bring to front
    // The tree follows the diagram.
    EXPECT_EQ(rwtest::part<QTreeView>(*main, "TreeView1")->currentIndex().data().toString(), "SW-4");
    rwtest::part<QMenu>(*main, "PopupMenu1")->hide();

    // This point is outside every device. A right click there keeps the selected device and opens
    // no menu.
    dc->MyCAD1MouseDown(QPointF(1500, 1500), Qt::RightButton, {}, Qt::RightButton);
    EXPECT_EQ(console.selectedDevice, PlantBuilder::key(3));
    EXPECT_FALSE(rwtest::part<QMenu>(*main, "PopupMenu1")->isVisible());

    // A left click selects the tree node but leaves the selected device.
    dc->MyCAD1MouseDown(centre(0), Qt::LeftButton, {}, Qt::LeftButton);
    EXPECT_EQ(console.selectedDevice, PlantBuilder::key(3));
    EXPECT_EQ(rwtest::part<QTreeView>(*main, "TreeView1")->currentIndex().data().toString(), "SW-1");
    EXPECT_FALSE(rwtest::part<QMenu>(*main, "PopupMenu1")->isVisible());
}

TEST_F(MainWindowTopology, CtrlAltMiddleShowsTheOldCoordinateDiagnostic)
{
    buildPlant();
    // Ctrl+Alt with the middle button shows a coordinate message and opens no menu.
    dc->MyCAD1MouseDown(centre(0), Qt::MiddleButton, Qt::ControlModifier | Qt::AltModifier,
                          Qt::MiddleButton);
    EXPECT_EQ(messages.texts(), QStringList({"Z: 1 ,X: , Y: "}));
    EXPECT_FALSE(rwtest::part<QMenu>(*main, "PopupMenu1")->isVisible());
}

TEST_F(MainWindowTopology, RightClickInTheTreeOpensTheMenuForTheDeviceOfTheNode)
{
    buildPlant();
    rwtest::part<QTreeView>(*main, "TreeView1")->expandAll();
    QTest::qWait(20);
    const QModelIndex root = tree.index(0, 0);
    // The third device node matches the registry's third key, so tree order follows deviceKeys().
    const QModelIndex node = tree.index(2, 0, root);
    const QString key = registry.deviceKeys().at(2);
    auto click = [&](const QModelIndex &index) {
        const QRect r = rwtest::part<QTreeView>(*main, "TreeView1")->visualRect(index);
        QTest::mouseClick(rwtest::part<QTreeView>(*main, "TreeView1")->viewport(), Qt::RightButton, {}, r.center());
    };
    // A click on a child line of a device node resolves to that node's device.
    click(tree.index(0, 0, node)); // the "IP:" line
    EXPECT_EQ(console.selectedDevice, key);
    EXPECT_TRUE(rwtest::part<QMenu>(*main, "PopupMenu1")->isVisible());
    rwtest::part<QMenu>(*main, "PopupMenu1")->hide();

    console.selectedDevice.clear();
    // The root is not a device: nothing is selected and no menu opens.
    click(root);
    EXPECT_TRUE(console.selectedDevice.isEmpty());
    EXPECT_FALSE(rwtest::part<QMenu>(*main, "PopupMenu1")->isVisible());

    // Below the last node: the selection goes, nothing opens.
    rwtest::part<QTreeView>(*main, "TreeView1")->collapseAll();
    QTest::qWait(20);
    QTest::mouseClick(rwtest::part<QTreeView>(*main, "TreeView1")->viewport(), Qt::RightButton, {},
                      QPoint(5, rwtest::part<QTreeView>(*main, "TreeView1")->viewport()->height() - 3));
    EXPECT_FALSE(rwtest::part<QTreeView>(*main, "TreeView1")->currentIndex().isValid());
    EXPECT_FALSE(rwtest::part<QMenu>(*main, "PopupMenu1")->isVisible());
}

TEST_F(MainWindowTopology, ZoomStepsAndLimits)
{
    // Zoom-in goes up in steps of 0.1 up to 1.0, then jumps straight to the 2.0 cap. Zoom-out from
    // 2.0 drops to 1.0, then goes down by 0.1 to the 0.5 floor. Extra clicks at either limit
    // change nothing.
    diagram.setZoom(0.5);
    QList<double> in;
    for (int i = 0; i < 8; ++i) {
        // Zoom-in calls the slot directly and zoom-out clicks the button, so both paths are
        // covered.
        dc->ToolButton6Click();
        in << diagram.zoom();
    }
    EXPECT_EQ(in, QList<double>({0.6, 0.7, 0.8, 0.9, 1.0, 2.0, 2.0, 2.0}));
    QList<double> out;
    for (int i = 0; i < 8; ++i) {
        button("ToolButton10")->click();
        out << diagram.zoom();
    }
    EXPECT_EQ(out, QList<double>({1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.5, 0.5}));
}

TEST_F(MainWindowTopology, HidingThePanelsTwiceRestoresThemAndTheDiagramOnlyGrows)
{
    // Each click flips the panel's visibility and the button's caption.
    QToolButton *b = button("btnShowHide");
    const QSizeF before = diagram.size();
    b->click();
    EXPECT_FALSE(rwtest::part<QWidget>(*main, "PTree")->isVisible());
    EXPECT_EQ(b->text(), "显示左列表");
    // The diagram may grow to fill the freed space but never shrinks.
    EXPECT_GE(diagram.width(), before.width());
    b->click();
    EXPECT_TRUE(rwtest::part<QWidget>(*main, "PTree")->isVisible());
    EXPECT_EQ(b->text(), "隐藏左列表");

    QToolButton *w = button("btnHideWarn");
    w->click();
    EXPECT_FALSE(rwtest::part<QTabWidget>(*main, "PageControl1")->isVisible());
    EXPECT_EQ(w->toolTip(), "显示告警列表");
    w->click();
    EXPECT_TRUE(rwtest::part<QTabWidget>(*main, "PageControl1")->isVisible());

    // A small drawing grows to the visible area plus 80.
    diagram.setSize(QSizeF(100, 100));
    b->click();
    EXPECT_EQ(diagram.width(), view->width() + 80);
    EXPECT_EQ(diagram.height(), view->height() + 80);
    const QSizeF grown = diagram.size();
    b->click();
    EXPECT_EQ(diagram.size(), grown);
}

TEST_F(MainWindowTopology, ADoubleClickOnAnExtraTabClosesItButNotTheDiagram)
{
    auto *page = new QWidget;
    auto *browser = new QObject;
    QPointer<QObject> watch(browser);
    // The page's Tag property holds the object to delete along with the tab; the QPointer becomes
    // null once it is gone.
    page->setProperty("Tag", QVariant::fromValue<QObject *>(browser));
    rwtest::part<QTabWidget>(*main, "PageControl2")->addTab(page, "192.168.1.20");
    QTabBar *bar = rwtest::part<QTabWidget>(*main, "PageControl2")->tabBar();
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(rwtest::part<QTabWidget>(*main, "PageControl2")->count(), 1);
    EXPECT_TRUE(watch.isNull());
    // Tab 0 is the diagram, and a double-click leaves it open.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(rwtest::part<QTabWidget>(*main, "PageControl2")->count(), 1);
}

TEST_F(MainWindowTopology, TheTestMenuDumpsShowsClearsLoadsAndExports)
{
    // Setting the flag directly skips the password prompt.
    console.testMode = true;
    // A 3-ring plus one device gives the four devices that the export later writes.
    const QList<int> r = plant.ring(3, 10);
    plant.device();
    plant.addTo(registry);
    // Shapes and links are drawn without a full build, so the dump reflects these steps alone.
    session.shapes.DrawDevices();
    session.builder.links().BuildLinkLines();
    dc->GetItem1Click();
    const QStringList memo = rwtest::part<QPlainTextEdit>(*main, "Memo2")->toPlainText().split('\n');
    EXPECT_EQ(memo.first(), "RingTP: 0Ring: " + PlantBuilder::key(r[2]) + ",Rid: 10 , RingCount: 3");
    EXPECT_EQ(memo.last(), "MAC: " + PlantBuilder::key(3));
    // GetItem fills Memo2 with exactly the arranger's DumpText.
    EXPECT_EQ(rwtest::part<QPlainTextEdit>(*main, "Memo2")->toPlainText(), session.builder.arranger().DumpText());

    dc->showMem21Click();
    EXPECT_EQ(messages.texts().last(), rwtest::part<QPlainTextEdit>(*main, "Memo2")->toPlainText());
    dc->ClearMemo21Click();
    EXPECT_TRUE(rwtest::part<QPlainTextEdit>(*main, "Memo2")->toPlainText().isEmpty());

    dc->ShowDevice1Click();
    const QStringList shown = rwtest::part<QPlainTextEdit>(*main, "Memo2")->toPlainText().split('\n');
    EXPECT_EQ(shown.first(), "MAC: " + PlantBuilder::key(0) + " IP: 10.1.0.2 RingNum: 1");
    EXPECT_EQ(shown.at(1),
              "  Rid1: 10 RTp1: 0 A: 1/2 " + PlantBuilder::key(1) + " B: 2/1 " + PlantBuilder::key(2));

    QTemporaryDir dir;
    const QString file = dir.filePath("devices.txt");
    // The file chooser is replaced so no dialog opens; export and load use the same temporary
    // file.
    dc->chooseTestDeviceFileToSave = [&] { return file; };
    dc->N_TestExportDevicesClick();
    const TestDeviceFile::Loaded loaded = TestDeviceFile::read(file);
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.devices.size(), 4u);

    // Loading clears everything and shows the wait dialog, which builds.
    int waits = 0;
    // The wait dialog is replaced: it fills the registry through the given callback, then builds,
    // and counts each use.
    dc->searchWith = [&](const std::function<void()> &fill) {
        ++waits;
        fill();
        dc->BuildDiagramAfterSearch(BuildProgress::silent());
    };
    dc->chooseTestDeviceFileToOpen = [&] { return file; };
    dc->N_TestLoadDevicesClick();
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(registry.DeviceCount(), 4);
    // After reloading and building, the ring's third device lands at (235, 100).
    EXPECT_EQ(device(r[2])->position(), QPointF(235, 100));
    EXPECT_EQ(registry.attribute(PlantBuilder::key(r[0]), "A_Device"), PlantBuilder::key(r[1]));
}
