/*
 * Answers point and ray queries against the scene's 2D colliders, using Box2D for the geometry
 * only: the bodies are static, gravity is zero and no world is stepped. Enabling a collider just
 * puts it in a global list. Its body is made by Sync, which queries call first, and which also
 * rebuilds the fixtures after a change of shape or scale and moves the body after the node. The
 * queries then walk the list or cast through the worlds, and find the collider behind a fixture
 * through its user data. Disabling a collider destroys its body, and a world goes with its last
 * body.
 */
#include "platform/fx/physics2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/fx/polygon2d.h"

namespace fx {

using engine::Vector2;
using engine::Vector3;

// One Box2D world per scene, and the enabled colliders in the order they were enabled.
class PhysicsWorld2D {
public:
    explicit PhysicsWorld2D(const engine::Scene* scene) : scene(scene), world(b2Vec2(0, 0)) {}
    const engine::Scene* scene;
    b2World world;
    // Raised and lowered by hand next to CreateBody and DestroyBody. Release relies on it to know
    // when the world is empty.
    int bodies = 0;

    static std::map<const engine::Scene*, std::unique_ptr<PhysicsWorld2D>>& All() {
        static std::map<const engine::Scene*, std::unique_ptr<PhysicsWorld2D>> all;
        return all;
    }
    // The order matters to callers: where several colliders cover a point, OverlapPoint and the
    // start test of Raycast take the first in this list.
    static std::vector<Collider2D*>& Colliders() {
        static std::vector<Collider2D*> colliders;
        return colliders;
    }
    static PhysicsWorld2D& Of(const engine::Scene* scene) {
        auto& w = All()[scene];
        if (!w) w = std::make_unique<PhysicsWorld2D>(scene);
        return *w;
    }
    // Deletes the world once its count is zero, so callers lower the count first and must drop
    // their pointer afterwards.
    static void Release(PhysicsWorld2D* w) {
        if (w && w->bodies == 0) All().erase(w->scene);
    }
};

struct Collider2D::ShapeBuilder {
    b2Body* body;
    bool trigger;
    Collider2D* owner;
    int added = 0;
    // Box2D clones the shape, so callers can pass one from the stack. The owner goes into the user
    // data, from which NearestHit reads it back. Queries here do not test the sensor flag, so
    // triggers are found like solid colliders.
    void Add(const b2Shape& shape) {
        b2FixtureDef def;
        def.shape = &shape;
        def.isSensor = trigger;
        def.userData.pointer = reinterpret_cast<std::uintptr_t>(owner);
        body->CreateFixture(&def);
        ++added;
    }
};

namespace {

bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A refused collider keeps its body but gets no fixture, so it stays enabled and no query hits it.
void Refuse(const Collider2D& c, const std::string& why) {
    engine::Log::Warning("[Physics2D] " + c.TypeName() + " of " + c.sceneObject().name() + " has no shape: " + why);
}

b2Body* BodyOf(const Collider2D& c) { return static_cast<b2Body*>(c.body()); }

// Shifts as unsigned and limits the layer to 0..31, which keeps the shift defined. Mask 4 with
// layer 2 gives 4 >> 2 = 1, a match.
bool InMask(const Collider2D& c, int layerMask) { return ((static_cast<unsigned>(layerMask) >> (c.sceneObject().layer() & 31)) & 1u) != 0; }

// Needs a body, so Sync must have run. One fixture containing the world point is enough, as a
// polygon may consist of several pieces.
bool Covers(Collider2D& c, b2Vec2 p) {
    for (b2Fixture* f = BodyOf(c)->GetFixtureList(); f; f = f->GetNext())
        if (f->TestPoint(p)) return true;
    return false;
}

}  // namespace

Collider2D::~Collider2D() = default;

void Collider2D::SetOffset(Vector2 offset) {
    m_offset = offset;
    MarkShapeDirty();
}

void Collider2D::OnEnable() {
    PhysicsWorld2D::Colliders().push_back(this);
    m_shapeDirty = true;
    // NaN equals nothing, so the next Sync sees a changed position and places the new body, even
    // if the node has not moved since the collider was last enabled.
    m_syncedPosition.x = std::numeric_limits<float>::quiet_NaN();
}

void Collider2D::OnDisable() {
    auto& all = PhysicsWorld2D::Colliders();
    std::erase(all, this);
    // A collider that was enabled but never synced has no body. The body must be destroyed before
    // Release, which may delete the world that owns it.
    if (m_body && m_world) {
        m_world->world.DestroyBody(BodyOf(*this));
        --m_world->bodies;
        PhysicsWorld2D::Release(m_world);
    }
    m_body = nullptr;
    m_world = nullptr;
}

void Collider2D::Rebuild(Vector2 scale) {
    b2Body* b = BodyOf(*this);
    while (b2Fixture* f = b->GetFixtureList()) b->DestroyFixture(f);
    // Recorded before the checks, so at a finite scale a refused shape is not rebuilt, nor its
    // warning repeated, by each query until the scale changes or the shape is marked dirty.
    m_builtScale = scale;
    m_shapeDirty = false;
    if (!Finite(scale) || !Finite(m_offset)) {
        Refuse(*this, "its scale or offset is not a finite number");
        return;
    }
    ShapeBuilder builder{b, isTrigger, this};
    BuildShapes(builder, scale);
}

void Collider2D::Sync() {
    const engine::Scene* scene = sceneObject().scene();
    if (m_world && m_world->scene != scene) {  // the object moved to another scene
        m_world->world.DestroyBody(BodyOf(*this));
        --m_world->bodies;
        PhysicsWorld2D::Release(m_world);
        m_world = nullptr;
        m_body = nullptr;
    }
    if (!m_body) {
        m_world = &PhysicsWorld2D::Of(scene);
        b2BodyDef def;
        def.type = b2_staticBody;
        m_body = m_world->world.CreateBody(&def);
        ++m_world->bodies;
        // A new body has no fixtures, so the shape must be built even if nothing about it changed.
        m_shapeDirty = true;
    }
    const engine::Node& n = node();
    const Vector3 pos = n.position();
    const float angle = n.eulerAngles().z;
    const Vector3 s3 = n.lossyScale();
    const Vector2 scale{s3.x, s3.y};
    // A Box2D transform holds only position and rotation, so the scale has to be built into the
    // fixtures.
    if (m_shapeDirty || !(scale == m_builtScale)) Rebuild(scale);
    // Only the rotation about z reaches Box2D, converted to radians: 90 degrees becomes about
    // 1.571. The position's z is left out here; GetRayIntersection reads it from the node.
    if (!(pos == m_syncedPosition) || angle != m_syncedAngle) {
        m_syncedPosition = pos;
        m_syncedAngle = angle;
        if (Finite(pos) && std::isfinite(angle))
            BodyOf(*this)->SetTransform(b2Vec2(pos.x, pos.y), angle * std::numbers::pi_v<float> / 180.0f);
        else
            engine::Log::Warning("[Physics2D] " + sceneObject().name() + " is not at a finite position; its collider stays where it was");
    }
}

bool Collider2D::OverlapPoint(Vector2 point) {
    // Checked before Sync, which would otherwise give a disabled collider a body.
    if (!isActiveAndEnabled() || !Finite(point)) return false;
    Sync();
    return Covers(*this, b2Vec2(point.x, point.y));
}

// A polygon counts one per convex piece; a disabled or refused collider gives 0.
int Collider2D::shapeCount() {
    if (!isActiveAndEnabled()) return 0;
    Sync();
    int n = 0;
    for (b2Fixture* f = BodyOf(*this)->GetFixtureList(); f; f = f->GetNext()) ++n;
    return n;
}

bool BoxCollider2D::BuildShapes(ShapeBuilder& builder, Vector2 scale) {
    // SetAsBox takes half sizes, and a mirrored scale must not make them negative: width 2 at
    // scale -3 gives hx = 3. The offset below keeps the sign, so mirroring moves the box to the
    // other side.
    const float hx = std::fabs(m_size.x * scale.x) * 0.5f, hy = std::fabs(m_size.y * scale.y) * 0.5f;
    if (!std::isfinite(hx) || !std::isfinite(hy) || hx < POLYGON_MIN_EDGE * 0.5f || hy < POLYGON_MIN_EDGE * 0.5f) {
        Refuse(*this, "its size is zero or not a finite number");
        return false;
    }
    b2PolygonShape box;
    box.SetAsBox(hx, hy, b2Vec2(offset().x * scale.x, offset().y * scale.y), 0);
    builder.Add(box);
    return true;
}

bool CircleCollider2D::BuildShapes(ShapeBuilder& builder, Vector2 scale) {
    // A circle stays a circle under uneven scale by following the larger axis: radius 0.5 at scale
    // (2, -3) becomes 1.5.
    const float r = m_radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
    if (!std::isfinite(r) || r < POLYGON_MIN_EDGE * 0.5f) {
        Refuse(*this, "its radius is zero or not a finite number");
        return false;
    }
    b2CircleShape circle;
    circle.m_radius = r;
    circle.m_p = b2Vec2(offset().x * scale.x, offset().y * scale.y);
    builder.Add(circle);
    return true;
}

bool PolygonCollider2D::BuildShapes(ShapeBuilder& builder, Vector2 scale) {
    std::vector<Vector2> placed;
    placed.reserve(m_points.size());
    // The offset is added before scaling, which matches the scaled offsets of the box and circle:
    // x = 1 with offset 1 at scale 2 lands at 4.
    for (Vector2 p : m_points) placed.push_back({(p.x + offset().x) * scale.x, (p.y + offset().y) * scale.y});
    const ConvexPieces split = SplitIntoConvexPieces(placed);
    if (split.pieces.empty()) {
        Refuse(*this, split.problem);
        return false;
    }
    for (const auto& piece : split.pieces) {
        // Box2D polygons are convex and limited in points, hence the split. This array relies on
        // no piece having more than MAX_POLYGON_POINTS points.
        b2Vec2 v[MAX_POLYGON_POINTS];
        for (std::size_t i = 0; i < piece.size(); ++i) v[i] = b2Vec2(piece[i].x, piece[i].y);
        b2PolygonShape polygon;
        polygon.Set(v, static_cast<int32>(piece.size()));
        builder.Add(polygon);
    }
    return true;
}

// Visits the enabled colliders of all scenes, so the cost of a query grows with their number even
// when nothing moved.
void Physics2D::SyncTransforms() {
    for (Collider2D* c : PhysicsWorld2D::Colliders()) c->Sync();
}

int Physics2D::worldCount() { return static_cast<int>(PhysicsWorld2D::All().size()); }

std::vector<Collider2D*> Physics2D::OverlapPointAll(Vector2 point, int layerMask) {
    std::vector<Collider2D*> out;
    if (!Finite(point)) {
        engine::Log::Warning("[Physics2D] OverlapPoint at a point that is not finite");
        return out;
    }
    SyncTransforms();
    // Tests per collider rather than per fixture, so a polygon of several pieces is listed once.
    // Results are in the order of enabling.
    for (Collider2D* c : PhysicsWorld2D::Colliders())
        if (InMask(*c, layerMask) && Covers(*c, b2Vec2(point.x, point.y))) out.push_back(c);
    return out;
}

Collider2D* Physics2D::OverlapPoint(Vector2 point, int layerMask) {
    if (!Finite(point)) {
        engine::Log::Warning("[Physics2D] OverlapPoint at a point that is not finite");
        return nullptr;
    }
    SyncTransforms();
    for (Collider2D* c : PhysicsWorld2D::Colliders())
        if (InMask(*c, layerMask) && Covers(*c, b2Vec2(point.x, point.y))) return c;
    return nullptr;
}

namespace {

// Keeps the nearest hit: returning the fraction clips the ray to it.
class NearestHit final : public b2RayCastCallback {
public:
    explicit NearestHit(int mask) : m_mask(mask) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
        auto* c = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
        if (!c || !InMask(*c, m_mask)) return -1;  // ignore this fixture
        // One callback serves several worlds, and each world starts again with the full ray. This
        // comparison keeps a farther hit in a later world from replacing a nearer one.
        if (fraction < bestFraction) {
            bestFraction = fraction;
            best = c;
            bestPoint = point;
            bestNormal = normal;
        }
        return fraction;
    }
    Collider2D* best = nullptr;
    // Above the range 0..1 of real fractions, so the first accepted hit is taken.
    float bestFraction = 2;
    b2Vec2 bestPoint, bestNormal;

private:
    int m_mask;
};

}  // namespace

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask) {
    RaycastHit2D hit;
    const float length = std::hypot(direction.x, direction.y);
    if (!Finite(origin) || !std::isfinite(length) || length < 1e-12f || std::isnan(distance) || distance < 0) {
        engine::Log::Warning("[Physics2D] Raycast with an origin, direction or distance that is not usable");
        return hit;
    }
    SyncTransforms();
    const Vector2 d{direction.x / length, direction.y / length};
    // A ray that starts inside a collider hits it there (Box2D reports only entries).
    for (Collider2D* c : PhysicsWorld2D::Colliders())
        if (InMask(*c, layerMask) && Covers(*c, b2Vec2(origin.x, origin.y))) {
            hit.collider = c;
            hit.point = origin;
            hit.normal = {-d.x, -d.y};
            return hit;
        }
    constexpr float FAR = 1e6f;
    // Infinity is an allowed distance, but infinity times a zero direction component would be NaN,
    // so the end point is computed from a capped length.
    const float reach = std::min(distance, FAR);
    // With distance 0 only the start test above can hit; Box2D needs a ray with some length.
    if (reach <= 0) return hit;
    const b2Vec2 p1(origin.x, origin.y), p2(origin.x + d.x * reach, origin.y + d.y * reach);
    NearestHit nearest(layerMask);
    for (auto& [scene, world] : PhysicsWorld2D::All()) world->world.RayCast(&nearest, p1, p2);
    if (!nearest.best) return hit;
    hit.collider = nearest.best;
    hit.point = {nearest.bestPoint.x, nearest.bestPoint.y};
    hit.normal = {nearest.bestNormal.x, nearest.bestNormal.y};
    // Box2D's fraction refers to the capped ray, the result's to the requested distance. For
    // distance 2e6 the reach is 1e6, so a hit at 0.5 is 5e5 away with fraction 0.25.
    hit.distance = nearest.bestFraction * reach;
    hit.fraction = std::isinf(distance) ? 0 : hit.distance / distance;
    return hit;
}

// Intersects the 3D ray with the plane z = constant through each collider's node, then tests the
// point found there against the 2D shape. The nearest plane whose shape covers its point wins.
RaycastHit2D Physics2D::GetRayIntersection(const Ray& ray, float distance, int layerMask) {
    RaycastHit2D hit;
    const float length = ray.direction.Magnitude();
    if (!Finite(ray.origin) || !std::isfinite(length) || length < 1e-12f || std::isnan(distance) || distance < 0) {
        engine::Log::Warning("[Physics2D] GetRayIntersection with a ray or distance that is not usable");
        return hit;
    }
    SyncTransforms();
    const Vector3 d = ray.direction * (1.0f / length);
    if (std::fabs(d.z) < 1e-9f) return hit;  // parallel to every collider's plane
    float best = distance;
    for (Collider2D* c : PhysicsWorld2D::Colliders()) {
        if (!InMask(*c, layerMask)) continue;
        // The direction has unit length, so t is a distance: from z = -10 straight along +z to a
        // collider at z = 0 it is 10.
        const float t = (c->node().position().z - ray.origin.z) / d.z;
        // Written as a negation so that NaN is skipped too, along with planes behind the origin.
        // An equal t passes, so of two hits at the same distance the collider enabled later wins.
        if (!(t >= 0) || t > best) continue;
        const Vector3 p = ray.origin + d * t;
        if (!Covers(*c, b2Vec2(p.x, p.y))) continue;
        best = t;
        hit.collider = c;
        hit.point = {p.x, p.y};
        hit.normal = {0, 0};
        hit.distance = t;
        hit.fraction = std::isinf(distance) ? 0 : t / distance;
    }
    return hit;
}

}  // namespace fx
