/*
 * Drives the arrangement tool buttons of the main window against a real CoreSession on a temporary
 * home, using recording message and clock objects instead of dialogs and real time. SetUp builds
 * and shows the window. buildPlant adds a ring and a line of named devices to the registry and
 * draws the diagram, which saving, exporting and importing need. File choosers are replaced by
 * lambdas on the ArrangementController. FakeMessages records every message shown and answers
 * confirmations from confirmAnswers, and shown() reads those messages back and clears them.
 */
#include "app/UMain.h"
#include "console/core_session.h"
#include "fake_messages.h"
#include "plant_builder.h"
#include "protocol/codec.h"
#include "temp_home.h"
#include "topology/gui/arrangement_controller.h"
#include "topology/gui/diagram_controller.h"

#include "gui/window_parts.h"
#include <QFile>
#include <QImage>
#include "support/tree_text.h"
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace rw;
using rwtest::PlantBuilder;

namespace {

class MainWindowArrangement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main = std::make_unique<TFrmMain>(session);
        ac = &main->arrangements();
        main->resize(1000, 700);
        main->show();
        QTest::qWait(10);
    }
    void buildPlant()
    {
        // This gives six devices, four in the ring and two on the line, matching the count the
        // import test expects.
        plant.ring(4, 10);
        plant.line(2, 40);
        for (int i = 0; i < plant.count(); ++i)
            plant.record(i).name = QStringLiteral("站%1").arg(i);
        plant.addTo(session.registry);
        // A failing ASSERT here only leaves buildPlant; the calling test carries on.
        ASSERT_TRUE(main->diagramController().BuildDiagramAfterSearch(BuildProgress::silent()));
    }
    void click(const char *name) { main->findChild<QToolButton *>(QString::fromLatin1(name))->click(); }
    void exportTo(const QString &file)
    {
        // Replacing the chooser lets the export run without opening a file dialog.
        ac->chooseExportFile = [file] { return file; };
        click("ToolButton12");
    }
    TMyGroup *device(int n) const { return session.diagram.findShape(PlantBuilder::key(n))->asGroup(); }
    // Returns the recorded texts and then clears them, so each check sees only what the last
    // actions showed.
    QStringList shown()
    {
        QStringList out = messages.texts();
        messages.shown.clear();
        return out;
    }

    rwtest::TempHome home;
    rwtest::FakeMessages messages;
    rwtest::FakeClock clock;
    CoreSession session{{home.home(), QString()}, messages, clock};
    std::unique_ptr<TFrmMain> main;
    ArrangementController *ac = nullptr;
    PlantBuilder plant;
    QTemporaryDir out;
};

} // namespace

TEST_F(MainWindowArrangement, SavingAndDeletingAskFirst)
{
    click("ToolButton1");
    EXPECT_EQ(shown(), QStringList{"请先搜索设备！"});
    // Zero, because shown() has just cleared the record.
    EXPECT_EQ(messages.shown.size(), 0u);
    click("ToolButton2");
    EXPECT_EQ(shown(), QStringList{"不存在此设备成形,请重新检查!"});

    buildPlant();
    main->findChild<QTabWidget *>("PageControl2")->addTab(new QWidget, "page");
    main->findChild<QTabWidget *>("PageControl2")->setCurrentIndex(1);
    // Answers are taken in order, one per question, and false answers No.
    messages.confirmAnswers = {false};
    click("ToolButton1");
    EXPECT_EQ(shown(), QStringList{"确实要保存此设备图形排列？"});
    EXPECT_FALSE(session.arrangements.exists());
    // Even when the save is declined, the button switches PageControl2 back to its first page.
    EXPECT_EQ(main->findChild<QTabWidget *>("PageControl2")->currentIndex(), 0);

    click("ToolButton1");
    EXPECT_EQ(shown(), (QStringList{"确实要保存此设备图形排列？", "操作成功！"}));
    ASSERT_TRUE(session.arrangements.exists());

    // Overwriting asks once more; No keeps the old arrangement.
    const QPointF before = device(0)->position();
    session.diagram.setPosition(device(0), QPointF(999, 999));
    // Yes to saving, then No to overwriting. The stored arrangement keeps the positions from the
    // first save, which ApplyArrangement then restores.
    messages.confirmAnswers = {true, false};
    click("ToolButton1");
    EXPECT_EQ(shown(), (QStringList{"确实要保存此设备图形排列？", "将覆盖之前保存的图形排列，是否继续？"}));
    ASSERT_TRUE(session.arrangements.ApplyArrangement());
    EXPECT_EQ(device(0)->position(), before);

    messages.confirmAnswers = {false};
    click("ToolButton2");
    EXPECT_EQ(shown(), QStringList{"确实要删除此排列吗？"});
    EXPECT_TRUE(session.arrangements.exists());
    click("ToolButton2");
    EXPECT_EQ(shown(), (QStringList{"确实要删除此排列吗？", "操作成功！"}));
    EXPECT_FALSE(session.arrangements.exists());
}

TEST_F(MainWindowArrangement, ExportsByExtension)
{
    buildPlant();
    struct Case
    {
        const char *name;
        double zoom;
        QString message; // empty: written
    };
    // BMP and JPG are refused above zoom 1 whatever the extension's case, while PNG, SVG, DXF and
    // TWK are written at any zoom. Files with no extension, an unknown one or a trailing dot are
    // refused.
    const Case cases[] = {
        {"a.bmp", 2.0, "当图标放大之后，不能保存为BMP格式！"},
        {"b.JPG", 1.5, "当图标放大之后，不能保存为JPG格式！"},
        {"c.bmp", 1.0, {}},
        {"d.jpg", 0.5, {}},
        {"e.png", 2.0, {}},
        {"f.svg", 1.0, {}},
        {"g.dxf", 2.0, {}},
        {"h.twk", 2.0, {}},
        {"noextension", 1.0, "不支持该文件格式!"},
        {"i.doc", 1.0, "不支持该文件格式!"},
        {"dot.", 1.0, "不支持该文件格式!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        session.diagram.setZoom(c.zoom);
        const QString file = out.filePath(QString::fromLatin1(c.name));
        exportTo(file);
        EXPECT_EQ(shown(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(QFile::exists(file), c.message.isEmpty());
    }
    // Pictures are drawn at the zoom shown.
    const QImage full(out.filePath("c.bmp"));
    const QImage half(out.filePath("d.jpg"));
    ASSERT_FALSE(full.isNull());
    ASSERT_FALSE(half.isNull());
    // Pictures scale with the zoom. d.jpg at 0.5 is half the width of c.bmp at 1.0, and e.png at
    // 2.0 is twice that width, within a pixel for rounding.
    EXPECT_NEAR(half.width(), full.width() / 2, 1);
    EXPECT_NEAR(QImage(out.filePath("e.png")).width(), full.width() * 2, 1);

    // A folder that cannot be written is said, not passed over.
    exportTo(out.filePath("missing/x.twk"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith("操作出错，原因："));
}

TEST_F(MainWindowArrangement, ImportRebuildsTheTreeFromTheDrawing)
{
    buildPlant();
    const QString file = out.filePath("plant.twk");
    exportTo(file);
    ASSERT_TRUE(QFile::exists(file));
    const QPointF placed = device(2)->position();

    // The registry is cleared first, which shows that the import alone rebuilds the devices.
    session.registry.ClearDevices();
    ac->chooseDrawingToOpen = [file] { return file; };
    click("ToolButton8");
    EXPECT_EQ(shown(), QStringList());
    // Tree paths are row indexes from the root. {0} is the device-count row, {0, 2} is the third
    // device, and that device's children hold its IP and MAC.
    EXPECT_EQ(rwtest::treeText(session.tree, {0}), "设备数量：6");
    ASSERT_EQ(rwtest::treeRows(session.tree, {0}), 6);
    EXPECT_EQ(rwtest::treeText(session.tree, {0, 2}), "站2");
    EXPECT_EQ(rwtest::treeText(session.tree, {0, 2, 0}), "IP:" + plant.record(2).ip);
    EXPECT_EQ(rwtest::treeText(session.tree, {0, 2, 1}), "MAC:" + MacTextFromKey(PlantBuilder::key(2)));
    EXPECT_EQ(session.registry.deviceKeys().size(), 6);
    EXPECT_EQ(device(2)->position(), placed);

    // Only drawing files are taken; a damaged one is said and leaves an empty diagram.
    const QString other = out.filePath("plant.txt");
    QFile::copy(file, other);
    ac->chooseDrawingToOpen = [other] { return other; };
    click("ToolButton8");
    EXPECT_EQ(shown(), QStringList{"不支持该文件格式!"});
    // The refused file leaves the six devices from the earlier import untouched.
    EXPECT_EQ(rwtest::treeRows(session.tree, {0}), 6);

    const QString broken = out.filePath("broken.TWK");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The format header is valid, but the shape list cannot be loaded. The test expects an error
    // message, an empty diagram and a device count of zero.
    f.write(
        "{\"format\": \"ringwatch-topology-drawing\", \"version\": 1, \"shapes\": [{\"kind\": \"line\"}]}");
    f.close();
    ac->chooseDrawingToOpen = [broken] { return broken; };
    click("ToolButton8");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith("操作出错，原因："));
    EXPECT_EQ(session.diagram.shapeCount(), 0);
    EXPECT_EQ(rwtest::treeText(session.tree, {0}), "设备数量：0");
}
