// 2D colliders on scene nodes and the 2D physics queries, on Box2D.
//
// Each loaded scene has its own Box2D world; an enabled collider puts a static body into the
// world of its object's scene and takes it out when disabled or destroyed. Colliders follow their
// node: every query first brings each body to its node's world position (x, y), its rotation about
// z and its world scale (a changed scale rebuilds the shapes). The queries look at the worlds of
// every loaded scene, as one space.
//
// Shapes are refused, with a "[Physics2D]" warning and no crash, when Box2D cannot hold them:
// zero or non-finite sizes, polygons without area or crossing themselves; a concave polygon or one
// of more than 8 points is cut into pieces (polygon2d.h). A refused collider is hit by nothing.
// Main thread.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace fx {

class PhysicsWorld2D;

class Collider2D : public engine::Behaviour {
public:
    ~Collider2D() override;

    engine::Vector2 offset() const { return m_offset; }
    void SetOffset(engine::Vector2 offset);
    bool isTrigger = false;

    // The collider covers the world point (after following its node).
    bool OverlapPoint(engine::Vector2 point);
    // How many Box2D shapes the collider has now (0 when its shape was refused).
    int shapeCount();

    // Box2D body of the collider (b2Body*), null while disabled; for this layer's own code.
    void* body() const { return m_body; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void MarkShapeDirty() { m_shapeDirty = true; }

    struct ShapeBuilder;
    // Adds the collider's shapes for the node's world scale; false (logged) when refused.
    virtual bool BuildShapes(ShapeBuilder& builder, engine::Vector2 scale) = 0;

private:
    friend class PhysicsWorld2D;
    friend class Physics2D;
    void Sync();
    void Rebuild(engine::Vector2 scale);

    engine::Vector2 m_offset;
    void* m_body = nullptr;
    PhysicsWorld2D* m_world = nullptr;
    bool m_shapeDirty = true;
    engine::Vector3 m_syncedPosition{std::numeric_limits<float>::quiet_NaN(), 0, 0};
    float m_syncedAngle = 0;
    engine::Vector2 m_builtScale{0, 0};
};

class BoxCollider2D : public Collider2D {
public:
    engine::Vector2 size() const { return m_size; }
    void SetSize(engine::Vector2 size) { m_size = size; MarkShapeDirty(); }

protected:
    bool BuildShapes(ShapeBuilder& builder, engine::Vector2 scale) override;

private:
    engine::Vector2 m_size{1, 1};
};

class CircleCollider2D : public Collider2D {
public:
    float radius() const { return m_radius; }
    void SetRadius(float radius) { m_radius = radius; MarkShapeDirty(); }

protected:
    bool BuildShapes(ShapeBuilder& builder, engine::Vector2 scale) override;

private:
    float m_radius = 0.5f;
};

class PolygonCollider2D : public Collider2D {
public:
    const std::vector<engine::Vector2>& points() const { return m_points; }
    void SetPoints(std::span<const engine::Vector2> points) { m_points.assign(points.begin(), points.end()); MarkShapeDirty(); }

protected:
    bool BuildShapes(ShapeBuilder& builder, engine::Vector2 scale) override;

private:
    std::vector<engine::Vector2> m_points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

struct RaycastHit2D {
    Collider2D* collider = nullptr;  // null: nothing was hit
    engine::Vector2 point, normal;
    float distance = 0;
    float fraction = 0;  // of the ray's length (0 when the length is unlimited)
    explicit operator bool() const { return collider != nullptr; }
};

struct Ray {
    engine::Vector3 origin;
    engine::Vector3 direction{0, 0, 1};
};

class Physics2D {
public:
    static constexpr float UNLIMITED = std::numeric_limits<float>::infinity();

    // The first collider covering the point (the earliest enabled among several), or null.
    static Collider2D* OverlapPoint(engine::Vector2 point, int layerMask = -1);
    static std::vector<Collider2D*> OverlapPointAll(engine::Vector2 point, int layerMask = -1);
    // The nearest collider along the ray within `distance`. A ray that starts inside a collider
    // hits it at once (distance 0, normal against the direction). A zero or non-finite direction
    // is logged and hits nothing.
    static RaycastHit2D Raycast(engine::Vector2 origin, engine::Vector2 direction, float distance = UNLIMITED, int layerMask = -1);
    // The first collider a 3D ray meets: each collider lies in the plane z = its node's z.
    static RaycastHit2D GetRayIntersection(const Ray& ray, float distance = UNLIMITED, int layerMask = -1);

    // Brings every body to its node now (the queries do this themselves).
    static void SyncTransforms();
    // Worlds alive (one per scene that has had enabled colliders); for tests.
    static int worldCount();
};

}  // namespace fx
