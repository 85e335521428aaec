#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

namespace rw {

// One end of a connector line: its connection point and the bounds of the
// device it belongs to.
struct RouteEnd
{
    QPointF point;
    QRectF box;
};

struct RouteLimits
{
    // Room kept between a route and every device.
    qreal clearance = 10;
    // What one bend costs, in diagram units of length.
    qreal bendPenalty = 40;
    // The first search window: the two ends' boxes grown by this much. It
    // grows fourfold while no route is found inside it.
    qreal margin = 200;
    // A window with more devices than this is not searched (the line keeps
    // its plain routing); keeps a double click on a crowded drawing quick.
    int maxObstacles = 400;
    // Search steps per window.
    int maxSteps = 400000;
};

// Appends the bounds of every device (other than the two ends' own) that
// intersects the window.
using ObstacleQuery = std::function<void(const QRectF &window, std::vector<QRectF> &out)>;

// The polyline from from.point to to.point in horizontal and vertical
// pieces: it leaves each end's box the shortest way out, then runs around
// the other devices (and the two boxes) at the clearance, with as few bends
// and as little length as it can. Nullopt when no such route exists within
// the limits (an end boxed in by devices, or a window too crowded).
std::optional<QPolygonF> routeOrthogonal(const RouteEnd &from, const RouteEnd &to,
                                         const ObstacleQuery &obstacles, const RouteLimits &limits = {});

} // namespace rw
