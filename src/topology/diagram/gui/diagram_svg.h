#pragma once

#include <QByteArray>
#include <QString>

namespace rw {

class DiagramDocument;

// The diagram as an SVG picture drawn the way the window draws it (device
// pictures as vectors, labels, connector lines), at zoom 1, cut to the
// drawn shapes plus a margin. Needs a QApplication (it draws through a
// diagram view).
QByteArray DiagramSvg(DiagramDocument &diagram, const QString &title = QString());
// Writes DiagramSvg to a file; false (with the reason) when it cannot.
bool WriteDiagramSvg(DiagramDocument &diagram, const QString &fileName, QString *error = nullptr);

} // namespace rw
