/*
 * Draws a diagram document with QPainter alone and turns the drawing into a raster image, an SVG
 * document or a saved picture file. DiagramExtent measures device pictures, their labels and
 * connector paths. PaintDiagram draws in diagram units under whatever transform its caller has
 * set. DiagramImage and DiagramSvgDocument each compute the extent first, then shift its top-left
 * corner to the output origin before painting. WriteDiagramPicture chooses one of those two by
 * format, encodes the bytes in memory, and only then replaces the target file.
 */
#include "topology/files/diagram_picture.h"

#include "topology/diagram/diagram_document.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <memory>

namespace rw {

namespace {

// Added on every side of the extent, in diagram units.
constexpr qreal kMargin = 20;
constexpr qreal kLinePenWidth = 2;
constexpr int kLabelPixelSize = 10;
constexpr qreal kLabelGap = 1;
const QColor kLineColor(0x22, 0x2b, 0x36);

// Measuring and drawing both take their font from here, so the label boxes reserved in the extent
// match the ones painted.
QFont labelFont()
{
    QFont font;
    font.setPixelSize(kLabelPixelSize);
    return font;
}

// Where a group's label goes: centred under the picture.
QRectF labelRect(const TMyGroup &group, const QFontMetricsF &fm)
{
    // An empty label gives a null rect: uniting with it adds nothing, and PaintDiagram skips it.
    if (group.infoText().isEmpty())
        return {};
    const QStringList lines = group.infoText().split(QLatin1Char('\n'));
    qreal width = 0;
    for (const QString &line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    const QRectF picture = group.bounds();
    return QRectF(picture.left() + (picture.width() - width) / 2, picture.bottom() + kLabelGap, width,
                  fm.lineSpacing() * lines.size());
}

} // namespace

QRectF DiagramExtent(const DiagramDocument &diagram)
{
    const QFontMetricsF fm(labelFont());
    QRectF extent;
    for (int i = 0; i < diagram.shapeCount(); ++i) {
        const TMyShape *shape = diagram.shapeAt(i);
        if (const TMyGroup *g = shape->asGroup())
            extent = extent.united(g->bounds()).united(labelRect(*g, fm));
        else if (const TMyLinkLine *line = shape->asLinkLine())
            extent = extent.united(line->path().boundingRect());
    }
    // An empty diagram becomes a 100 by 100 square at the origin, so after the margin its extent
    // is (-20, -20) sized 140 by 140.
    if (extent.isEmpty())
        extent = QRectF(0, 0, 100, 100);
    return extent.adjusted(-kMargin, -kMargin, kMargin, kMargin);
}

void PaintDiagram(QPainter &painter, const DiagramDocument &diagram)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);

    QPen pen(kLineColor, kLinePenWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Lines are drawn in a first pass so that device pictures, drawn in the second, cover the line
    // ends.
    for (int i = 0; i < diagram.shapeCount(); ++i)
        if (const TMyLinkLine *line = diagram.shapeAt(i)->asLinkLine())
            painter.drawPolyline(line->path());

    // One renderer per library picture, however many devices show it.
    QHash<const LibraryShape *, std::shared_ptr<QSvgRenderer>> renderers;
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    painter.setFont(font);
    for (int i = 0; i < diagram.shapeCount(); ++i) {
        const TMyGroup *g = diagram.shapeAt(i)->asGroup();
        if (!g)
            continue;
        // The slot is taken by reference, so creating the renderer fills the hash entry and later
        // devices with the same picture reuse it.
        std::shared_ptr<QSvgRenderer> &renderer = renderers[&g->libraryShape()];
        if (!renderer)
            renderer = std::make_shared<QSvgRenderer>(g->libraryShape().svg);
        painter.save();
        // A device whose image has any brightness above 0 is drawn at 0.4 opacity; the
        // save/restore keeps that opacity from reaching its label and later devices.
        if (g->image() && g->image()->brightness() > 0)
            painter.setOpacity(0.4); // a lost device, faded
        renderer->render(&painter, g->bounds());
        painter.restore();

        const QRectF label = labelRect(*g, fm);
        if (label.isEmpty())
            continue;
        // Only the horizontal bits are kept, defaulting to left. The text is top-aligned inside a
        // box sized exactly to it, so alignment only moves lines shorter than the widest.
        Qt::Alignment h = g->labelAlignment() & Qt::AlignHorizontal_Mask;
        if (!h)
            h = Qt::AlignLeft;
        // A nearly opaque white backing, one unit wider on each side, keeps the label readable
        // over lines that pass beneath it.
        painter.fillRect(label.adjusted(-1, 0, 1, 0), QColor(255, 255, 255, 230));
        painter.setPen(Qt::black);
        painter.drawText(label, int(h | Qt::AlignTop), g->infoText());
    }
    painter.restore();
}

QImage DiagramImage(const DiagramDocument &diagram, double scale, qint64 maxPixels)
{
    // NaN, infinite, zero or negative scales give a null image, which callers treat as failure.
    if (!std::isfinite(scale) || scale <= 0)
        return {};
    const QRectF extent = DiagramExtent(diagram);
    // Rounded up so fractional edges are not cut. Example: a 140 by 140 extent at scale 1.5 gives
    // 210 by 210 pixels. The pixel product is taken in qint64 so large sizes cannot overflow int
    // before the limit test.
    const QSize size(int(std::ceil(extent.width() * scale)), int(std::ceil(extent.height() * scale)));
    if (size.isEmpty() || qint64(size.width()) * size.height() > maxPixels)
        return {};
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    QPainter painter(&image);
    // The translation is applied after scaling, in diagram units, so the extent's top-left corner
    // lands on pixel (0, 0).
    painter.scale(scale, scale);
    painter.translate(-extent.topLeft());
    PaintDiagram(painter, diagram);
    return image;
}

QByteArray DiagramSvgDocument(const DiagramDocument &diagram, const QString &title)
{
    const QRectF extent = DiagramExtent(diagram);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // 96 dots per inch: the size written in millimetres shows at one pixel
    // per diagram unit in browsers.
    generator.setResolution(96);
    // The size is rounded to whole units while the view box keeps the exact extent.
    generator.setSize(extent.size().toSize());
    generator.setViewBox(QRectF(QPointF(), extent.size()));
    generator.setTitle(title.isEmpty() ? QStringLiteral("Network topology") : title);
    {
        // The painter lives in its own scope so it finishes the SVG output before the buffer's
        // bytes are read.
        QPainter painter(&generator);
        painter.fillRect(QRectF(QPointF(), extent.size()), Qt::white);
        painter.translate(-extent.topLeft());
        PaintDiagram(painter, diagram);
    }
    return buffer.data();
}

bool WriteDiagramPicture(const DiagramDocument &diagram, const QString &fileName, const QString &format,
                         double scale, int quality, QString *error)
{
    auto failed = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    // The format is matched case-insensitively, and "JPG" is passed to Qt as "JPEG".
    const QString upper = format.toUpper();
    QByteArray bytes;
    if (upper == QLatin1String("SVG")) {
        bytes = DiagramSvgDocument(diagram);
    } else {
        const QByteArray qtFormat = upper == QLatin1String("JPG") ? QByteArray("JPEG") : upper.toLatin1();
        // Qt lists its writer formats in lower case, hence the comparison in lower case.
        if (!QImageWriter::supportedImageFormats().contains(qtFormat.toLower()))
            return failed(QStringLiteral("no writer for %1 pictures").arg(upper));
        const QImage image = DiagramImage(diagram, scale);
        if (image.isNull())
            return failed(QStringLiteral("the picture would be too large"));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, qtFormat);
        // A negative quality leaves the writer's own default.
        if (quality >= 0)
            writer.setQuality(quality);
        if (!writer.write(image))
            return failed(writer.errorString());
    }
    // QSaveFile writes to a temporary file and commit() puts it in place, so any failure leaves
    // the old file untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit())
        return failed(file.errorString());
    return true;
}

} // namespace rw
