// Feeds arbitrary bytes to the shape library reader (sys/NewTarnwickLib.lib:
// ShapeLibrary::parse, the cached ShapeLibrary::shape on the file, and
// ShapeLibrary::fromJson / toJson for one shape).
//
// The shape asked for is the one every device is drawn with, and also the
// first shape the file names, so that libraries of other names are read to
// the end too.
//
// Checks besides the sanitizers':
//  - a shape read is within the reader's bounds: a positive size of at most
//    kMaxShapeExtent, 18 to 1000 connection points numbered without gaps,
//    each inside the shape, and a picture; a refusal carries no shape and
//    says why;
//  - the file read through the cache gives the same outcome as the bytes,
//    and the same shape again on a second request;
//  - round trips: a shape written with toJson reads back the same through
//    fromJson, and through a library file of its own written as text.

#include "fuzz_common.h"

#include "console/device_shapes.h"
#include "topology/diagram/shape_library.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace rw;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_shape_library: %s\n", what);
    std::abort();
}

bool SameShape(const LibraryShape &a, const LibraryShape &b)
{
    return a.name == b.name && a.size == b.size && a.points == b.points && a.svg == b.svg;
}

void CheckBounds(const ShapeLibrary::Result &r)
{
    if (!r.ok()) {
        if (r.shape || r.detail.isEmpty())
            Fail("a refusal with a shape or without a reason");
        return;
    }
    if (!r.shape)
        Fail("an accepted shape that is not there");
    const LibraryShape &s = *r.shape;
    const double w = s.size.width(), h = s.size.height();
    if (!(w > 0 && h > 0 && w <= ShapeLibrary::kMaxShapeExtent && h <= ShapeLibrary::kMaxShapeExtent))
        Fail("a shape size out of bounds");
    if (s.points.size() < std::size_t(ShapeLibrary::kMinConnectionPoints) || s.points.size() > 1000)
        Fail("a number of points out of bounds");
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        const QPointF p = s.points[i];
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || p.x() < 0 || p.y() < 0 || p.x() > w || p.y() > h)
            Fail("a connection point outside the shape");
        if (!s.point(int(i + 1)) || *s.point(int(i + 1)) != p)
            Fail("a point not found by its number");
    }
    if (s.point(0) || s.point(int(s.points.size()) + 1) || s.svg.trimmed().isEmpty())
        Fail("a point beyond the numbers, or no picture");
}

void CheckRoundTrips(const ShapeLibrary::Result &r, const QString &name)
{
    if (!r.ok())
        return;
    const QJsonObject json = ShapeLibrary::toJson(*r.shape);
    const ShapeLibrary::Result back = ShapeLibrary::fromJson(json, name);
    if (!back.ok() || !SameShape(*back.shape, *r.shape))
        Fail("a shape written with toJson does not read back");
    if (ShapeLibrary::toJson(*back.shape) != json)
        Fail("toJson of a shape read back differs");

    const QJsonObject library{{QStringLiteral("format"), QString::fromLatin1(ShapeLibrary::kFormatName)},
                              {QStringLiteral("version"), ShapeLibrary::kFormatVersion},
                              {QStringLiteral("shapes"), QJsonObject{{name, json}}}};
    const ShapeLibrary::Result file = ShapeLibrary::parse(QJsonDocument(library).toJson(), name);
    if (!file.ok() || !SameShape(*file.shape, *r.shape))
        Fail("a shape in a library file of its own does not read back");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    if (!rwfuzz::ScratchDir().isValid())
        Fail("no scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList names{DeviceShapes::kShapeName};
    const QJsonValue shapes = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("shapes"));
    if (shapes.isObject() && !shapes.toObject().isEmpty() && shapes.toObject().begin().key() != names.front())
        names << shapes.toObject().begin().key();

    const QString path = rwfuzz::ScratchDir().filePath(QStringLiteral("library.lib"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            Fail("cannot write the library file");
    }
    ShapeLibrary cache;
    for (const QString &name : names) {
        const ShapeLibrary::Result r = ShapeLibrary::parse(bytes, name);
        CheckBounds(r);
        const ShapeLibrary::Result fromFile = cache.shape(path, name);
        if (fromFile.status != r.status || (r.ok() && !SameShape(*fromFile.shape, *r.shape)))
            Fail("the file read through the cache differs from its bytes");
        const ShapeLibrary::Result cached = cache.shape(path, name);
        if (cached.status != r.status || cached.shape != fromFile.shape)
            Fail("a second request gives another outcome");
        CheckRoundTrips(r, name);
    }
    return 0;
}
