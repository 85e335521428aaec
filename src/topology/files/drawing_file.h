#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace rw {

class DiagramDocument;
class TMyGroup;

// The topology drawing file (*.TWK): a whole diagram in a versioned JSON
// document, UTF-8:
//
//   {"format": "ringwatch-topology-drawing", "version": 1,
//    "zoom": 1, "width": 2000, "height": 2000, "lineRouting": "free",
//    "library": {"<shape name>": {<the shape as in the shape library>}},
//    "shapes": [ {"kind": "group", "library": "<shape name>", "x", "y",
//                 "name", "caption", "info", "align": "left|center|right",
//                 "locked", "data": [[key, value], ...],
//                 "image": {"name", "caption", "info", "brightness", "data"}},
//                {"kind": "line", "from": <group number>, "fromPoint": n,
//                 "to": <group number>, "toPoint": n, "routing": "free|hv",
//                 "waypoints": [[x, y], ...], "name", "caption", "info", "data"} ]}
//
// Shapes are listed in the diagram's index order; a group's image follows
// it; "from" and "to" count the groups of the file from 0. Each picture
// travels with the file, so a drawing opens the same on a console with
// another shape library.
struct DrawingFile
{
    static constexpr const char *kFormatName = "ringwatch-topology-drawing";
    static constexpr int kFormatVersion = 1;
    static constexpr qint64 kMaxFileSize = 128 * 1024 * 1024;
    static constexpr int kMaxShapes = 500000;
    static constexpr double kMaxCoordinate = 1.0e6;
};

// The attributes a device group is written with; without one, the group's
// own user data.
using GroupAttributes = std::function<QList<QPair<QString, QString>>(const TMyGroup &group)>;

QByteArray EncodeDrawing(const DiagramDocument &diagram, const GroupAttributes &attributes = {});

// Replaces the diagram's content with the drawing. On any fault (not JSON,
// another format or version, a shape or line that does not check out) the
// diagram is left empty and the reason is returned in error.
bool DecodeDrawing(const QByteArray &bytes, DiagramDocument &diagram, QString *error = nullptr);

// The same through a file; writing replaces it atomically.
bool WriteDrawingFile(const DiagramDocument &diagram, const QString &fileName, QString *error = nullptr,
                      const GroupAttributes &attributes = {});
bool ReadDrawingFile(const QString &fileName, DiagramDocument &diagram, QString *error = nullptr);

} // namespace rw
