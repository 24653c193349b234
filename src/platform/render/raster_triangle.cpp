/*
 * Finds the pixels a triangle covers and reports them to the sink, as at most one horizontal span
 * per row. Corners are snapped to 1/256 of a pixel and put into one winding; integer edge
 * functions then decide coverage, while the varyings' gradients are solved in doubles from the
 * same snapped corners. Rows run from the smallest y upwards.
 */
#include "platform/render/raster_triangle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace render {
namespace {

constexpr int SUB_BITS = 8;
constexpr std::int64_t SUB = 1 << SUB_BITS;
constexpr std::int64_t HALF = SUB / 2;

struct FixedPoint {
    std::int64_t x, y;
};

FixedPoint ToFixed(const RasterVertex& v) {
    return {static_cast<std::int64_t>(std::lround(v.x * static_cast<float>(SUB))),
            static_cast<std::int64_t>(std::lround(v.y * static_cast<float>(SUB)))};
}

// E(p) = (b - a) x (p - a): positive on the inside of a counter-clockwise (on screen: y down,
// clockwise-looking) triangle after orientation.
struct Edge {
    std::int64_t dx, dy;  // b - a
    // Edge values are integers, so -1 excludes exactly the centres lying on the edge, where the
    // value would be 0.
    std::int64_t bias;    // 0 on top and left edges, -1 elsewhere (those pixels belong to the neighbour)
    FixedPoint a;
    std::int64_t At(std::int64_t px, std::int64_t py) const { return dx * (py - a.y) - dy * (px - a.x) + bias; }
};

Edge MakeEdge(FixedPoint a, FixedPoint b) {
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    // With y down and the inside positive, a level edge running right has the interior below it,
    // and an edge running up has it to the right.
    const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    return {dx, dy, topLeft ? 0 : -1, a};
}

}  // namespace

void RasterizeTriangle(const RasterVertex& a, const RasterVertex& b0, const RasterVertex& c0, int count,
                       const RectInt& bounds, SpanSink& sink) {
    if (bounds.empty()) return;
    // Phrased as a negated range test so that NaN, which fails every comparison, is rejected
    // before rounding.
    for (const RasterVertex* v : {&a, &b0, &c0})
        if (!(v->x > -16777216.0f && v->x < 16777216.0f && v->y > -16777216.0f && v->y < 16777216.0f)) return;
    const FixedPoint fa = ToFixed(a);
    FixedPoint fb = ToFixed(b0), fc = ToFixed(c0);
    const RasterVertex* b = &b0;
    const RasterVertex* c = &c0;
    std::int64_t area = (fb.x - fa.x) * (fc.y - fa.y) - (fb.y - fa.y) * (fc.x - fa.x);
    if (area == 0) return;
    // Points and vertex pointers are swapped together so each corner keeps its own varyings;
    // corner a stays put as the origin of the planes.
    if (area < 0) {
        std::swap(fb, fc);
        std::swap(b, c);
        area = -area;
    }
    const Edge e0 = MakeEdge(fa, fb), e1 = MakeEdge(fb, fc), e2 = MakeEdge(fc, fa);

    // Pixel rows and columns whose centres may be covered, inside the bounds.
    auto firstCentre = [](std::int64_t lo) { return static_cast<int>((lo - HALF + SUB - 1) >> SUB_BITS); };
    // Centres sit at 256 * i + 128: a right end of 384 gives column 1, and 383 gives column 0.
    auto lastCentre = [](std::int64_t hi) { return static_cast<int>((hi - HALF) >> SUB_BITS); };
    const int x0 = std::max(bounds.x, firstCentre(std::min({fa.x, fb.x, fc.x})));
    const int x1 = std::min(bounds.x + bounds.width - 1, lastCentre(std::max({fa.x, fb.x, fc.x})));
    const int y0 = std::max(bounds.y, firstCentre(std::min({fa.y, fb.y, fc.y})));
    const int y1 = std::min(bounds.y + bounds.height - 1, lastCentre(std::max({fa.y, fb.y, fc.y})));
    if (x0 > x1 || y0 > y1) return;

    // Varying planes q(x, y) = q0 + A (x - xa) + B (y - ya), on the snapped positions.
    const double ax = static_cast<double>(fa.x) / SUB, ay = static_cast<double>(fa.y) / SUB;
    const double bx = static_cast<double>(fb.x) / SUB - ax, by = static_cast<double>(fb.y) / SUB - ay;
    const double cx = static_cast<double>(fc.x) / SUB - ax, cy = static_cast<double>(fc.y) / SUB - ay;
    // The same quantity as the area but in pixel units, which is why degenerate triangles must
    // return before the divisions below.
    const double det = bx * cy - cx * by;
    double gradX[MAX_VARYINGS], gradY[MAX_VARYINGS];
    float step[MAX_VARYINGS], start[MAX_VARYINGS];
    // The arrays have a fixed size, so count must not exceed MAX_VARYINGS.
    for (int k = 0; k < count; ++k) {
        const double q0 = a.varyings[k], q1 = b->varyings[k] - q0, q2 = c->varyings[k] - q0;
        gradX[k] = (q1 * cy - q2 * by) / det;
        gradY[k] = (q2 * bx - q1 * cx) / det;
        step[k] = static_cast<float>(gradX[k]);
    }

    for (int y = y0; y <= y1; ++y) {
        const std::int64_t py = static_cast<std::int64_t>(y) * SUB + HALF;
        std::int64_t px = static_cast<std::int64_t>(x0) * SUB + HALF;
        std::int64_t w0 = e0.At(px, py), w1 = e1.At(px, py), w2 = e2.At(px, py);
        // An edge function is linear, so moving one pixel right adds a constant and the loop needs
        // no multiplications.
        const std::int64_t s0 = -e0.dy * SUB, s1 = -e1.dy * SUB, s2 = -e2.dy * SUB;
        int runStart = -1, runEnd = -1;
        for (int x = x0; x <= x1; ++x) {
            // The OR is negative as soon as one value has its sign bit set, so a single test
            // covers three edges.
            if ((w0 | w1 | w2) >= 0) {
                if (runStart < 0) runStart = x;
                runEnd = x + 1;
            } else if (runStart >= 0) {
                break;  // convex: one run per row
            }
            w0 += s0;
            w1 += s1;
            w2 += s2;
        }
        // A thin triangle can pass between the pixel centres of a row.
        if (runStart < 0) continue;
        const double dx = runStart + 0.5 - ax, dy = y + 0.5 - ay;
        // Evaluated afresh from corner a for each row, so rounding errors do not build up down the
        // triangle.
        for (int k = 0; k < count; ++k) start[k] = static_cast<float>(a.varyings[k] + gradX[k] * dx + gradY[k] * dy);
        sink.Span(y, runStart, runEnd, start, step);
    }
}

}  // namespace render
