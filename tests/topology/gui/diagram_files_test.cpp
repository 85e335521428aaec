/*
 * Tests saving and loading drawing files, picture export and DXF export against one shared
 * diagram. Drawing builds the plant, marks one device as lost, routes one line through waypoints
 * and sets a zoom, so the encoder has to carry each of these. The round-trip test compares every
 * shape field after decoding and requires that writing again gives the same bytes. The rejection
 * test changes one field of a good file at a time and requires failure, an error text and no
 * shapes. The export tests check picture size against extent times scale, read the DXF with an
 * outside Python reader, and shrink the process file size limit to make a write fail halfway.
 */
#include "topology/files/diagram_picture.h"
#include "topology/files/drawing_file.h"
#include "topology/files/dxf_export.h"

#include "console/diagram_build.h"
#include "support/topology_rig.h"
#include "devices/device_info.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace rw;
using rwtest::PlantBuilder;

namespace {

// A ring, a line, a lost device and a line routed around the corner.
struct Drawing
{
    // rig owns the diagram and its builder; plant only describes devices and links until rig.add
    // hands them over.
    rwtest::TopologyRig rig;
    PlantBuilder plant;

    Drawing()
    {
        plant.ring(4, 10);
        plant.line(2, 40);
        // A non-ASCII name lets the round trip and the SVG text check show that the text encoding
        // survives.
        plant.record(0).name = QStringLiteral("北站");
        rig.add(plant);
        // The build must succeed before any device or line can be looked up below.
        EXPECT_TRUE(BuildTopologyHeadless(rig.builder)["ok"].toBool());
        // Device 5 is dimmed and flagged lost, so the round trip has to keep brightness and user
        // data, and the DXF export has to put it on the LOST layer.
        rig.device(5)->image()->setBrightness(100);
        rig.device(5)->userData().set(device_info::kLost, QStringLiteral("1"));
        TMyLinkLine *line = rig.lines().first();
        const QPointF a = line->fromPosition();
        const QPointF b = line->toPosition();
        // Both waypoints sit 30 above the line's start, so the first line runs up, across and down
        // instead of straight; the DXF test expects this line to come out as a POLYLINE.
        rig.diagram.setWaypoints(line, {QPointF(a.x(), a.y() - 30), QPointF(b.x(), a.y() - 30)});
        // A zoom other than 1 shows whether the zoom is stored in the file.
        rig.diagram.setZoom(1.5);
    }
};

// Flattens user data into "key=value" strings in stored order, so comparing two lists also checks
// that the order is kept.
QStringList dataOf(const TMyShape &s)
{
    QStringList out;
    for (int i = 0; i < s.userData().count(); ++i)
        out << s.userData().keyAt(i) + "=" + s.userData().valueAt(i);
    return out;
}

} // namespace

TEST(DrawingFile, ARoundTripRestoresEveryShape)
{
    Drawing d;
    const DiagramDocument &a = d.rig.diagram;
    // The exact bytes are kept so they can be compared with a second encoding of the decoded copy.
    const QByteArray bytes = EncodeDrawing(a);

    DiagramDocument b;
    QString error;
    // On failure the decoder's error text is streamed into the test output.
    ASSERT_TRUE(DecodeDrawing(bytes, b, &error)) << error.toStdString();
    // ASSERT rather than EXPECT, because the loop below indexes both documents up to a's count.
    ASSERT_EQ(b.shapeCount(), a.shapeCount());
    EXPECT_DOUBLE_EQ(b.zoom(), 1.5);
    EXPECT_EQ(b.size(), a.size());
    // Shapes are compared by index, so decoding must keep the order in which shapes were written.
    for (int i = 0; i < a.shapeCount(); ++i) {
        const TMyShape &x = *a.shapeAt(i);
        const TMyShape &y = *b.shapeAt(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(y.kind(), x.kind());
        EXPECT_EQ(y.name(), x.name());
        EXPECT_EQ(y.caption(), x.caption());
        EXPECT_EQ(y.infoText(), x.infoText());
        EXPECT_EQ(y.bounds(), x.bounds());
        EXPECT_EQ(dataOf(y), dataOf(x));
        // Every shape is taken to be a group, an image or a link line; the else branch
        // dereferences asLinkLine without a check.
        if (x.isGroup()) {
            EXPECT_EQ(y.asGroup()->labelAlignment(), x.asGroup()->labelAlignment());
            EXPECT_EQ(y.asGroup()->libraryShape().svg, x.asGroup()->libraryShape().svg);
        } else if (x.isImage()) {
            EXPECT_EQ(y.asImage()->brightness(), x.asImage()->brightness());
        } else {
            const TMyLinkLine &lx = *x.asLinkLine();
            const TMyLinkLine &ly = *y.asLinkLine();
            // Line ends are compared by shape index because the two documents hold different shape
            // objects.
            EXPECT_EQ(ly.fromShape()->index(), lx.fromShape()->index());
            EXPECT_EQ(ly.toShape()->index(), lx.toShape()->index());
            EXPECT_EQ(ly.fromPoint(), lx.fromPoint());
            EXPECT_EQ(ly.toPoint(), lx.toPoint());
            EXPECT_EQ(ly.routing(), lx.routing());
            EXPECT_EQ(ly.waypoints(), lx.waypoints());
            // The path is compared as well as the waypoints, so the route rebuilt after loading
            // must match the saved one point for point.
            EXPECT_EQ(ly.path(), lx.path());
        }
    }
    // Written again, the same file.
    EXPECT_EQ(EncodeDrawing(b), bytes);
}

TEST(DrawingFile, AnythingThatDoesNotCheckOutLeavesAnEmptyDiagram)
{
    Drawing d;
    // The good file is parsed once; each case below starts again from a copy of it.
    const QJsonObject good = QJsonDocument::fromJson(EncodeDrawing(d.rig.diagram)).object();
    // Returns a copy of the good file with one change applied, so the cases never affect each
    // other.
    auto with = [&](const std::function<void(QJsonObject &)> &change) {
        QJsonObject o = good;
        change(o);
        return QJsonDocument(o).toJson();
    };
    // QJsonArray and QJsonObject hold values, so the changed shape has to be written back into the
    // array, and the array back into the file.
    auto firstShape = [](QJsonObject &o, const QString &key, const QJsonValue &value) {
        QJsonArray shapes = o["shapes"].toArray();
        QJsonObject s = shapes[0].toObject();
        s[key] = value;
        shapes[0] = s;
        o["shapes"] = shapes;
    };
    // The cases that use this set "from", "to" and "toPoint", so they rely on the last encoded
    // shape being a line.
    auto lastShape = [](QJsonObject &o, const QString &key, const QJsonValue &value) {
        QJsonArray shapes = o["shapes"].toArray();
        QJsonObject s = shapes.last().toObject();
        s[key] = value;
        shapes[shapes.size() - 1] = s;
        o["shapes"] = shapes;
    };
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    // Each entry breaks exactly one rule: a raw byte string, truncated JSON, a wrong format or
    // version, a missing or damaged shape library, a bad number, a bad attribute, line ends that
    // cannot be resolved, or an unknown shape kind.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not JSON", QByteArray("TWK\x01\x02 binary")},
        {"cut short", EncodeDrawing(d.rig.diagram).left(500)},
        {"another format", with([](QJsonObject &o) { o["format"] = "ringwatch-shape-library"; })},
        {"a later version", with([](QJsonObject &o) { o["version"] = 2; })},
        {"no shapes", with([](QJsonObject &o) { o.remove("shapes"); })},
        {"no picture", with([](QJsonObject &o) { o["library"] = QJsonObject(); })},
        {"a bad picture", with([](QJsonObject &o) {
             QJsonObject lib = o["library"].toObject();
             QJsonObject shape = lib.begin()->toObject();
             shape["svg"] = "<not svg";
             lib[lib.begin().key()] = shape;
             o["library"] = lib;
         })},
        {"x not a number", with([&](QJsonObject &o) { firstShape(o, "x", "12"); })},
        {"x far away", with([&](QJsonObject &o) { firstShape(o, "x", 1e300); })},
        {"attribute not a pair",
         with([&](QJsonObject &o) { firstShape(o, "data", QJsonArray{QJsonArray{"IP"}}); })},
        {"line to a device that is not there", with([&](QJsonObject &o) { lastShape(o, "to", 99); })},
        {"line from a negative device", with([&](QJsonObject &o) { lastShape(o, "from", -1); })},
        {"line to a point the device lacks", with([&](QJsonObject &o) { lastShape(o, "toPoint", 999); })},
        {"unknown kind", with([&](QJsonObject &o) { firstShape(o, "kind", "circle"); })},
    };
    // Every target starts empty, so a shape count of zero shows that a failed decode adds nothing,
    // not even the shapes read before the fault.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DiagramDocument target;
        QString error;
        EXPECT_FALSE(DecodeDrawing(c.bytes, target, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(target.shapeCount(), 0);
    }

    // Through a file: a missing file and an oversized one are refused too.
    QTemporaryDir dir;
    DiagramDocument target;
    // The error argument is optional; a missing file must still be refused.
    EXPECT_FALSE(ReadDrawingFile(dir.filePath("missing.twk"), target));
    QFile big(dir.filePath("big.twk"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The content is never read; one byte over kMaxFileSize must be refused by size alone, as the
    // exact error text checks.
    big.resize(DrawingFile::kMaxFileSize + 1);
    big.close();
    QString error;
    EXPECT_FALSE(ReadDrawingFile(big.fileName(), target, &error));
    EXPECT_EQ(error, "file too large");
}

TEST(DiagramPicture, PicturesShowTheDiagramAtTheZoom)
{
    Drawing d;
    const DiagramDocument &diagram = d.rig.diagram;
    const QRectF extent = DiagramExtent(diagram);
    QTemporaryDir dir;
    struct Case
    {
        const char *format;
        double scale;
    };
    // Each raster format gets its own scale: 1, 0.5 and 2.
    for (const Case &c : {Case{"BMP", 1.0}, Case{"JPG", 0.5}, Case{"PNG", 2.0}}) {
        SCOPED_TRACE(c.format);
        const QString file = dir.filePath(QStringLiteral("plant.") + c.format);
        QString error;
        ASSERT_TRUE(WriteDiagramPicture(diagram, file, c.format, c.scale, 80, &error)) << error.toStdString();
        const QImage image(file);
        ASSERT_FALSE(image.isNull());
        // A tolerance of one pixel covers rounding; for example, an extent 300 wide at scale 0.5
        // should give 150 ± 1.
        EXPECT_NEAR(image.width(), extent.width() * c.scale, 1);
        EXPECT_NEAR(image.height(), extent.height() * c.scale, 1);
        // White around the drawing, the drawing's pen on the middle of a
        // line (the darkest pixel near it: JPEG blurs a thin line).
        EXPECT_GT(qGray(image.pixel(1, 1)), 240);
        // The midpoint of the last line's end points is moved to image pixels by subtracting the
        // extent origin and multiplying by the scale; it lies on the drawn line when that line
        // runs straight.
        const QPolygonF path = d.rig.lines().last()->path();
        const QPoint mid = (((path.first() + path.last()) / 2 - extent.topLeft()) * c.scale).toPoint();
        int darkest = 255;
        // The darkest pixel in a 5 × 5 window around that point is taken, so a blurred or slightly
        // shifted line still counts.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                darkest = std::min(darkest, qGray(image.pixel(mid + QPoint(dx, dy))));
        EXPECT_LT(darkest, 200);
    }
    // SVG has no pixel size to check, so the test looks for the root element and the non-ASCII
    // device name in the text instead.
    const QString svg = dir.filePath("plant.svg");
    ASSERT_TRUE(WriteDiagramPicture(diagram, svg, "SVG", 1.0));
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("北站"));

    QString error;
    // The folder does not exist, so the write must fail and say why.
    EXPECT_FALSE(WriteDiagramPicture(diagram, dir.filePath("missing/p.png"), "PNG", 1.0, -1, &error));
    EXPECT_FALSE(error.isEmpty());

    // The picture is saved for inspection only when RW_SHOT_DIR is set; the result is not checked.
    const QString shots = qEnvironmentVariable("RW_SHOT_DIR");
    if (!shots.isEmpty())
        WriteDiagramPicture(diagram, shots + "/export.png", "PNG", 1.0);
}

// An independent reader (ezdxf) finds one entity per device, label and line
// at the diagram's coordinates (y turned up).
TEST(DiagramDxf, AnIndependentReaderFindsEveryDeviceAndLine)
{
    // The test skips rather than fails on machines without the reader.
    if (!QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    Drawing d;
    const DiagramDocument &diagram = d.rig.diagram;
    QTemporaryDir dir;
    const QString file = dir.filePath("plant.dxf");
    QString error;
    ASSERT_TRUE(WriteDiagramDxf(diagram, file, &error)) << error.toStdString();

    // Prints JSON with the DXF version, the sorted layer names and one record per modelspace
    // entity: the block name and insertion point for INSERT, the string for TEXT, and the vertices
    // for LINE or POLYLINE.
    const char *script = R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
out = {"version": doc.dxfversion, "layers": sorted(l.dxf.name for l in doc.layers), "entities": []}
for e in msp:
    t = e.dxftype()
    o = {"type": t, "layer": e.dxf.layer}
    if t == "INSERT":
        o["name"] = e.dxf.name; o["x"] = e.dxf.insert.x; o["y"] = e.dxf.insert.y
    elif t == "TEXT":
        o["text"] = e.dxf.text
    elif t == "LINE":
        o["points"] = [[e.dxf.start.x, e.dxf.start.y], [e.dxf.end.x, e.dxf.end.y]]
    elif t == "POLYLINE":
        o["points"] = [[v.dxf.location.x, v.dxf.location.y] for v in e.vertices]
    out["entities"].append(o)
print(json.dumps(out))
)";
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, file});
    // One minute covers the Python start-up and the ezdxf import.
    ASSERT_TRUE(py.waitForFinished(60000));
    const QByteArray stderrText = py.readAllStandardError();
    // A missing ezdxf module ends in a skip; any other stderr output with a non-zero exit fails
    // the test below.
    if (stderrText.contains("No module named 'ezdxf'"))
        GTEST_SKIP() << "python3-ezdxf is not installed";
    ASSERT_EQ(py.exitCode(), 0) << stderrText.toStdString();
    const QJsonObject dxf = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    EXPECT_EQ(dxf["version"].toString(), "AC1009");
    for (const char *layer : {"DEVICES", "LOST", "LABELS", "LINKS"})
        EXPECT_TRUE(dxf["layers"].toArray().contains(QString::fromLatin1(layer))) << layer;

    // Entities keep their file order within each list, so the checks below take devices in
    // document order and lines in rig.lines() order.
    QJsonArray inserts, texts, links;
    for (const QJsonValue &v : dxf["entities"].toArray()) {
        const QJsonObject e = v.toObject();
        const QString type = e["type"].toString();
        if (type == "INSERT")
            inserts << e;
        else if (type == "TEXT")
            texts << e;
        else if (type == "LINE" || type == "POLYLINE")
            links << e;
    }
    const int devices = d.plant.count();
    // There must be exactly one block insert and one label per device.
    ASSERT_EQ(inserts.size(), devices);
    ASSERT_EQ(texts.size(), devices);
    const QList<TMyLinkLine *> lines = d.rig.lines();
    ASSERT_EQ(links.size(), lines.size());
    for (int i = 0; i < devices; ++i) {
        const QJsonObject e = inserts[i].toObject();
        const TMyGroup *g = d.rig.device(i);
        EXPECT_NEAR(e["x"].toDouble(), g->left(), 1e-6) << i;
        // DXF y points up while the diagram's y points down, so a device whose top is 100 should
        // be inserted at y = -100.
        EXPECT_NEAR(e["y"].toDouble(), -g->top(), 1e-6) << i;
        EXPECT_EQ(e["layer"].toString(), i == 5 ? "LOST" : "DEVICES") << i;
        EXPECT_EQ(texts[i].toObject()["text"].toString(), g->infoText()) << i;
    }
    for (int i = 0; i < int(lines.size()); ++i) {
        const QPolygonF path = lines[i]->path();
        const QJsonArray points = links[i].toObject()["points"].toArray();
        // The point counts must match, so a straight line can be a two-point LINE, while the
        // routed line keeps all its path points.
        ASSERT_EQ(points.size(), path.size()) << i;
        for (int p = 0; p < path.size(); ++p) {
            EXPECT_NEAR(points[p].toArray()[0].toDouble(), path[p].x(), 1e-6);
            EXPECT_NEAR(points[p].toArray()[1].toDouble(), -path[p].y(), 1e-6);
        }
    }
    EXPECT_EQ(links[0].toObject()["type"].toString(), "POLYLINE"); // the routed one
}

// A temporary folder that fills up while dxflib writes (the file size limit
// of this process stands for it: root ignores read-only folders, not this
// limit): the export fails with a reason, and the file there stays as it was.
TEST(DiagramDxf, AWriteThatFailsHalfWayIsAFailureAndLeavesTheOldFile)
{
    Drawing d;
    QTemporaryDir dir;
    const QString file = dir.filePath("plant.dxf");
    QString error;
    // A complete export is written first, so there is an old file to protect.
    ASSERT_TRUE(WriteDiagramDxf(d.rig.diagram, file, &error)) << error.toStdString();
    QFile whole(file);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray before = whole.readAll();
    whole.close();
    // The file must be larger than the 2048-byte limit set below, or the second write would not be
    // cut off.
    ASSERT_GT(before.size(), 2048);
    // A complete DXF ends with the EOF group, which shows that the first write finished.
    ASSERT_TRUE(before.endsWith("\n  0\nEOF\n"));

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, writing past the limit makes the write call fail with EFBIG instead of
    // ending the process.
    const sighandler_t oldHandler = std::signal(SIGXFSZ, SIG_IGN); // EFBIG instead of the signal
    rlimit small = old;
    small.rlim_cur = 2048;
    // Only the soft limit is lowered, so the saved limit can be restored afterwards without
    // privileges.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    error.clear();
    const bool written = WriteDiagramDxf(d.rig.diagram, file, &error);
    // The limit and the signal handler are restored straight after the export, before any check,
    // so gtest output and later tests can write normally.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_TRUE(error.startsWith("the drawing could not be written whole")) << error.toStdString();
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The file must be byte-for-byte the earlier complete export, so a failed export has not
    // touched it.
    EXPECT_EQ(whole.readAll(), before);
}
