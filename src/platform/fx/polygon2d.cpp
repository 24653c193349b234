/*
 * Turns an outline into convex counter-clockwise pieces, or into a description of why it cannot.
 * The points pass through checks in a fixed order: finite values, simplification, area,
 * orientation and crossings. Only then is the outline kept whole or clipped into triangles. The
 * convexity and ear tests read a positive CrossZ as a left turn, so they depend on the reversal of
 * clockwise outlines before them.
 */
#include "platform/fx/polygon2d.h"

#include <algorithm>
#include <cmath>

namespace fx {

using engine::Vector2;

namespace {

// Twice the signed area of the triangle a, b, c, positive when c lies left of the line from a to
// b: (0,0), (1,0), (0,1) gives 1.
float CrossZ(Vector2 a, Vector2 b, Vector2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }
float Distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Shoelace sum, positive for counter-clockwise order: a unit square gives 1, or -1 when listed
// clockwise. It adds up in double because the products can nearly cancel far from the origin.
float SignedArea(const std::vector<Vector2>& p) {
    double a = 0;
    for (std::size_t i = 0, n = p.size(); i < n; ++i) {
        const Vector2 u = p[i], v = p[(i + 1) % n];
        a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    return static_cast<float>(a * 0.5);
}

// Drops points within the slop of their predecessor and points on the line of their neighbours.
std::vector<Vector2> Simplify(std::span<const Vector2> in) {
    // Each point is compared with the last one kept, so a dense run is thinned and not lost: x =
    // 0, 0.006, 0.012 keeps 0 and 0.012. The closing edge gets the same test from the end.
    std::vector<Vector2> p;
    for (Vector2 v : in)
        if (p.empty() || Distance(p.back(), v) >= POLYGON_MIN_EDGE) p.push_back(v);
    while (p.size() > 1 && Distance(p.front(), p.back()) < POLYGON_MIN_EDGE) p.pop_back();
    // Removing a point gives its neighbours new neighbours, so the scan starts again after each
    // removal. The tolerance grows with the squared distance from a to c, as the cross product
    // does.
    bool removed = true;
    while (removed && p.size() >= 3) {
        removed = false;
        for (std::size_t i = 0; i < p.size() && p.size() >= 3; ++i) {
            const Vector2 a = p[(i + p.size() - 1) % p.size()], b = p[i], c = p[(i + 1) % p.size()];
            if (std::fabs(CrossZ(a, b, c)) <= 1e-7f * (1 + Distance(a, c) * Distance(a, c))) {
                p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                break;
            }
        }
    }
    return p;
}

// Looks only at turns, which a star drawn in one stroke would also satisfy; the caller therefore
// rules out crossings first.
bool IsConvexCcw(const std::vector<Vector2>& p) {
    for (std::size_t i = 0, n = p.size(); i < n; ++i)
        if (CrossZ(p[i], p[(i + 1) % n], p[(i + 2) % n]) <= 0) return false;
    return true;
}

// Needs a, b, c counter-clockwise. Points on the border count as inside, so a corner touching an
// ear blocks it.
bool InsideTriangle(Vector2 a, Vector2 b, Vector2 c, Vector2 q) {
    return CrossZ(a, b, q) >= 0 && CrossZ(b, c, q) >= 0 && CrossZ(c, a, q) >= 0;
}

// Each segment must have its ends strictly on opposite sides of the other, so touching or
// collinear segments do not count as crossing.
bool SegmentsCross(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
    const float d1 = CrossZ(c, d, a), d2 = CrossZ(c, d, b), d3 = CrossZ(a, b, c), d4 = CrossZ(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool SelfIntersecting(const std::vector<Vector2>& p) {
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
            if (SegmentsCross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return true;
        }
    return false;
}

bool UsableTriangle(Vector2 a, Vector2 b, Vector2 c) {
    return CrossZ(a, b, c) * 0.5f >= POLYGON_MIN_AREA && Distance(a, b) >= POLYGON_MIN_EDGE &&
           Distance(b, c) >= POLYGON_MIN_EDGE && Distance(c, a) >= POLYGON_MIN_EDGE;
}

}  // namespace

ConvexPieces SplitIntoConvexPieces(std::span<const Vector2> outline) {
    ConvexPieces out;
    for (Vector2 v : outline)
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
            out.problem = "a point is not a finite number";
            return out;
        }
    std::vector<Vector2> p = Simplify(outline);
    if (p.size() < 3) {
        out.problem = "fewer than 3 distinct points that are not on one line";
        return out;
    }
    float area = SignedArea(p);
    if (std::fabs(area) < POLYGON_MIN_AREA) {
        out.problem = "the outline has no area";
        return out;
    }
    if (area < 0) std::reverse(p.begin(), p.end());
    if (SelfIntersecting(p)) {
        out.problem = "the outline crosses itself";
        return out;
    }
    if (p.size() <= static_cast<std::size_t>(MAX_POLYGON_POINTS) && IsConvexCcw(p)) {
        out.pieces.push_back(std::move(p));
        return out;
    }
    // Ear clipping: cut off a convex corner with no other point inside, until a triangle is left.
    while (p.size() > 3) {
        bool cut = false;
        for (std::size_t i = 0, n = p.size(); i < n; ++i) {
            const Vector2 a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
            // A reflex or straight corner cannot be an ear.
            if (CrossZ(a, b, c) <= 0) continue;
            bool empty = true;
            for (std::size_t k = 0; k < n && empty; ++k) {
                if (k == i || k == (i + 1) % n || k == (i + n - 1) % n) continue;
                empty = !InsideTriangle(a, b, c, p[k]);
            }
            if (!empty) continue;
            // A sliver is left out of the result, but its corner is still removed, so clipping can
            // go on with the rest.
            if (UsableTriangle(a, b, c)) out.pieces.push_back({a, b, c});
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
            cut = true;
            break;
        }
        // Triangles already cut are discarded, so a caller never gets part of an outline together
        // with a problem.
        if (!cut) {
            out.pieces.clear();
            out.problem = "the outline cannot be cut into triangles";
            return out;
        }
    }
    // Exactly three points remain here. An outline of n points thus gives at most n - 2 triangles,
    // for example 4 for an L shape with 6 corners.
    if (UsableTriangle(p[0], p[1], p[2])) out.pieces.push_back(p);
    if (out.pieces.empty()) out.problem = "every piece of the outline is too thin";
    return out;
}

}  // namespace fx
