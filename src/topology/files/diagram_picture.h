#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace rw {

class DiagramDocument;

// Pictures of the whole diagram drawn with QPainter alone (no view, no
// widgets): the window's exports and ringwatch-cli use the same drawing.
// A device is its picture (faded when lost) with its label centred below;
// a connector line is its path in pen width 2.

// The part of the drawing that holds shapes and labels, at zoom 1, with a
// margin; a small square for an empty drawing.
QRectF DiagramExtent(const DiagramDocument &diagram);

// Draws the shapes (lines first, devices over them) in diagram units onto a
// painter whose transform maps diagram units to the device.
void PaintDiagram(QPainter &painter, const DiagramDocument &diagram);

// The extent drawn on white at scale (the zoom shown: 1 draws one pixel per
// diagram unit). A null image when it would be larger than maxPixels.
QImage DiagramImage(const DiagramDocument &diagram, double scale, qint64 maxPixels = 400LL * 1000 * 1000);

// The drawing as an SVG document (vector pictures), one unit per pixel.
QByteArray DiagramSvgDocument(const DiagramDocument &diagram, const QString &title = QString());

// Writes a picture of the diagram at scale: format "BMP", "JPG" (quality
// applies), "PNG" or "SVG" (scale ignored). The file is replaced
// atomically; false with the reason in error otherwise.
bool WriteDiagramPicture(const DiagramDocument &diagram, const QString &fileName, const QString &format,
                         double scale, int quality = -1, QString *error = nullptr);

} // namespace rw
