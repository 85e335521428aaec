#include "topology/diagram/line_router.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <tuple>

namespace rw {

namespace {

// Directions of travel; NoDir for an end that needs no way out of its box.
enum Dir { Right, Left, Down, Up, NoDir };

Dir opposite(Dir d)
{
    switch (d) {
    case Right:
        return Left;
    case Left:
        return Right;
    case Down:
        return Up;
    case Up:
        return Down;
    default:
        return NoDir;
    }
}

// A device grown by the clearance. Kept as edges, not as a QRectF: a way
// out of a box must land exactly on its grown edge, and x + width - c is not
// always x - c + (width + 2c) in floating point.
struct Box
{
    qreal l, t, r, b;
};

Box grown(const QRectF &rect, qreal c)
{
    return {rect.left() - c, rect.top() - c, rect.right() + c, rect.bottom() + c};
}

bool holds(const Box &o, QPointF p)
{
    return o.l < p.x() && p.x() < o.r && o.t < p.y() && p.y() < o.b;
}

// Whether the horizontal or vertical segment runs through the box's inside
// (running along its edge is fine).
bool crosses(const Box &o, QPointF a, QPointF b)
{
    if (a.y() == b.y())
        return o.t < a.y() && a.y() < o.b &&
               std::max(std::min(a.x(), b.x()), o.l) < std::min(std::max(a.x(), b.x()), o.r);
    return o.l < a.x() && a.x() < o.r &&
           std::max(std::min(a.y(), b.y()), o.t) < std::min(std::max(a.y(), b.y()), o.b);
}

struct Exit
{
    QPointF point; // clearance beyond the side of the box
    Dir dir;       // from the connection point out
};

// The shortest way out of the end's box; of two equally short ways, the one
// towards the other end.
Exit exitFrom(const RouteEnd &end, QPointF toward, qreal c)
{
    const QRectF &box = end.box;
    const QPointF p = end.point;
    const qreal room[] = {box.right() - p.x(), p.x() - box.left(), box.bottom() - p.y(), p.y() - box.top()};
    if (*std::min_element(std::begin(room), std::end(room)) < 0)
        return {p, NoDir}; // a point outside its own box is already out
    const qreal pull[] = {toward.x() - p.x(), p.x() - toward.x(), toward.y() - p.y(), p.y() - toward.y()};
    int best = 0;
    for (int d = 1; d < 4; ++d) {
        if (room[d] < room[best] || (room[d] == room[best] && pull[d] > pull[best]))
            best = d;
    }
    const Box g = grown(box, c);
    switch (Dir(best)) {
    case Right:
        return {{g.r, p.y()}, Right};
    case Left:
        return {{g.l, p.y()}, Left};
    case Down:
        return {{p.x(), g.b}, Down};
    default:
        return {{p.x(), g.t}, Up};
    }
}

// Drops repeated points and the middle one of three on one line.
QPolygonF simplified(const QPolygonF &in)
{
    QPolygonF out;
    for (const QPointF &p : in) {
        if (!out.isEmpty() && out.last() == p)
            continue;
        if (out.size() >= 2) {
            const QPointF &a = out[out.size() - 2];
            const QPointF &b = out.last();
            if ((a.x() == b.x() && b.x() == p.x()) || (a.y() == b.y() && b.y() == p.y()))
                out.removeLast();
        }
        out.append(p);
    }
    return out;
}

// A* over the orthogonal visibility grid of the window: the grid lines are
// the obstacles' edges, the window's edges and the two ways out; a state is
// a grid point plus the direction it was reached in, so that a bend can be
// charged for. Obstacles are already grown and are all the window holds.
std::optional<QPolygonF> searchWindow(const QRectF &window, const std::vector<Box> &boxes, const Exit &a,
                                      const Exit &z, const RouteLimits &limits)
{
    std::vector<qreal> xs{window.left(), window.right(), a.point.x(), z.point.x()};
    std::vector<qreal> ys{window.top(), window.bottom(), a.point.y(), z.point.y()};
    auto clampX = [&](qreal x) { return std::clamp(x, window.left(), window.right()); };
    auto clampY = [&](qreal y) { return std::clamp(y, window.top(), window.bottom()); };
    for (const Box &o : boxes) {
        xs.push_back(clampX(o.l));
        xs.push_back(clampX(o.r));
        ys.push_back(clampY(o.t));
        ys.push_back(clampY(o.b));
    }
    for (auto *v : {&xs, &ys}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    const int nx = int(xs.size());
    const int ny = int(ys.size());
    auto ix = [&](qreal x) { return int(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin()); };
    auto iy = [&](qreal y) { return int(std::lower_bound(ys.begin(), ys.end(), y) - ys.begin()); };

    // Blocked grid edges, counted with two 2-D difference arrays: h for the
    // edge from (i, j) to (i + 1, j), v for the one from (i, j) to (i, j + 1).
    const int stride = nx + 1;
    std::vector<int> h(std::size_t(stride) * std::size_t(ny + 1));
    std::vector<int> v(h.size());
    auto addRect = [&](std::vector<int> &d, int i0, int i1, int j0, int j1) {
        if (i0 > i1 || j0 > j1)
            return;
        d[std::size_t(j0 * stride + i0)] += 1;
        d[std::size_t(j0 * stride + i1 + 1)] -= 1;
        d[std::size_t((j1 + 1) * stride + i0)] -= 1;
        d[std::size_t((j1 + 1) * stride + i1 + 1)] += 1;
    };
    for (const Box &o : boxes) {
        const int li = ix(clampX(o.l)), ri = ix(clampX(o.r));
        const int tj = iy(clampY(o.t)), bj = iy(clampY(o.b));
        // Grid lines on a clipped side still run through the obstacle.
        const bool cl = o.l<window.left(), cr = o.r> window.right();
        const bool ct = o.t<window.top(), cb = o.b> window.bottom();
        addRect(h, li, ri - 1, ct ? tj : tj + 1, cb ? bj : bj - 1);
        addRect(v, cl ? li : li + 1, cr ? ri : ri - 1, tj, bj - 1);
    }
    for (auto *d : {&h, &v}) {
        for (int j = 0; j <= ny; ++j) {
            for (int i = 0; i <= nx; ++i) {
                int &cell = (*d)[std::size_t(j * stride + i)];
                if (i > 0)
                    cell += (*d)[std::size_t(j * stride + i - 1)];
                if (j > 0)
                    cell += (*d)[std::size_t((j - 1) * stride + i)];
                if (i > 0 && j > 0)
                    cell -= (*d)[std::size_t((j - 1) * stride + i - 1)];
            }
        }
    }
    auto open = [&](int i, int j, int dir, int &ni, int &nj) {
        ni = i;
        nj = j;
        switch (dir) {
        case Right:
            return ++ni < nx && h[std::size_t(j * stride + i)] == 0;
        case Left:
            return --ni >= 0 && h[std::size_t(j * stride + ni)] == 0;
        case Down:
            return ++nj < ny && v[std::size_t(j * stride + i)] == 0;
        default:
            return --nj >= 0 && v[std::size_t(nj * stride + i)] == 0;
        }
    };

    const int nodes = nx * ny;
    const int done = nodes * 4; // reached the goal and turned into its way in
    std::vector<double> cost(std::size_t(done + 1), std::numeric_limits<double>::infinity());
    std::vector<int> parent(cost.size(), -1);
    using Entry = std::tuple<double, double, int>; // estimate, cost, state
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    const int gi = ix(z.point.x()), gj = iy(z.point.y());
    auto estimate = [&](int node) {
        return std::abs(xs[std::size_t(node % nx)] - xs[std::size_t(gi)]) +
               std::abs(ys[std::size_t(node / nx)] - ys[std::size_t(gj)]);
    };
    auto relax = [&](int state, double c, int from) {
        if (c < cost[std::size_t(state)]) {
            cost[std::size_t(state)] = c;
            parent[std::size_t(state)] = from;
            queue.emplace(c + (state == done ? 0 : estimate(state / 4)), c, state);
        }
    };
    const int start = iy(a.point.y()) * nx + ix(a.point.x());
    const int goal = gj * nx + gi;
    for (int d = 0; d < 4; ++d) {
        if (a.dir == NoDir || a.dir == d)
            relax(start * 4 + d, 0, -1);
    }
    // The way in runs from the goal's grid point into the box.
    const Dir in = opposite(z.dir);
    int steps = 0;
    while (!queue.empty()) {
        const auto [est, c, state] = queue.top();
        queue.pop();
        if (c > cost[std::size_t(state)])
            continue;
        if (state == done)
            break;
        if (++steps > limits.maxSteps)
            return std::nullopt;
        const int node = state / 4;
        const int dir = state % 4;
        const int i = node % nx, j = node / nx;
        if (node == goal)
            relax(done, c + (in != NoDir && in != dir ? limits.bendPenalty : 0), state);
        for (int nd = 0; nd < 4; ++nd) {
            int ni, nj;
            if (nd == opposite(Dir(dir)) || !open(i, j, nd, ni, nj))
                continue;
            const double length = std::abs(xs[std::size_t(ni)] - xs[std::size_t(i)]) +
                                  std::abs(ys[std::size_t(nj)] - ys[std::size_t(j)]);
            relax((nj * nx + ni) * 4 + nd, c + length + (nd != dir ? limits.bendPenalty : 0), state);
        }
    }
    if (parent[std::size_t(done)] < 0)
        return std::nullopt;
    QPolygonF points;
    for (int s = parent[std::size_t(done)]; s >= 0; s = parent[std::size_t(s)]) {
        const int node = s / 4;
        points.prepend(QPointF(xs[std::size_t(node % nx)], ys[std::size_t(node / nx)]));
    }
    return points;
}

} // namespace

std::optional<QPolygonF> routeOrthogonal(const RouteEnd &from, const RouteEnd &to,
                                         const ObstacleQuery &obstacles, const RouteLimits &limits)
{
    const qreal c = limits.clearance;
    const Exit a = exitFrom(from, to.point, c);
    const Exit z = exitFrom(to, from.point, c);
    const Box ownA = grown(from.box, c);
    const Box ownZ = grown(to.box, c);
    const QRectF reach =
        from.box.united(to.box).united(QRectF(from.point, to.point).normalized()).adjusted(-c, -c, c, c);
    qreal margin = limits.margin;
    std::vector<QRectF> found;
    std::vector<Box> boxes;
    // Each window four times the margin of the last; a handful covers any
    // drawing this console shows.
    for (int attempt = 0; attempt < 8; ++attempt, margin *= 4) {
        const QRectF window = reach.adjusted(-margin, -margin, margin, margin);
        found.clear();
        obstacles(window.adjusted(-c, -c, c, c), found);
        if (int(found.size()) > limits.maxObstacles)
            return std::nullopt;
        boxes.clear();
        bool clipped = false;
        for (const QRectF &rect : found) {
            const Box o = grown(rect, c);
            // A way out blocked by a device next to the box: no window helps.
            if (holds(o, a.point) || holds(o, z.point) || crosses(o, from.point, a.point) ||
                crosses(o, to.point, z.point))
                return std::nullopt;
            if (o.r <= window.left() || o.l >= window.right() || o.b <= window.top() ||
                o.t >= window.bottom())
                continue;
            clipped |=
                o.l < window.left() || o.r > window.right() || o.t < window.top() || o.b > window.bottom();
            boxes.push_back(o);
        }
        // A line leaves its own device once and does not cut back across
        // either end; unless the two stand so close that one holds the
        // other's way out.
        for (const Box &own : {ownA, ownZ}) {
            if (!holds(own, a.point) && !holds(own, z.point))
                boxes.push_back(own);
        }
        if (auto route = searchWindow(window, boxes, a, z, limits)) {
            route->prepend(from.point);
            route->append(to.point);
            return simplified(*route);
        }
        // With nothing cut by the window's edge, its border is free all
        // round: a route outside it could have run along it instead.
        if (!clipped)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace rw
