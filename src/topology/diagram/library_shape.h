#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

namespace rw {

// One validated shape of the shape library: its picture, its size in diagram
// units (at zoom 1) and its numbered connection points. Shared, never
// changed, by every device group drawn with it.
struct LibraryShape
{
    QString name;
    QSizeF size;
    std::vector<QPointF> points; // points[n - 1] is connection point n, in shape units
    QByteArray svg;

    std::optional<QPointF> point(int number) const
    {
        if (number < 1 || number > int(points.size()))
            return std::nullopt;
        return points[std::size_t(number - 1)];
    }
};

} // namespace rw
