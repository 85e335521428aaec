/*
 * Exports a diagram document as SVG bytes or as a file. DiagramSvg opens a temporary DiagramView
 * on the document with vector pictures and takes the scene's drawn extent plus a margin. It paints
 * that region onto a white SVG canvas whose origin is the region's top-left corner.
 * WriteDiagramSvg saves those bytes through a QSaveFile.
 */
#include "topology/diagram/gui/diagram_svg.h"

#include "topology/diagram/diagram_document.h"
#include "topology/diagram/gui/diagram_view.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsScene>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace rw {

namespace {

constexpr qreal kMargin = 20;

} // namespace

QByteArray DiagramSvg(DiagramDocument &diagram, const QString &title)
{
    DiagramView view(&diagram);
    view.setVectorPictures(true);
    QGraphicsScene *scene = view.scene();
    scene->clearSelection();
    QRectF source = scene->itemsBoundingRect();
    // An empty scene still gives a 100 by 100 picture, so the generator never gets a zero size.
    if (source.isEmpty())
        source = QRectF(0, 0, 100, 100);
    // Example: items spanning (50,30) to (250,130) give a source of (30,10) with size 240 by 140.
    source.adjust(-kMargin, -kMargin, kMargin, kMargin);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // 96 dots per inch: the size written in millimetres shows at one pixel
    // per diagram unit in browsers.
    generator.setResolution(96);
    generator.setSize(source.size().toSize());
    // Target and view box both start at the origin and have the source's size, so render() shifts
    // the drawing by the source corner at scale 1.
    generator.setViewBox(QRectF(QPointF(), source.size()));
    generator.setTitle(title.isEmpty() ? QStringLiteral("Network topology") : title);
    {
        // The painter lives in its own block so that it ends, and the SVG is finished, before the
        // buffer's data is read.
        QPainter painter(&generator);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.fillRect(QRectF(QPointF(), source.size()), Qt::white);
        scene->render(&painter, QRectF(QPointF(), source.size()), source);
    }
    return buffer.data();
}

bool WriteDiagramSvg(DiagramDocument &diagram, const QString &fileName, QString *error)
{
    const QByteArray svg = DiagramSvg(diagram);
    QSaveFile file(fileName);
    // QSaveFile replaces the target only on commit(), so any failed step leaves an existing file
    // as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(svg) != svg.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace rw
