// Turning a collider's outline into pieces Box2D accepts: convex, counter-clockwise, 3 to 8
// points, no two points closer than the engine's slop, a positive area.
//
// A convex outline of up to 8 points stays one piece; a longer or concave one is cut into
// triangles (ear clipping), dropping slivers too thin to simulate. Repeated and collinear points
// are removed first. An outline that is not finite, has fewer than 3 distinct points, no area, or
// crosses itself gives no pieces and a description of the problem.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace fx {

constexpr int MAX_POLYGON_POINTS = 8;
// Closest two points of a piece may be (Box2D welds closer ones, and then refuses the piece).
constexpr float POLYGON_MIN_EDGE = 0.01f;
constexpr float POLYGON_MIN_AREA = 1e-5f;

struct ConvexPieces {
    std::vector<std::vector<engine::Vector2>> pieces;
    std::string problem;  // empty when the outline was usable
};

ConvexPieces SplitIntoConvexPieces(std::span<const engine::Vector2> outline);

}  // namespace fx
