/*
 * Exports a diagram as an R12 DXF drawing through dxflib, or reports that the build has no DXF
 * writer. Each distinct library picture becomes one block holding its rectangular outline.
 * Connector paths go on the LINKS layer, each device is an insert of its block on DEVICES or LOST,
 * and each label is a text on LABELS. Diagram y grows downward, so every y is negated. dxflib
 * writes to a temporary file, whose bytes must end with the EOF record before they are copied
 * atomically to the target.
 */
#include "topology/files/dxf_export.h"

#include "common/gbk.h"
#include "topology/diagram/diagram_document.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryFile>
#ifdef RW_HAVE_DXFLIB
#include <dxflib/dl_dxf.h>
#endif
#include <memory>
#include <string>

namespace rw {

#ifdef RW_HAVE_DXFLIB

namespace {

const std::string kDevices = "DEVICES";
const std::string kLost = "LOST";
const std::string kLabels = "LABELS";
const std::string kLinks = "LINKS";
constexpr double kLabelHeight = 8;
constexpr double kLabelGap = 1;
// Colour 256 means each entity takes its layer's colour; on() gives every entity that colour and a
// BYLAYER line type.
constexpr int kColorByLayer = 256;

// R12 texts are in the drawing's code page; group codes end at a line break.
std::string dxfText(const QString &text)
{
    // Line breaks become spaces, e.g. "A\nB" becomes "A B". The text is then encoded with toGbk,
    // matching the ANSI_936 code page declared in the header.
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray bytes = toGbk(oneLine);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

DL_Attributes on(const std::string &layer)
{
    return DL_Attributes(layer, kColorByLayer, 0, "BYLAYER", 1.0);
}

void writeTables(DL_Dxf &dxf, DL_WriterA &dw)
{
    dw.sectionTables();
    dxf.writeVPort(dw);

    dw.tableLinetypes(1);
    dxf.writeLinetype(dw, DL_LinetypeData("CONTINUOUS", "Solid line", 0, 0, 0.0));
    dw.tableEnd();

    struct Layer
    {
        const std::string &name;
        int color;
    };
    // Each layer gets its own colour number. Layer "0" plus these four make the five entries
    // announced to tableLayers.
    const Layer layers[] = {{kDevices, 5}, {kLost, 8}, {kLabels, 7}, {kLinks, 7}};
    dw.tableLayers(5);
    dxf.writeLayer(dw, DL_LayerData("0", 0), DL_Attributes("", 7, 0, "CONTINUOUS", 1.0));
    for (const Layer &l : layers)
        dxf.writeLayer(dw, DL_LayerData(l.name, 0), DL_Attributes("", l.color, 0, "CONTINUOUS", 1.0));
    dw.tableEnd();

    dw.tableStyle(1);
    // Labels use this STANDARD style, with kLabelHeight as its height.
    dxf.writeStyle(dw, DL_StyleData("STANDARD", 0, 0.0, 1.0, 0.0, 0, kLabelHeight, "txt", ""));
    dw.tableEnd();

    dxf.writeView(dw);
    dxf.writeUcs(dw);
    dw.tableAppid(1);
    dxf.writeAppid(dw, "ACAD");
    dw.tableEnd();
    dw.sectionEnd();
}

} // namespace

// The last record of every drawing: group code 0, "EOF".
const QByteArray kDxfEnd("\n  0\nEOF\n");

bool WriteDiagramDxf(const DiagramDocument &diagram, const QString &fileName, QString *error)
{
    auto failed = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };

    // dxflib writes to a file by name: a private temporary file first, then
    // the bytes go to the target in one atomic replacement.
    QTemporaryFile scratch;
    // open() creates the file and close() keeps it on disk, so dxflib can open it by name;
    // QTemporaryFile removes it when scratch goes out of scope on any return.
    if (!scratch.open())
        return failed(scratch.errorString());
    scratch.close();

    // One block per library picture, in the order the devices first use them.
    QHash<const LibraryShape *, std::string> blocks;
    std::vector<const LibraryShape *> blockOrder;
    for (int i = 0; i < diagram.shapeCount(); ++i) {
        if (const TMyGroup *g = diagram.shapeAt(i)->asGroup()) {
            const LibraryShape *lib = &g->libraryShape();
            if (!blocks.contains(lib)) {
                // The size is read before insertion, so blocks are named DEVICE_1, DEVICE_2, and
                // so on, in order of first use.
                blocks.insert(lib, "DEVICE_" + std::to_string(blocks.size() + 1));
                blockOrder.push_back(lib);
            }
        }
    }

    {
        DL_Dxf dxf;
        std::unique_ptr<DL_WriterA> dw(
            dxf.out(QFile::encodeName(scratch.fileName()).constData(), DL_VERSION_R12));
        if (!dw)
            return failed(QStringLiteral("cannot write %1").arg(scratch.fileName()));

        dxf.writeHeader(*dw);
        // These header variables must come after writeHeader and before the header section is
        // closed.
        dw->dxfString(9, "$DWGCODEPAGE");
        dw->dxfString(3, "ANSI_936");
        dw->dxfString(9, "$INSUNITS");
        dw->dxfInt(70, 0);
        dw->sectionEnd();

        writeTables(dxf, *dw);

        dw->sectionBlocks();
        for (const LibraryShape *lib : blockOrder) {
            const std::string &name = blocks.value(lib);
            dxf.writeBlock(*dw, DL_BlockData(name, 0, 0.0, 0.0, 0.0));
            // The picture's outline, from the insertion point (its top-left
            // corner) down and right.
            const double w = lib->size.width();
            const double h = lib->size.height();
            // The outline is drawn in block coordinates, with y negated so the rectangle hangs
            // below the insertion point.
            dxf.writePolyline(*dw, DL_PolylineData(4, 0, 0, 1), DL_Attributes("0", 0, 0, "BYBLOCK", 1.0));
            dxf.writeVertex(*dw, DL_VertexData(0, 0));
            dxf.writeVertex(*dw, DL_VertexData(w, 0));
            dxf.writeVertex(*dw, DL_VertexData(w, -h));
            dxf.writeVertex(*dw, DL_VertexData(0, -h));
            dxf.writePolylineEnd(*dw);
            dxf.writeEndBlock(*dw, name);
        }
        dw->sectionEnd();

        dw->sectionEntities();
        for (int i = 0; i < diagram.shapeCount(); ++i) {
            const TMyShape *shape = diagram.shapeAt(i);
            if (const TMyLinkLine *line = shape->asLinkLine()) {
                const QPolygonF path = line->path();
                // Paths with fewer than two points are skipped; two points make a LINE, more make
                // a polyline.
                if (path.size() < 2)
                    continue;
                if (path.size() == 2) {
                    dxf.writeLine(*dw,
                                  DL_LineData(path[0].x(), -path[0].y(), 0, path[1].x(), -path[1].y(), 0),
                                  on(kLinks));
                } else {
                    dxf.writePolyline(*dw, DL_PolylineData(int(path.size()), 0, 0, 0), on(kLinks));
                    for (const QPointF &p : path)
                        dxf.writeVertex(*dw, DL_VertexData(p.x(), -p.y()));
                    dxf.writePolylineEnd(*dw);
                }
            }
        }
        // A second pass puts the device inserts after all the lines in the entity order.
        for (int i = 0; i < diagram.shapeCount(); ++i) {
            const TMyGroup *g = diagram.shapeAt(i)->asGroup();
            if (!g)
                continue;
            // The same test PaintDiagram uses to fade a device selects the LOST layer here.
            const bool lost = g->image() && g->image()->brightness() > 0;
            const QRectF r = g->bounds();
            // The block is inserted at the picture's top-left corner with y negated, at scale 1.
            dxf.writeInsert(*dw,
                            DL_InsertData(blocks.value(&g->libraryShape()), r.left(), -r.top(), 0, 1, 1, 1, 0,
                                          1, 1, 0, 0),
                            on(lost ? kLost : kDevices));
            if (!g->infoText().isEmpty()) {
                // Centred under the picture, hanging from its top.
                const double x = r.center().x();
                // Example: bounds whose bottom is at 150 put the text at y = -151.
                const double y = -(r.bottom() + kLabelGap);
                dxf.writeText(*dw,
                              DL_TextData(x, y, 0, x, y, 0, kLabelHeight, 1.0, 0, 1, 3,
                                          dxfText(g->infoText()), "STANDARD", 0.0),
                              on(kLabels));
            }
        }
        dw->sectionEnd();
        // The EOF record written here is what the check below looks for after reading the file
        // back.
        dw->dxfEOF();
        dw->close();
    }

    // The file is read back only after the writer has been closed at the end of the scope above.
    QFile written(scratch.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return failed(written.errorString());
    const QByteArray bytes = written.readAll();
    // dxflib's stream says nothing when a write fails (a full temporary
    // folder): once one fails, nothing more reaches the file, so a drawing
    // written whole is one that ends with its EOF record.
    if (!bytes.endsWith(kDxfEnd))
        return failed(QStringLiteral("the drawing could not be written whole to %1 (is its folder full?)")
                          .arg(QDir::tempPath()));
    // The same atomic replacement as the other exports: the target changes only if every step
    // succeeds.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit())
        return failed(file.errorString());
    return true;
}

#else

// Without dxflib every export fails with this reason, leaving any existing file untouched.
bool WriteDiagramDxf(const DiagramDocument &, const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("this build has no DXF writer (dxflib)");
    return false;
}

#endif

} // namespace rw
