/*
 * Loads named device shapes from a JSON shape library and validates each one fully before handing
 * it out. shape() is the cached path: it stats the file, re-reads and re-parses it only when the
 * path, size or modification time differs from the last call, and then keeps one Result per shape
 * name, failures included. parse() and fromJson() run the same two checks without a cache:
 * readTop() for the document header, then readShape() for one entry. toJson() writes the form that
 * readShape() accepts.
 */
#include "topology/diagram/shape_library.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSvgRenderer>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace rw {

namespace {

// Accepts only finite integral JSON numbers below 1e9 in magnitude, so the later toInt() fits an
// int and a value like 1.5 or 1e300 is refused rather than truncated.
bool isWholeNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e9;
}

bool isFiniteNumber(const QJsonValue &v)
{
    return v.isDouble() && std::isfinite(v.toDouble());
}

} // namespace

// Fills stamp only on success; a directory or any filesystem error counts as no file. The
// modification time is taken as nanoseconds from the filesystem clock's epoch and is only ever
// compared for equality.
bool ShapeLibrary::stat(const QString &file, Stamp &stamp)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(file.toStdU16String());
    if (!fs::is_regular_file(path, ec))
        return false;
    const auto size = fs::file_size(path, ec);
    if (ec)
        return false;
    const auto mtime = fs::last_write_time(path, ec);
    if (ec)
        return false;
    stamp.size = qint64(size);
    stamp.mtimeNs =
        qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(mtime.time_since_epoch()).count());
    return true;
}

// Resets every cached piece together, so a Stamp, parsed shapes and per-name results from
// different files never mix.
void ShapeLibrary::forget()
{
    m_file.clear();
    m_stamp = Stamp();
    m_fileResult = Result();
    m_shapes = QJsonObject();
    m_byName.clear();
}

ShapeLibrary::Result ShapeLibrary::shape(const QString &file, const QString &shapeName)
{
    Stamp now;
    if (!stat(file, now)) {
        forget();
        return fail(Status::Missing, QStringLiteral("no file %1").arg(file));
    }
    // A new path or any change in size or time discards the cache. m_stamp is recorded before
    // reading, so a file that fails to open or parse keeps its cached failure until it changes on
    // disk.
    if (file != m_file || !(now == m_stamp)) {
        forget();
        m_file = file;
        m_stamp = now;
        if (now.size > kMaxFileSize) {
            m_fileResult = fail(Status::TooLarge, QStringLiteral("%1 bytes").arg(now.size));
        } else {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                m_fileResult = fail(Status::Unreadable, f.errorString());
            else
                m_fileResult = readTop(f.read(kMaxFileSize + 1), m_shapes);
        }
    }
    if (!m_fileResult.ok())
        return m_fileResult;
    // Each name is validated once per file version; later requests for it, even a missing or
    // malformed one, return the stored Result.
    auto it = m_byName.constFind(shapeName);
    if (it == m_byName.cend())
        it = m_byName.insert(shapeName, readShape(m_shapes, shapeName));
    return *it;
}

ShapeLibrary::Result ShapeLibrary::parse(const QByteArray &bytes, const QString &shapeName)
{
    QJsonObject shapes;
    Result top = readTop(bytes, shapes);
    if (!top.ok())
        return top;
    return readShape(shapes, shapeName);
}

// Wraps the single object as a one-entry library so it goes through exactly the checks of a file
// entry.
ShapeLibrary::Result ShapeLibrary::fromJson(const QJsonObject &shape, const QString &shapeName)
{
    QJsonObject shapes;
    shapes.insert(shapeName, shape);
    return readShape(shapes, shapeName);
}

// Points are numbered 1..n in vector order, which is the numbering readShape() requires, so the
// output validates again as long as the shape itself is valid.
QJsonObject ShapeLibrary::toJson(const LibraryShape &shape)
{
    QJsonArray points;
    for (std::size_t i = 0; i < shape.points.size(); ++i)
        points.append(QJsonObject{{QStringLiteral("n"), int(i + 1)},
                                  {QStringLiteral("x"), shape.points[i].x()},
                                  {QStringLiteral("y"), shape.points[i].y()}});
    return QJsonObject{{QStringLiteral("width"), shape.size.width()},
                       {QStringLiteral("height"), shape.size.height()},
                       {QStringLiteral("points"), points},
                       {QStringLiteral("svg"), QString::fromUtf8(shape.svg)}};
}

ShapeLibrary::Result ShapeLibrary::readTop(const QByteArray &bytes, QJsonObject &shapes)
{
    if (bytes.size() > kMaxFileSize)
        return fail(Status::TooLarge, QStringLiteral("%1 bytes").arg(bytes.size()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return fail(Status::NotALibrary, error.errorString());
    const QJsonObject top = doc.object();
    // The header needs the exact format name, a whole-number version equal to kFormatVersion and a
    // "shapes" object; each failing check returns its own Status.
    if (top.value(QLatin1String("format")).toString() != QLatin1String(kFormatName))
        return fail(Status::NotALibrary, QStringLiteral("format is not %1").arg(QLatin1String(kFormatName)));
    const QJsonValue version = top.value(QLatin1String("version"));
    if (!isWholeNumber(version) || version.toInt() != kFormatVersion)
        return fail(Status::WrongVersion, QStringLiteral("version %1").arg(version.toVariant().toString()));
    if (!top.value(QLatin1String("shapes")).isObject())
        return fail(Status::NotALibrary, QStringLiteral("no shapes"));
    shapes = top.value(QLatin1String("shapes")).toObject();
    return Result{Status::Ok, nullptr, {}};
}

ShapeLibrary::Result ShapeLibrary::readShape(const QJsonObject &shapes, const QString &shapeName)
{
    const QJsonValue entry = shapes.value(shapeName);
    if (!entry.isObject())
        return fail(Status::NoSuchShape, shapeName);
    const QJsonObject o = entry.toObject();

    const QJsonValue w = o.value(QLatin1String("width"));
    const QJsonValue h = o.value(QLatin1String("height"));
    if (!isFiniteNumber(w) || !isFiniteNumber(h))
        return fail(Status::BadGeometry, QStringLiteral("size missing"));
    const double width = w.toDouble();
    const double height = h.toDouble();
    if (width <= 0 || height <= 0 || width > kMaxShapeExtent || height > kMaxShapeExtent)
        return fail(Status::BadGeometry, QStringLiteral("size %1 x %2").arg(width).arg(height));

    const QJsonValue pointsValue = o.value(QLatin1String("points"));
    if (!pointsValue.isArray())
        return fail(Status::BadPoints, QStringLiteral("no points"));
    const QJsonArray points = pointsValue.toArray();
    // The point count must lie between kMinConnectionPoints and 1000, and every number must be
    // unique within 1..count. With count entries that makes the numbers exactly 1..count, so every
    // slot of shape->points is filled and none keeps its default.
    const int count = int(points.size());
    if (count < kMinConnectionPoints || count > 1000)
        return fail(Status::BadPoints, QStringLiteral("%1 points").arg(count));
    auto shape = std::make_shared<LibraryShape>();
    shape->name = shapeName;
    shape->size = QSizeF(width, height);
    shape->points.assign(std::size_t(count), QPointF());
    std::vector<bool> seen(std::size_t(count), false);
    for (const QJsonValue &pv : points) {
        // A point entry that is not an object becomes an empty object here, so it fails below as a
        // malformed point.
        const QJsonObject p = pv.toObject();
        const QJsonValue n = p.value(QLatin1String("n"));
        const QJsonValue x = p.value(QLatin1String("x"));
        const QJsonValue y = p.value(QLatin1String("y"));
        if (!isWholeNumber(n) || !isFiniteNumber(x) || !isFiniteNumber(y))
            return fail(Status::BadPoints, QStringLiteral("malformed point"));
        const int number = n.toInt();
        if (number < 1 || number > count || seen[std::size_t(number - 1)])
            return fail(Status::BadPoints, QStringLiteral("point number %1").arg(number));
        const double px = x.toDouble();
        const double py = y.toDouble();
        // Points may sit on the shape's edges: for a 40 x 20 shape, (40, 0) passes and (40.5, 0)
        // fails.
        if (px < 0 || py < 0 || px > width || py > height)
            return fail(Status::BadPoints, QStringLiteral("point %1 outside the shape").arg(number));
        seen[std::size_t(number - 1)] = true;
        shape->points[std::size_t(number - 1)] = QPointF(px, py);
    }

    const QJsonValue svg = o.value(QLatin1String("svg"));
    if (!svg.isString() || svg.toString().trimmed().isEmpty())
        return fail(Status::BadPicture, QStringLiteral("no picture"));
    shape->svg = svg.toString().toUtf8();
    // The renderer is only used to check that the SVG text loads and is valid, then discarded; the
    // raw UTF-8 bytes are what the shape keeps.
    QSvgRenderer renderer;
    if (!renderer.load(shape->svg) || !renderer.isValid())
        return fail(Status::BadPicture, QStringLiteral("picture does not parse"));
    return Result{Status::Ok, std::move(shape), {}};
}

} // namespace rw
