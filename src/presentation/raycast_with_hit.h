// RaycastWithHit: the engine's ray casts with the hit record as the return value (scripts get no
// out parameters). Nothing hit gives an empty record (no collider, zero distance).
#pragma once

#include "platform/fx/physics2d.h"
#include "platform/fx/physics3d.h"

class RaycastWithHit {
public:
    static fx::RaycastHit Raycast(const fx::Ray& ray);
    static fx::RaycastHit RaycastWithLengthAndLayerMask(const fx::Ray& ray, float maxDistance, int layerMask);
    // The 2D ray from a point along a direction.
    static fx::RaycastHit2D Raycast2D(engine::Vector2 origin, engine::Vector2 direction);
    // The first 2D collider a 3D ray meets.
    static fx::RaycastHit2D Raycast2DWithLengthAndLayerMask(const fx::Ray& ray, float maxDistance, int layerMask);
};
