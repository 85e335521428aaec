/*
 * Converts a diagram document to and from the versioned JSON drawing format, and reads or writes
 * that format as a file. EncodeDrawing walks the shapes in index order. It numbers device groups
 * as it meets them, writes each line's ends as those numbers, and embeds each library picture
 * once, keyed by its name. readDrawing rebuilds the diagram in a single pass, checking every value
 * and throwing a Fault at the first bad one. DecodeDrawing turns that Fault into a false return
 * with an emptied diagram. The file functions add size limits and atomic replacement around the
 * encoding.
 */
#include "topology/files/drawing_file.h"

#include "topology/diagram/diagram_document.h"
#include "topology/diagram/shape_library.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUndoStack>
#include <cmath>

namespace rw {

namespace {

const QString kKind = QStringLiteral("kind");
const QString kGroup = QStringLiteral("group");
const QString kLine = QStringLiteral("line");

// Each entry becomes a two-element [key, value] array, in the user data's own order.
QJsonArray dataJson(const TUserData &data)
{
    QJsonArray out;
    for (int i = 0; i < data.count(); ++i)
        out.append(QJsonArray{data.keyAt(i), data.valueAt(i)});
    return out;
}

// Centre is tested before right. Any other value, including no horizontal flag, is written as
// "left", matching the three names readDrawing accepts.
QString alignName(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    return QStringLiteral("left");
}

void putTexts(QJsonObject &o, const TMyShape &shape)
{
    o.insert(QStringLiteral("name"), shape.name());
    o.insert(QStringLiteral("caption"), shape.caption());
    o.insert(QStringLiteral("info"), shape.infoText());
    o.insert(QStringLiteral("data"), dataJson(shape.userData()));
}

// When a callback is given, its pairs replace the "data" entry that putTexts wrote, because insert
// overwrites an existing key.
void putGroupTexts(QJsonObject &o, const TMyGroup &group, const GroupAttributes &attributes)
{
    putTexts(o, group);
    if (!attributes)
        return;
    QJsonArray data;
    for (const auto &kv : attributes(group))
        data.append(QJsonArray{kv.first, kv.second});
    o.insert(QStringLiteral("data"), data);
}

QJsonArray pointsJson(const QList<QPointF> &points)
{
    QJsonArray out;
    for (const QPointF &p : points)
        out.append(QJsonArray{p.x(), p.y()});
    return out;
}

// --- reading ----------------------------------------------------------------

struct Fault
{
    QString reason;
};

// Throwing lets the checking helpers be called inside expressions; DecodeDrawing is where the
// Fault is caught.
[[noreturn]] void fail(const QString &reason)
{
    throw Fault{reason};
}

// Rejects non-numbers, NaN, infinities and any magnitude above kMaxCoordinate. Example: an x of
// 2e6 fails with "bad x".
double coordinate(const QJsonValue &v, const char *what)
{
    if (!v.isDouble() || !std::isfinite(v.toDouble()) ||
        std::fabs(v.toDouble()) > DrawingFile::kMaxCoordinate)
        fail(QStringLiteral("bad %1").arg(QLatin1String(what)));
    return v.toDouble();
}

// An absent key reads as an empty text, but a key present with a number, null or any other
// non-string value is a fault.
QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return {};
    if (!v.isString())
        fail(QStringLiteral("%1 is not a text").arg(QLatin1String(key)));
    return v.toString();
}

int wholeNumber(const QJsonValue &v, const char *what, int min, int max)
{
    // The NaN default makes any non-number fail the finiteness test. Example: 2.5 fails the
    // whole-number test, and a version of 1001 exceeds the 0..1000 range.
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || !std::isfinite(d) || d != std::floor(d) || d < min || d > max)
        fail(QStringLiteral("bad %1").arg(QLatin1String(what)));
    return int(d);
}

// Every text is set, to empty when its key is absent, so the file fully determines the shape's
// texts.
void readTexts(const QJsonObject &o, TMyShape &shape)
{
    shape.setName(text(o, "name"));
    shape.setCaption(text(o, "caption"));
    shape.setInfoText(text(o, "info"));
    const QJsonValue data = o.value(QLatin1String("data"));
    if (data.isUndefined())
        return;
    if (!data.isArray())
        fail(QStringLiteral("data is not a list"));
    TUserData &ud = shape.userData();
    for (const QJsonValue &pair : data.toArray()) {
        const QJsonArray kv = pair.toArray();
        if (!pair.isArray() || kv.size() != 2 || !kv.at(0).isString() || !kv.at(1).isString())
            fail(QStringLiteral("bad attribute"));
        // A key written twice keeps its first value, as adding does.
        ud.add(kv.at(0).toString(), kv.at(1).toString());
    }
}

void readDrawing(const QByteArray &bytes, DiagramDocument &diagram)
{
    // The size limit is checked before any parsing work.
    if (bytes.size() > DrawingFile::kMaxFileSize)
        fail(QStringLiteral("file too large"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail(QStringLiteral("not a drawing file (%1)").arg(error.errorString()));
    const QJsonObject top = doc.object();
    if (top.value(QLatin1String("format")).toString() != QLatin1String(DrawingFile::kFormatName))
        fail(QStringLiteral("not a drawing file"));
    // The version must be a whole number in range and equal kFormatVersion. Example: 2 fails as
    // "drawing file version 2 is not known".
    if (wholeNumber(top.value(QLatin1String("version")), "version", 0, 1000) != DrawingFile::kFormatVersion)
        fail(QStringLiteral("drawing file version %1 is not known")
                 .arg(top.value(QLatin1String("version")).toInt()));

    // A picture is parsed only when a group first names it, then cached by name, so every group
    // naming it shares one LibraryShape.
    const QJsonObject libraryJson = top.value(QLatin1String("library")).toObject();
    QHash<QString, std::shared_ptr<const LibraryShape>> library;
    const QJsonArray shapes = top.value(QLatin1String("shapes")).toArray();
    // The check uses the original value, because toArray() of a non-array quietly yields an empty
    // list.
    if (!top.value(QLatin1String("shapes")).isArray())
        fail(QStringLiteral("no shapes"));
    if (shapes.size() > DrawingFile::kMaxShapes)
        fail(QStringLiteral("too many shapes"));

    // Anything other than "hv", including a missing key, means free routing.
    const QString routing = top.value(QLatin1String("lineRouting")).toString();
    diagram.setLineRouting(routing == QLatin1String("hv") ? LineRouting::HorizontalVertical
                                                          : LineRouting::Free);

    // Groups are kept in file order. A line can refer only to groups listed before it, which is
    // the order EncodeDrawing writes.
    std::vector<TMyGroup *> groups;
    for (const QJsonValue &value : shapes) {
        if (!value.isObject())
            fail(QStringLiteral("a shape is not an object"));
        const QJsonObject o = value.toObject();
        const QString kind = o.value(kKind).toString();
        if (kind == kGroup) {
            const QString libName = text(o, "library");
            auto found = library.constFind(libName);
            if (found == library.cend()) {
                if (!libraryJson.value(libName).isObject())
                    fail(QStringLiteral("no picture %1").arg(libName));
                const ShapeLibrary::Result r =
                    ShapeLibrary::fromJson(libraryJson.value(libName).toObject(), libName);
                if (!r.ok())
                    fail(QStringLiteral("picture %1: %2").arg(libName, r.detail));
                found = library.insert(libName, r.shape);
            }
            const QPointF pos(coordinate(o.value(QLatin1String("x")), "x"),
                              coordinate(o.value(QLatin1String("y")), "y"));
            TMyGroup *group = diagram.addDeviceGroup(*found, pos);
            readTexts(o, *group);
            const QString align = text(o, "align");
            // An unknown or missing alignment falls back to left.
            group->setLabelAlignment(align == QLatin1String("center")  ? Qt::AlignHCenter
                                     : align == QLatin1String("right") ? Qt::AlignRight
                                                                       : Qt::AlignLeft);
            // A missing "locked" reads as false.
            group->setLocked(o.value(QLatin1String("locked")).toBool());
            // A missing image object reads as empty, so the image's texts are cleared. Brightness
            // changes only when present, and must lie in 0..100.
            const QJsonObject image = o.value(QLatin1String("image")).toObject();
            readTexts(image, *group->image());
            if (image.contains(QLatin1String("brightness")))
                group->image()->setBrightness(
                    wholeNumber(image.value(QLatin1String("brightness")), "brightness", 0, 100));
            groups.push_back(group);
        } else if (kind == kLine) {
            // The from/to index is bounded by the groups read so far. Example: after three groups,
            // only 0 to 2 are accepted.
            const int count = int(groups.size());
            if (count == 0)
                fail(QStringLiteral("a line before any device"));
            TMyGroup *from =
                groups[std::size_t(wholeNumber(o.value(QLatin1String("from")), "from", 0, count - 1))];
            TMyGroup *to = groups[std::size_t(wholeNumber(o.value(QLatin1String("to")), "to", 0, count - 1))];
            // Connection point numbers must lie in 1..1000. addConnectorLine returns null when the
            // device lacks that point, which becomes a fault.
            const int fromPoint = wholeNumber(o.value(QLatin1String("fromPoint")), "fromPoint", 1, 1000);
            const int toPoint = wholeNumber(o.value(QLatin1String("toPoint")), "toPoint", 1, 1000);
            TMyLinkLine *line = diagram.addConnectorLine(text(o, "name"), from, fromPoint, to, toPoint);
            if (!line)
                fail(QStringLiteral("a line ends at a point its device does not have"));
            readTexts(o, *line);
            if (text(o, "routing") == QLatin1String("hv"))
                diagram.setRouting(line, LineRouting::HorizontalVertical);
            else
                diagram.setRouting(line, LineRouting::Free);
            const QJsonValue waypoints = o.value(QLatin1String("waypoints"));
            if (!waypoints.isUndefined()) {
                // At most 10000 waypoints, each exactly two valid coordinates. An empty list
                // leaves the line as addConnectorLine made it.
                if (!waypoints.isArray() || waypoints.toArray().size() > 10000)
                    fail(QStringLiteral("bad waypoints"));
                QList<QPointF> points;
                for (const QJsonValue &pv : waypoints.toArray()) {
                    const QJsonArray xy = pv.toArray();
                    if (xy.size() != 2)
                        fail(QStringLiteral("bad waypoint"));
                    points.append(
                        QPointF(coordinate(xy.at(0), "waypoint"), coordinate(xy.at(1), "waypoint")));
                }
                if (!points.isEmpty())
                    diagram.setWaypoints(line, points);
            }
        } else {
            fail(QStringLiteral("unknown shape kind %1").arg(kind));
        }
    }

    const QJsonValue width = top.value(QLatin1String("width"));
    const QJsonValue height = top.value(QLatin1String("height"));
    // The size is applied only when both values are numbers and both are positive; otherwise the
    // diagram's size is left untouched.
    if (width.isDouble() && height.isDouble()) {
        const double w = coordinate(width, "width");
        const double h = coordinate(height, "height");
        if (w > 0 && h > 0)
            diagram.setSize(QSizeF(w, h));
    }
    // A missing or non-number zoom reads as 1.0, and a non-finite or non-positive one is also
    // replaced by 1.0.
    const double zoom = top.value(QLatin1String("zoom")).toDouble(1.0);
    diagram.setZoom(std::isfinite(zoom) && zoom > 0 ? zoom : 1.0);
}

} // namespace

QByteArray EncodeDrawing(const DiagramDocument &diagram, const GroupAttributes &attributes)
{
    QJsonObject library;
    QJsonArray shapes;
    // Groups are numbered 0, 1, 2 in the order met, the same order readDrawing collects them in.
    QHash<const TMyGroup *, int> groupNumber;
    for (int i = 0; i < diagram.shapeCount(); ++i) {
        const TMyShape *shape = diagram.shapeAt(i);
        if (const TMyGroup *g = shape->asGroup()) {
            const LibraryShape &lib = g->libraryShape();
            // Pictures are keyed by name, so the first picture with a given name is the one
            // embedded.
            if (!library.contains(lib.name))
                library.insert(lib.name, ShapeLibrary::toJson(lib));
            QJsonObject o{{kKind, kGroup},
                          {QStringLiteral("library"), lib.name},
                          {QStringLiteral("x"), g->left()},
                          {QStringLiteral("y"), g->top()},
                          {QStringLiteral("align"), alignName(g->labelAlignment())},
                          {QStringLiteral("locked"), g->locked()}};
            putGroupTexts(o, *g, attributes);
            if (const TMyImage *image = g->image()) {
                QJsonObject io{{QStringLiteral("brightness"), image->brightness()}};
                putTexts(io, *image);
                o.insert(QStringLiteral("image"), io);
            }
            // The number taken is the count before insertion, so numbering starts at 0.
            groupNumber.insert(g, int(groupNumber.size()));
            shapes.append(o);
        } else if (const TMyLinkLine *line = shape->asLinkLine()) {
            // An end group not yet numbered is written as group 0.
            QJsonObject o{{kKind, kLine},
                          {QStringLiteral("from"), groupNumber.value(line->fromShape(), 0)},
                          {QStringLiteral("fromPoint"), line->fromPoint()},
                          {QStringLiteral("to"), groupNumber.value(line->toShape(), 0)},
                          {QStringLiteral("toPoint"), line->toPoint()},
                          {QStringLiteral("routing"), line->routing() == LineRouting::HorizontalVertical
                                                          ? QStringLiteral("hv")
                                                          : QStringLiteral("free")}};
            // The waypoints key is omitted when a line has none, which reading treats the same as
            // an empty list.
            if (!line->waypoints().isEmpty())
                o.insert(QStringLiteral("waypoints"), pointsJson(line->waypoints()));
            putTexts(o, *line);
            shapes.append(o);
        }
        // Images travel inside their group.
    }
    const QJsonObject top{{QStringLiteral("format"), QLatin1String(DrawingFile::kFormatName)},
                          {QStringLiteral("version"), DrawingFile::kFormatVersion},
                          {QStringLiteral("zoom"), diagram.zoom()},
                          {QStringLiteral("width"), diagram.width()},
                          {QStringLiteral("height"), diagram.height()},
                          {QStringLiteral("lineRouting"),
                           diagram.lineRouting() == LineRouting::HorizontalVertical ? QStringLiteral("hv")
                                                                                    : QStringLiteral("free")},
                          {QStringLiteral("library"), library},
                          {QStringLiteral("shapes"), shapes}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

bool DecodeDrawing(const QByteArray &bytes, DiagramDocument &diagram, QString *error)
{
    // Cleared first so that decoding replaces the content instead of adding to it.
    diagram.clear();
    try {
        readDrawing(bytes, diagram);
    } catch (const Fault &fault) {
        // Cleared again so no shapes from a partial read remain, and the zoom is reset to 1.
        diagram.clear();
        diagram.setZoom(1.0);
        if (error)
            *error = fault.reason;
        return false;
    }
    // The loaded drawing starts with an empty undo history.
    diagram.undoStack()->clear();
    return true;
}

bool WriteDrawingFile(const DiagramDocument &diagram, const QString &fileName, QString *error,
                      const GroupAttributes &attributes)
{
    // The whole document is encoded before the file is opened, so encoding never touches the
    // target.
    const QByteArray bytes = EncodeDrawing(diagram, attributes);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool ReadDrawingFile(const QString &fileName, DiagramDocument &diagram, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A file over the limit is refused before its contents are read.
    if (file.size() > DrawingFile::kMaxFileSize) {
        if (error)
            *error = QStringLiteral("file too large");
        return false;
    }
    // One byte past the limit is read, so a file that grew after the size check still exceeds
    // kMaxFileSize and readDrawing rejects it.
    return DecodeDrawing(file.read(DrawingFile::kMaxFileSize + 1), diagram, error);
}

} // namespace rw
