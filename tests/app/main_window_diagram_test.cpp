/*
 * Checks how the main window hosts the topology diagram. It covers where the view sits and the
 * state the diagram is reset to at start-up. It checks that devices added to the registry reach
 * the tree, and reach the diagram once a build runs. It also checks that wheel events over the
 * view change neither scroll nor zoom. The fixture exposes the session's tree, diagram and
 * registry by reference, and add fills a DeviceAnnouncement from a single number.
 */
#include "app/UMain.h"
#include "console/core_session.h"
#include "fake_messages.h"
#include "temp_home.h"
#include "topology/diagram/gui/diagram_view.h"

#include <QApplication>
#include <QScrollBar>
#include "support/tree_text.h"
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>
#include "gui/window_parts.h"

#include <gtest/gtest.h>

using namespace rw;

namespace {

class MainWindowDiagramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        diagram.setZoom(1.7); // start-up resets whatever was there
        main = std::make_unique<TFrmMain>(session);
        view = main->diagramView();
        main->resize(1200, 800);
        main->show();
    }

    void add(int i, const QString &name)
    {
        DeviceAnnouncement r;
        // The number becomes two upper-case hex digits at the end of the key: 1 gives
        // MAC001122334401, the key the diagram test looks up.
        r.key = QStringLiteral("MAC0011223344%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
        r.name = name;
        r.ip = QStringLiteral("192.168.1.%1").arg(i);
        // Packs 192.168.1.i into one number with the first octet most significant; for i = 1 this
        // gives 0xC0A80101.
        r.addressNumber = (192u << 24) | (168u << 16) | (1u << 8) | quint32(i);
        r.dType = QStringLiteral("11");
        r.ringNum = QStringLiteral("0");
        r.tab = QStringLiteral("13");
        ASSERT_NE(registry.AddDevice(r), nullptr);
    }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session{{home.home(), QString()}, messages, clock};
    // These references depend on session being declared above them, because members are
    // initialised in declaration order.
    DeviceTreeModel &tree = session.tree;
    DiagramDocument &diagram = session.diagram;
    DeviceRegistry &registry = session.registry;
    DiagramView *view = nullptr;
    std::unique_ptr<TFrmMain> main;
};

} // namespace

TEST_F(MainWindowDiagramTest, DiagramSitsInTheScrollBoxResetToItsStartState)
{
    EXPECT_EQ(view->objectName(), QStringLiteral("MyCAD1"));
    EXPECT_TRUE(rwtest::part<QFrame>(*main, "ScrollBox1")->isAncestorOf(view));
    EXPECT_DOUBLE_EQ(diagram.zoom(), 1.0);
    EXPECT_EQ(diagram.size(), QSizeF(2000, 2000));
    EXPECT_EQ(diagram.diagramPosition(), QPointF(0, 0));
}

TEST_F(MainWindowDiagramTest, DevicesShowInTheTreeAndOnTheDiagram)
{
    add(1, QStringLiteral("主环-1"));
    // A device with an empty name appears in the tree under a default label ending in its number,
    // 2 here.
    add(2, QString());
    EXPECT_EQ(rwtest::treeText(tree, {0}), QStringLiteral("设备数量：2"));
    ASSERT_EQ(rwtest::treeRows(tree, {0}), 2);
    EXPECT_EQ(rwtest::treeText(tree, {0, 1}), QStringLiteral("交换机2"));
    EXPECT_EQ(rwtest::treeText(tree, {0, 0, 0}), QStringLiteral("IP:192.168.1.1"));
    // The MAC text is the key's twelve hex digits, split into pairs and joined by dashes.
    EXPECT_EQ(rwtest::treeText(tree, {0, 0, 1}), QStringLiteral("MAC:00-11-22-33-44-01"));
    session.builder.BuildDiagram(); // the diagram is drawn from the records when a search ends
    EXPECT_NE(view->itemFor(session.diagram.findShape("MAC001122334401")), nullptr);

    // A picture of the window, for looking at by hand when RW_SHOT_DIR is set.
    const QString dir = qEnvironmentVariable("RW_SHOT_DIR");
    if (!dir.isEmpty()) {
        rwtest::part<QTreeView>(*main, "TreeView1")->expandAll();
        QTest::qWait(50);
        main->grab().save(dir + "/main_window_devices.png");
    }
}

TEST_F(MainWindowDiagramTest, WheelOverTheDiagramNeitherScrollsNorZooms)
{
    for (int i = 1; i <= 3; ++i)
        add(i, QString());
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(100);
    const int before = bar->value();
    // An angle delta of -240 is a downward turn of two 120-unit notches, sent straight to the
    // viewport.
    QWheelEvent wheel(QPointF(50, 50), view->viewport()->mapToGlobal(QPoint(50, 50)), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_EQ(bar->value(), before);
    EXPECT_DOUBLE_EQ(diagram.zoom(), 1.0);
}
