// Culling groups: bounding spheres checked once per frame against a camera's view and against
// distance bands around a reference point, reporting each sphere whose state changed.
//
// Every frame (at the start, among the engine's pumps) each enabled group with a live target
// camera looks at its first `count` spheres: visible = the sphere touches the camera's view volume
// (its six planes); band = the index of the first bounding distance the distance from the
// reference point to the sphere's surface is below (the number of distances when it is below none;
// 0 without distances). Spheres start invisible in band 0, so the first check reports the spheres
// that are visible or in another band. Each change raises onStateChanged once with the old and new
// state, in sphere order. A camera that is destroyed makes every sphere invisible (reported).
// Spheres with a position or radius that is not finite count as invisible and keep their band.
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace engine {
class Engine;
class Node;
class SceneObject;
}
namespace render {
class Camera;
}

namespace fx {

struct BoundingSphere {
    engine::Vector3 position;
    float radius = 1;
};

struct CullingGroupEvent {
    int index = 0;
    bool isVisible = false, wasVisible = false;
    int currentDistance = 0, previousDistance = 0;
    bool hasBecomeVisible() const { return isVisible && !wasVisible; }
    bool hasBecomeInvisible() const { return !isVisible && wasVisible; }
};

class CullingGroup {
public:
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    bool enabled = true;
    std::function<void(const CullingGroupEvent&)> onStateChanged;

    render::Camera* targetCamera() const { return m_camera.Get(); }
    void SetTargetCamera(render::Camera* camera);

    // The group reads the spheres from this storage (copied in), using the first `count`.
    void SetBoundingSpheres(std::span<const BoundingSphere> spheres);
    void SetBoundingSphereCount(int count);
    int boundingSphereCount() const { return m_count; }
    // Moves one sphere (ignored outside the list).
    void SetBoundingSphere(int index, BoundingSphere sphere);

    // Ascending distances; unsorted or negative values are refused with a warning.
    void SetBoundingDistances(std::span<const float> distances);
    void SetDistanceReferencePoint(engine::Vector3 point);
    void SetDistanceReferencePoint(engine::Node* node);  // follows the node (null: the point again)

    bool IsVisible(int index) const;
    int GetDistance(int index) const;
    // Indices of the visible spheres (or of those in a band) into `out`; returns how many.
    int QueryIndices(bool visible, std::span<int> out) const;
    int QueryIndices(int distanceIndex, std::span<int> out) const;

    // Runs the check now (the engine runs it every frame).
    void Update();
    // Stops reporting and forgets the spheres and the camera.
    void Dispose();

private:
    int BandOf(float distance) const;

    engine::Ref<render::Camera> m_camera;
    bool m_hadCamera = false;
    std::vector<BoundingSphere> m_spheres;
    int m_count = 0;
    std::vector<float> m_distances;
    engine::Vector3 m_reference;
    engine::Ref<engine::SceneObject> m_referenceObject;
    struct State {
        bool visible = false;
        int band = 0;
    };
    std::vector<State> m_state;
    engine::Engine* m_engine = nullptr;
    int m_pumpToken = -1;
    bool m_disposed = false;
};

}  // namespace fx
