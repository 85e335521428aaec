/*
 * Builds a larger arranged plant, turns it into an SVG document and checks with QSvgRenderer that
 * it is valid, holds labels and the title, and has a viewBox cut to the shapes; then checks that
 * writing it to a file succeeds, and fails with an error when the folder is missing.
 */
#include "topology/files/diagram_picture.h"

#include "support/topology_rig.h"
#include "console/diagram_build.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rw;
using rwtest::PlantBuilder;

TEST(DiagramSvg, TheArrangedPlantIsAValidPictureWithItsLabels)
{
    rwtest::TopologyRig rig;
    PlantBuilder plant;
    const QList<int> a = plant.ring(6, 10);
    const QList<int> b = plant.ring(5, 20);
    plant.couple(a[1], b[1], 100);
    plant.couple(a[2], b[2], 100);
    plant.ring(3, 30);
    plant.ring(4, 40);
    plant.line(3, 50);
    plant.line(2, 60);
    plant.devices(10);
    rig.add(plant);
    // The plant must be arranged, since the viewBox check depends on where the shapes end up.
    ASSERT_TRUE(BuildTopologyHeadless(rig.builder)["ok"].toBool());

    const QByteArray svg = DiagramSvgDocument(rig.diagram, "plant");
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    // The label may sit next to either side of a tag, so both neighbours are accepted.
    EXPECT_TRUE(svg.contains("SW-1<") || svg.contains(">SW-1"));
    EXPECT_TRUE(svg.contains("<title>plant</title>"));
    // Cut to the shapes (55 to 685 + 76) with a margin of 20.
    EXPECT_NEAR(renderer.viewBoxF().width(), 746, 5);
    // The viewBox starts at the origin, so the shapes are shifted by the cut: the width 746 is 685
    // + 76 - 55 = 706 plus 20 on each side.
    EXPECT_EQ(renderer.viewBoxF().topLeft(), QPointF(0, 0));

    QTemporaryDir dir;
    const QString file = dir.filePath("plant.svg");
    QString error;
    ASSERT_TRUE(WriteDiagramPicture(rig.diagram, file, "SVG", 1.0, -1, &error)) << error.toStdString();
    EXPECT_FALSE(WriteDiagramPicture(rig.diagram, dir.filePath("missing/plant.svg"), "SVG", 1.0, -1, &error));
    EXPECT_FALSE(error.isEmpty());

    const QString shots = qEnvironmentVariable("RW_SHOT_DIR");
    if (!shots.isEmpty()) {
        // When RW_SHOT_DIR is set, the SVG is rasterised at twice its default size on white for
        // inspection; nothing is checked.
        QImage image(renderer.defaultSize() * 2, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        renderer.render(&p);
        p.end();
        image.save(shots + "/diagram_svg.png");
    }
}
