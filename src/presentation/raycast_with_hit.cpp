/*
 * Wraps the 3D and 2D physics queries so that each returns its hit record by value.
 */
#include "presentation/raycast_with_hit.h"

fx::RaycastHit RaycastWithHit::Raycast(const fx::Ray& ray) {
    // A mask of -1 has every bit set, so no layer is filtered out.
    return RaycastWithLengthAndLayerMask(ray, fx::Physics::UNLIMITED, -1);
}

fx::RaycastHit RaycastWithHit::RaycastWithLengthAndLayerMask(const fx::Ray& ray, float maxDistance, int layerMask) {
    fx::RaycastHit hit;
    // The call's own result is not needed: a miss shows in the record.
    fx::Physics::Raycast(ray, hit, maxDistance, layerMask);
    return hit;
}

fx::RaycastHit2D RaycastWithHit::Raycast2D(engine::Vector2 origin, engine::Vector2 direction) {
    return fx::Physics2D::Raycast(origin, direction);
}

fx::RaycastHit2D RaycastWithHit::Raycast2DWithLengthAndLayerMask(const fx::Ray& ray, float maxDistance, int layerMask) {
    return fx::Physics2D::GetRayIntersection(ray, maxDistance, layerMask);
}
