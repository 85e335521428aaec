#pragma once

#include <QByteArray>
#include <QString>

namespace rw {

class DiagramDocument;

// The diagram as an AutoCAD R12 DXF drawing (AC1009), written through
// dxflib. Layers: "DEVICES" (one block reference per present device, block
// "DEVICE_<n>" per library picture: its outline), "LOST" (the same for lost
// devices), "LABELS" (one text per device label, centred under it) and
// "LINKS" (one LINE per straight connector line, one POLYLINE per routed
// one). Units are diagram units; CAD's y axis runs up, so a point (x, y) of
// the diagram is (x, -y) in the drawing. Texts are GBK ($DWGCODEPAGE
// ANSI_936), as AutoCAD reads R12 files on a Chinese system.
bool WriteDiagramDxf(const DiagramDocument &diagram, const QString &fileName, QString *error = nullptr);

} // namespace rw
