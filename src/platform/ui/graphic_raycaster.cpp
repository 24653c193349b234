/*
 * Turns a pointer position into hits on one canvas. Raycast takes the canvas's raycast targets
 * from the registry in draw order, keeps those whose own test accepts the point, sorts them
 * topmost first and appends a result for each one left. The canvas tested is the raycaster's own,
 * but the sorting values in the results come from SortingCanvas, which may be the root canvas.
 * m_graphics and m_hits are buffers reused from call to call.
 */
#include "platform/ui/graphic_raycaster.h"

#include <climits>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/render/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/graphic_registry.h"
#include "platform/ui/rect_transform_utility.h"

namespace ui {

namespace {

float Dot(engine::Vector3 a, engine::Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

Canvas* GraphicRaycaster::canvas() const {
    Canvas* c = sceneObject().GetComponent<Canvas>();
    return c && c->isActiveAndEnabled() ? c : nullptr;
}

const Canvas* GraphicRaycaster::SortingCanvas() const {
    const Canvas* c = canvas();
    if (!c) return nullptr;
    return c->isRootCanvas() || c->overrideSorting() ? c : c->rootCanvas();
}

render::Camera* GraphicRaycaster::eventCamera() const {
    const Canvas* c = canvas();
    return c ? c->eventCamera() : nullptr;
}

// The render mode is read from the root even when a nested canvas supplies the order. INT_MIN
// covers both no canvas and the other render modes, as no sorting order can be lower.
int GraphicRaycaster::sortOrderPriority() const {
    const Canvas* c = SortingCanvas();
    return c && c->rootCanvas()->renderMode() == RenderMode::ScreenSpaceOverlay ? c->sortingOrder() : INT_MIN;
}

int GraphicRaycaster::renderOrderPriority() const { return INT_MIN; }

void GraphicRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) {
    Canvas* own = canvas();  // gone (destroyed or disabled): nothing is hit
    if (!own) {
        if (!m_loggedNoCanvas)
            engine::Log::Warning("[GraphicRaycaster] " + sceneObject().name() + " has no enabled canvas: nothing is hit through it", this);
        m_loggedNoCanvas = true;
        return;
    }
    // Re-arms the warning, so a canvas that is lost a second time is logged again.
    m_loggedNoCanvas = false;
    const engine::Vector2 point = eventData.position;
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;

    render::Camera* camera = own->eventCamera();
    GraphicRegistry::GetRaycastableGraphicsForCanvas(own, m_graphics);
    m_hits.clear();
    // The registry lists the canvas's graphics in draw order, so a graphic's place in the list
    // is its depth now (the depth of the last batch may be a frame old).
    for (std::size_t i = 0; i < m_graphics.size(); ++i) {
        Graphic* graphic = m_graphics[i];
        // The list was filtered when it was made, but a filter run by an earlier graphic's Raycast
        // may have switched this one off since.
        if (!graphic->raycastTarget()) continue;
        if (!graphic->Raycast(point, camera)) continue;
        // Graphics that are missed leave gaps: hits at places 1 and 4 get depths 1 and 4 and are
        // reported as 4, 1.
        m_hits.push_back({graphic, static_cast<int>(i)});
    }
    // Topmost (drawn last) first; insertion sort keeps equal depths in registry order.
    for (std::size_t i = 1; i < m_hits.size(); ++i)
        for (std::size_t j = i; j > 0 && m_hits[j].depth > m_hits[j - 1].depth; --j) std::swap(m_hits[j], m_hits[j - 1]);

    const Canvas* sorting = SortingCanvas();
    const engine::Vector3 viewForward = camera ? camera->node().rotation() * engine::Vector3{0, 0, 1} : engine::Vector3{0, 0, 1};
    for (const Hit& hit : m_hits) {
        Graphic* graphic = hit.graphic;
        if (!graphic->IsAlive()) continue;  // a filter destroyed it
        const engine::Vector3 forward = graphic->node().rotation() * engine::Vector3{0, 0, 1};
        // A graphic turned half round has a dot product of -1 and is dropped; so is one seen
        // exactly edge-on, at 0.
        if (m_ignoreReversedGraphics && Dot(viewForward, forward) <= 0) continue;
        RaycastResult result;
        result.sceneObject = &graphic->sceneObject();
        result.module = this;
        result.screenPosition = point;
        // Results are appended, so the index counts on from hits that were already in the list.
        result.index = static_cast<float>(results.size());
        result.depth = hit.depth;
        result.sortingLayer = sorting->sortingLayerID();
        result.sortingOrder = sorting->sortingOrder();
        result.worldNormal = forward * -1.0f;
        if (camera && graphic->rectTransform()) {
            engine::Vector3 world{};
            // When no world point is found the hit is still reported, with the default position
            // and distance.
            if (RectTransformUtility::ScreenPointToWorldPointInRectangle(*graphic->rectTransform(), point, camera, world)) {
                result.worldPosition = world;
                result.distance = (world - camera->node().position()).Magnitude();
            }
        } else {
            result.worldPosition = {point.x, point.y, graphic->node().position().z};
        }
        results.push_back(result);
    }
    m_graphics.clear();
}

}  // namespace ui
