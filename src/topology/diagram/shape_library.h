#pragma once

#include "topology/diagram/library_shape.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <memory>

namespace rw {

// Reader of the shape library file (sys/NewTarnwickLib.lib): a small JSON
// document with a format name and version, holding shapes by name, each with
// its size, numbered connection points and its picture as SVG text.
//
// A file is parsed once and then re-checked by size and modification time on
// every request, so thousands of devices share one parse while a file that is
// deleted or replaced meanwhile is noticed at the next request.
class ShapeLibrary
{
public:
    static constexpr const char *kFormatName = "ringwatch-shape-library";
    static constexpr int kFormatVersion = 1;
    static constexpr int kMinConnectionPoints = 18;
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
    static constexpr double kMaxShapeExtent = 10000;

    enum class Status {
        Ok,
        Missing,      // no such file
        Unreadable,   // cannot be opened or read
        TooLarge,     // larger than kMaxFileSize
        NotALibrary,  // not a JSON object, or another format name
        WrongVersion, // a version this reader does not know
        NoSuchShape,  // the library has no shape of that name
        BadGeometry,  // size missing, not positive or absurd
        BadPoints,    // fewer than 18 points, gaps, duplicates or outside the shape
        BadPicture,   // SVG text missing or not a valid picture
    };

    struct Result
    {
        Status status = Status::Missing;
        std::shared_ptr<const LibraryShape> shape; // set when status is Ok
        QString detail;                            // why it was refused (for the error log)
        bool ok() const { return status == Status::Ok; }
    };

    // The named shape of the library file, from the cache while the file is
    // unchanged on disk.
    Result shape(const QString &file, const QString &shapeName);
    // Drops the cache; the next request reads the file again.
    void forget();

    // Validates a whole library text and returns the named shape.
    static Result parse(const QByteArray &bytes, const QString &shapeName);
    // One shape in the library's JSON form ({"width", "height", "points",
    // "svg"}), validated as in a library file; and back.
    static Result fromJson(const QJsonObject &shape, const QString &shapeName);
    static QJsonObject toJson(const LibraryShape &shape);

private:
    struct Stamp
    {
        qint64 size = -1;
        qint64 mtimeNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    static bool stat(const QString &file, Stamp &stamp);
    static Result fail(Status status, const QString &detail) { return Result{status, nullptr, detail}; }
    static Result readTop(const QByteArray &bytes, QJsonObject &shapes);
    static Result readShape(const QJsonObject &shapes, const QString &shapeName);

    QString m_file;
    Stamp m_stamp;
    Result m_fileResult; // outcome of reading the file as a whole
    QJsonObject m_shapes;
    QHash<QString, Result> m_byName;
};

} // namespace rw
