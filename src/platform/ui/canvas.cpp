#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/render/camera.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/graphic.h"

namespace ui {
namespace {

struct State {
    std::vector<Canvas*> canvases;
    std::uint64_t nextSeq = 1;
    int preRenderToken = 0;
    std::int64_t lastFrame = -1;
    engine::Engine* lastEngine = nullptr;
};

State& S() {
    static State s;
    return s;
}

void CollectBelow(const engine::Node& node, const Canvas& owner, std::vector<Graphic*>& out) {
    const engine::SceneObject& object = node.sceneObject();
    if (!object.activeInHierarchy()) return;
    for (const auto& c : object.components()) {
        if (auto* nested = dynamic_cast<Canvas*>(c.get()); nested && nested != &owner && nested->isActiveAndEnabled()) return;
    }
    for (const auto& c : object.components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->isActiveAndEnabled()) out.push_back(g);
    for (const engine::Node* child : node.children()) CollectBelow(*child, owner, out);
}

}  // namespace

const char* ToString(RenderMode mode) {
    switch (mode) {
        case RenderMode::ScreenSpaceOverlay: return "ScreenSpaceOverlay";
        case RenderMode::ScreenSpaceCamera: return "ScreenSpaceCamera";
        case RenderMode::WorldSpace: return "WorldSpace";
    }
    return "?";
}

Canvas::Canvas() { engine::ExecutionOrder::Set<Canvas>(EXECUTION_ORDER); }
Canvas::~Canvas() { std::erase(S().canvases, this); }

void Canvas::SetRenderMode(RenderMode mode) {
    m_renderMode = mode;
    MarkChanged();
}

void Canvas::SetSortingOrder(int order) {
    m_sortingOrder = order;
    MarkChanged();
}

void Canvas::SetWorldCamera(render::Camera* camera) {
    m_worldCamera = camera;
    MarkChanged();
}

void Canvas::SetPlaneDistance(float d) {
    if (!std::isfinite(d)) return;
    m_planeDistance = d;
    MarkChanged();
}

float Canvas::scaleFactor() const {
    const Canvas* root = rootCanvas();
    return root && root != this ? root->m_scaleFactor : m_scaleFactor;
}

void Canvas::SetScaleFactor(float factor) {
    if (!std::isfinite(factor) || factor <= 0) {
        engine::Log::Warning("[UI] Canvas " + name() + ": scale factor must be a positive number; kept " + std::to_string(m_scaleFactor));
        return;
    }
    if (factor != m_scaleFactor) {
        m_scaleFactor = factor;
        MarkChanged();
    }
}

bool Canvas::isRootCanvas() const {
    const engine::Node* p = node().parent();
    return !p || Of(*p) == nullptr;
}

Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    for (const engine::Node* n = node().parent(); n; n = n->parent())
        for (const auto& c : n->sceneObject().components())
            if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && canvas->isActiveAndEnabled()) root = canvas;
    return root;
}

render::Camera* Canvas::eventCamera() const {
    const Canvas* root = rootCanvas();
    if (root->m_renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
    if (root->m_renderMode == RenderMode::ScreenSpaceCamera) return root->worldCamera();
    return root->worldCamera() ? root->worldCamera() : render::Camera::main();
}

engine::Rect Canvas::pixelRect() const {
    const render::Camera* cam = eventCamera();
    if (cam) return {cam->rect.x * cam->pixelWidth(), cam->rect.y * cam->pixelHeight(), static_cast<float>(cam->pixelWidth()),
                     static_cast<float>(cam->pixelHeight())};
    return {0, 0, static_cast<float>(engine::Device::screenWidth()), static_cast<float>(engine::Device::screenHeight())};
}

engine::RectNode* Canvas::rectTransform() const { return sceneObject().rectNode(); }

Canvas* Canvas::Of(const engine::Node& node) {
    for (const engine::Node* n = &node; n; n = n->parent())
        for (const auto& c : n->sceneObject().components())
            if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && canvas->isActiveAndEnabled()) return canvas;
    return nullptr;
}

const std::vector<Canvas*>& Canvas::allCanvases() { return S().canvases; }

void Canvas::ForceUpdateCanvases() { CanvasUpdateRegistry::PerformUpdate(); }

void Canvas::CollectGraphics(std::vector<Graphic*>& out) const {
    out.clear();
    if (!isActiveAndEnabled()) return;
    const engine::SceneObject& object = sceneObject();
    for (const auto& c : object.components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->isActiveAndEnabled()) out.push_back(g);
    for (const engine::Node* child : node().children()) CollectBelow(*child, *this, out);
}

void Canvas::RunFrameUpdate() {
    engine::Engine* e = engine::Engine::Current();
    const std::int64_t frame = e ? e->time().frameCount : -1;
    if (e && e == S().lastEngine && frame == S().lastFrame) return;
    S().lastEngine = e;
    S().lastFrame = frame;
    Graphic::TickCrossFades();
    CanvasUpdateRegistry::PerformUpdate();
}

void Canvas::OnEnable() {
    m_enableSeq = S().nextSeq++;
    S().canvases.push_back(this);
    MarkChanged();
    if (S().preRenderToken == 0)
        S().preRenderToken = render::Camera::AddPreRenderListener([](render::Camera&) { RunFrameUpdate(); });
}

void Canvas::OnDisable() {
    std::erase(S().canvases, this);
    if (S().canvases.empty() && S().preRenderToken != 0) {
        render::Camera::RemoveListener(S().preRenderToken);
        S().preRenderToken = 0;
    }
}

void Canvas::LateUpdate() {
    if (S().canvases.empty() || S().canvases.front() != this) return;
    // No camera rendered this frame (or none exists): the queue still runs once.
    RunFrameUpdate();
}

}  // namespace ui
