// Physics2DExtensions: the 2D point query as scripts call it, with a point or its two coordinates.
#pragma once

#include "platform/engine/math.h"

namespace fx {
class Collider2D;
}

class Physics2DExtensions {
public:
    // The first 2D collider that overlaps the point, or null.
    static fx::Collider2D* OverlapPoint(engine::Vector2 point);
    static fx::Collider2D* OverlapPoint(float x, float y) { return OverlapPoint(engine::Vector2{x, y}); }
};
