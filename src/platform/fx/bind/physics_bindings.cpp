// Registrations of the 2D colliders and queries and the 3D box ray cast (see fx_bindings.h).
#include <optional>
#include <tuple>
#include <vector>

#include "platform/fx/bind/fx_bindings_parts.h"
#include "platform/fx/physics2d.h"
#include "platform/fx/physics3d.h"
#include "platform/render/bind/shared_converters.h"

namespace fx {

using engine::Vector2;
using engine::Vector3;

void BindPhysics(lua::Binder& b) {
    // The factory stores the direction exactly as given and does not normalise it, so a script
    // that needs a unit vector must pass one.
    b.Class<Ray>("Engine.Ray")
        .ValueType()
        .Constructor<>()
        .Factory([](const Vector3& origin, const Vector3& direction) { return Ray{origin, direction}; })
        .Field("origin", &Ray::origin)
        .Field("direction", &Ray::direction);

    // The base of the three shapes below, which inherit offset, isTrigger, OverlapPoint and
    // shapeCount and add only their own dimensions. It gets no component access itself, so scripts
    // find and add colliders through a concrete class.
    auto collider = b.Class<Collider2D>("Engine.Collider2D");
    collider.Base<engine::Behaviour>()
        .Property("offset", &Collider2D::offset, &Collider2D::SetOffset)
        .Field("isTrigger", &Collider2D::isTrigger)
        .Method("OverlapPoint", &Collider2D::OverlapPoint)
        .Property("shapeCount", [](Collider2D& c) { return c.shapeCount(); });
    auto box = b.Class<BoxCollider2D>("Engine.BoxCollider2D");
    box.Base<Collider2D>().Property("size", &BoxCollider2D::size, &BoxCollider2D::SetSize);
    lua::ComponentAccess(box);
    auto circle = b.Class<CircleCollider2D>("Engine.CircleCollider2D");
    circle.Base<Collider2D>().Property("radius", &CircleCollider2D::radius, &CircleCollider2D::SetRadius);
    lua::ComponentAccess(circle);
    auto polygon = b.Class<PolygonCollider2D>("Engine.PolygonCollider2D");
    // The outline is replaced as a whole: the assigned Lua list becomes a vector and goes to
    // SetPoints. There is no binding for changing a single point.
    polygon.Base<Collider2D>().Property("points", &PolygonCollider2D::points,
                                        [](PolygonCollider2D& p, std::vector<Vector2> points) { p.SetPoints(points); });
    lua::ComponentAccess(polygon);

    b.Class<RaycastHit2D>("Engine.RaycastHit2D")
        .ValueType()
        .Property("collider", [](const RaycastHit2D& h) { return h.collider; })
        .Field("point", &RaycastHit2D::point)
        .Field("normal", &RaycastHit2D::normal)
        .Field("distance", &RaycastHit2D::distance)
        .Field("fraction", &RaycastHit2D::fraction);

    // An empty type that stands in as the class key, since the queries are static and have no
    // object.
    struct Physics2DTag {};
    b.Class<Physics2DTag>("Engine.Physics2D")
        .StaticFunction("OverlapPoint", [](const Vector2& p, std::optional<int> mask) { return Physics2D::OverlapPoint(p, mask.value_or(-1)); })
        .StaticFunction("OverlapPoint", [](float x, float y) { return Physics2D::OverlapPoint({x, y}); })
        .Params({"point", "layerMask"})
        .StaticFunction("OverlapPointAll", [](const Vector2& p, std::optional<int> mask) { return Physics2D::OverlapPointAll(p, mask.value_or(-1)); })
        .Params({"point", "layerMask"})
        .StaticFunction("Raycast", [](const Vector2& origin, const Vector2& direction, std::optional<float> distance, std::optional<int> mask) {
            // Omitted limits are filled in here: Raycast(origin, direction) uses UNLIMITED for the
            // distance and -1 for the mask. An int of -1 has every bit set, so no layer bit is
            // excluded.
            return Physics2D::Raycast(origin, direction, distance.value_or(Physics2D::UNLIMITED), mask.value_or(-1));
        })
        .Params({"origin", "direction", "distance", "layerMask"})
        .StaticFunction("GetRayIntersection", [](const Ray& ray, std::optional<float> distance, std::optional<int> mask) {
            // The same defaults as Raycast, so GetRayIntersection(ray, 10) becomes
            // GetRayIntersection(ray, 10, -1).
            return Physics2D::GetRayIntersection(ray, distance.value_or(Physics2D::UNLIMITED), mask.value_or(-1));
        })
        .Params({"ray", "distance", "layerMask"})
        .StaticFunction("SyncTransforms", &Physics2D::SyncTransforms);

    auto box3 = b.Class<BoxCollider>("Engine.BoxCollider");
    // Center and size are bound as plain fields, unlike the 2D shapes, whose changes pass through
    // setters.
    box3.Base<engine::Behaviour>().Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
    lua::ComponentAccess(box3);
    b.Class<RaycastHit>("Engine.RaycastHit")
        .ValueType()
        .Property("collider", [](const RaycastHit& h) { return h.collider; })
        .Field("point", &RaycastHit::point)
        .Field("normal", &RaycastHit::normal)
        .Field("distance", &RaycastHit::distance);
    struct PhysicsTag {};
    // Raycast(ray [, maxDistance [, layerMask]]) -> hit?, hit record
    b.Class<PhysicsTag>("Engine.Physics")
        .StaticFunction("Raycast", [](const Ray& ray, std::optional<float> maxDistance, std::optional<int> mask) {
            // C++ fills this record through a reference, which Lua cannot do, so it is created
            // here and returned beside the flag.
            RaycastHit hit;
            const bool found = Physics::Raycast(ray, hit, maxDistance.value_or(Physics::UNLIMITED), mask.value_or(-1));
            // The record is returned even when nothing was hit, so scripts must test the first
            // result before they read the second.
            return std::make_tuple(found, hit);
        })
        .Params({"ray", "maxDistance", "layerMask"});
}

}  // namespace fx
