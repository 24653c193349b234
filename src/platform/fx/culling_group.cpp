/*
 * Once per Update, tests the first m_count spheres against the camera's six frustum planes and
 * against distance bands, and raises onStateChanged for those whose result differs from the last
 * check. The constructor hooks Update into the current engine's pumps, and Dispose unhooks it. The
 * setters only store input, so visibility and bands move at the next Update, while the queries
 * read the results left in m_state. m_state and m_spheres run in parallel by index, and m_count
 * never exceeds their length.
 */
#include "platform/fx/culling_group.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/render/camera.h"

namespace fx {

using engine::Vector3;

namespace {

// A negative radius is rejected too, since it would shrink the planes' tolerance rather than widen
// it.
bool Finite(const BoundingSphere& s) {
    return std::isfinite(s.position.x) && std::isfinite(s.position.y) && std::isfinite(s.position.z) && std::isfinite(s.radius) &&
           s.radius >= 0;
}

struct Plane {
    float a, b, c, d;
};

// The six planes of a view-projection (clip x, y, z within [-w, w]), normals pointing inwards.
void FrustumPlanes(const engine::Matrix4x4& m, Plane (&out)[6]) {
    for (int i = 0; i < 3; ++i) {
        for (int sign = 0; sign < 2; ++sign) {
            const float s = sign == 0 ? 1.0f : -1.0f;
            // Row 3 yields clip w and row i yields clip x, y or z, so the sum expresses w + x >= 0
            // and the difference w - x >= 0. For i = 0 these land in out[0] and out[1].
            Plane p{m.m[3][0] + s * m.m[i][0], m.m[3][1] + s * m.m[i][1], m.m[3][2] + s * m.m[i][2], m.m[3][3] + s * m.m[i][3]};
            const float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
            // With a unit normal the plane equation gives a true distance, which Update can
            // compare directly with a radius. A zero normal is left as it is to avoid dividing by
            // zero.
            if (len > 0) p = {p.a / len, p.b / len, p.c / len, p.d / len};
            out[i * 2 + sign] = p;
        }
    }
}

}  // namespace

CullingGroup::CullingGroup() {
    m_engine = engine::Engine::Current();
    // The pump captures this, so it has to be removed before the object goes away. Without a
    // current engine the token stays -1 and Update runs only when called by hand.
    if (m_engine) m_pumpToken = m_engine->AddPump([this] { Update(); });
}

CullingGroup::~CullingGroup() { Dispose(); }

void CullingGroup::Dispose() {
    // Only the engine that took the pump gives it back (a later engine's tokens are its own).
    if (m_pumpToken >= 0 && m_engine && engine::Engine::Current() == m_engine) m_engine->RemovePump(m_pumpToken);
    m_engine = nullptr;
    m_pumpToken = -1;
    m_disposed = true;
    onStateChanged = nullptr;
    m_spheres.clear();
    m_state.clear();
    m_count = 0;
    m_camera.Reset();
}

void CullingGroup::SetTargetCamera(render::Camera* camera) {
    m_camera = camera;
    // Remembers that a camera was set, which lets Update tell a destroyed camera from one that was
    // never given or was set to null.
    m_hadCamera = camera != nullptr;
}

void CullingGroup::SetBoundingSpheres(std::span<const BoundingSphere> spheres) {
    m_spheres.assign(spheres.begin(), spheres.end());
    m_count = static_cast<int>(m_spheres.size());
    // Indices that survive keep their last state, so replacing the list reports only real
    // differences at the next check. Added entries begin invisible in band 0.
    m_state.resize(m_spheres.size());
}

void CullingGroup::SetBoundingSphereCount(int count) {
    if (count < 0 || count > static_cast<int>(m_spheres.size())) {
        engine::Log::Warning("[CullingGroup] sphere count " + std::to_string(count) + " is outside the " +
                             std::to_string(m_spheres.size()) + " spheres given");
        count = std::clamp(count, 0, static_cast<int>(m_spheres.size()));
    }
    m_count = count;
}

void CullingGroup::SetBoundingSphere(int index, BoundingSphere sphere) {
    if (index >= 0 && index < static_cast<int>(m_spheres.size())) m_spheres[static_cast<std::size_t>(index)] = sphere;
}

void CullingGroup::SetBoundingDistances(std::span<const float> distances) {
    for (std::size_t i = 0; i < distances.size(); ++i)
        if (!(distances[i] >= 0) || (i > 0 && !(distances[i] > distances[i - 1]))) {
            engine::Log::Warning("[CullingGroup] bounding distances must be ascending numbers >= 0; kept the old ones");
            return;
        }
    m_distances.assign(distances.begin(), distances.end());
}

void CullingGroup::SetDistanceReferencePoint(Vector3 point) {
    m_reference = point;
    // The object has to be let go, because Update prefers it over the stored point.
    m_referenceObject.Reset();
}

void CullingGroup::SetDistanceReferencePoint(engine::Node* node) {
    if (node) m_referenceObject = &node->sceneObject();
    else m_referenceObject.Reset();
}

bool CullingGroup::IsVisible(int index) const {
    // The bound is the number of stored spheres, not m_count, so an index beyond the count answers
    // with the state from the last check that covered it.
    return index >= 0 && index < static_cast<int>(m_state.size()) && m_state[static_cast<std::size_t>(index)].visible;
}

int CullingGroup::GetDistance(int index) const {
    return index >= 0 && index < static_cast<int>(m_state.size()) ? m_state[static_cast<std::size_t>(index)].band : 0;
}

int CullingGroup::QueryIndices(bool visible, std::span<int> out) const {
    std::size_t n = 0;
    for (int i = 0; i < m_count && n < out.size(); ++i)
        if (m_state[static_cast<std::size_t>(i)].visible == visible) out[n++] = i;
    return static_cast<int>(n);
}

int CullingGroup::QueryIndices(int distanceIndex, std::span<int> out) const {
    std::size_t n = 0;
    for (int i = 0; i < m_count && n < out.size(); ++i)
        if (m_state[static_cast<std::size_t>(i)].band == distanceIndex) out[n++] = i;
    return static_cast<int>(n);
}

// With distances {10, 25}, 4 gives band 0, 10 gives band 1 because the limit itself is excluded,
// and 30 gives band 2.
int CullingGroup::BandOf(float distance) const {
    if (m_distances.empty()) return 0;
    for (std::size_t i = 0; i < m_distances.size(); ++i)
        if (distance < m_distances[i]) return static_cast<int>(i);
    return static_cast<int>(m_distances.size());
}

void CullingGroup::Update() {
    if (!enabled || m_disposed) return;
    const render::Camera* camera = m_camera.Get();
    if (!camera && m_hadCamera) {
        engine::Log::Warning("[CullingGroup] the target camera was destroyed; every sphere is invisible");
        // Cleared so that the warning appears once and not every frame.
        m_hadCamera = false;
    }
    Plane planes[6];
    if (camera) FrustumPlanes(camera->projectionMatrix() * camera->worldToCameraMatrix(), planes);
    const Vector3 reference = m_referenceObject ? m_referenceObject->node().position() : m_reference;
    for (int i = 0; i < m_count; ++i) {
        const BoundingSphere& s = m_spheres[static_cast<std::size_t>(i)];
        State& st = m_state[static_cast<std::size_t>(i)];
        const State old = st;
        if (Finite(s)) {
            bool visible = camera != nullptr;
            for (int k = 0; k < 6 && visible; ++k) {
                const Plane& p = planes[k];
                // The sphere is rejected only when its centre lies more than a radius behind some
                // plane. With radius 2, a centre 1.5 outside still counts as visible.
                visible = p.a * s.position.x + p.b * s.position.y + p.c * s.position.z + p.d >= -s.radius;
            }
            st.visible = visible;
            // Measured to the surface: a centre 12 away with radius 3 gives 9. A reference point
            // inside the sphere would give a negative number, which is raised to 0.
            st.band = BandOf(std::max(0.0f, (s.position - reference).Magnitude() - s.radius));
        } else {
            st.visible = false;
        }
        if (st.visible == old.visible && st.band == old.band) continue;
        // The new state is already stored here, so a callback assigned later hears only of later
        // changes, and a running callback that queries this sphere sees its new state.
        if (!onStateChanged) continue;
        CullingGroupEvent e{i, st.visible, old.visible, st.band, old.band};
        // An exception derived from std::exception is logged and the remaining spheres are still
        // checked.
        try {
            onStateChanged(e);
        } catch (const std::exception& ex) {
            engine::Log::Error(std::string("[CullingGroup] state change callback failed: ") + ex.what());
        }
        if (m_disposed) return;  // the callback disposed the group
    }
}

}  // namespace fx
