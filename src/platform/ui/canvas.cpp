/*
 * Keeps the list of enabled canvases and drives their frame: place the root rectangles, spot
 * resized graphics, run the queued rebuilds, then batch and draw. The frame update starts from a
 * camera's pre-render callback or from the first canvas's LateUpdate, whichever comes first, and
 * runs once per engine frame. Canvases bound to a camera or standing in the world are drawn
 * through a draw source the cameras call; the others go to the screen in DrawOverlays(), which
 * skips the work when nothing changed. All of this shares one static State.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/render/camera.h"
#include "platform/render/draw_list.h"
#include "platform/render/graphics.h"
#include "platform/render/shader_property.h"
#include "platform/ui/canvas_batcher.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/graphic.h"

namespace ui {
namespace {

// Shared by all canvases. The canvases list holds the enabled ones in enabling order, which also
// breaks sorting ties. The drawn* fields describe the last overlay picture; the pointers in
// drawnOverlays are only compared, never dereferenced, so they may outlive their canvases. A token
// of 0 means not registered.
struct State {
    std::vector<Canvas*> canvases;
    std::vector<Canvas*> sorted;  // scratch of the drawing order
    std::vector<Canvas*> drawnOverlays;  // what the screen shows, in order
    int drawnWidth = 0, drawnHeight = 0;
    std::uint64_t drawnRevision = 0;
    render::DrawList overlayList;
    int drawSourceToken = 0;
    std::uint64_t changes = 0;
    std::uint64_t nextSeq = 1;
    int preRenderToken = 0;
    std::int64_t lastFrame = -1;
    engine::Engine* lastEngine = nullptr;
};

State& S() {
    static State s;
    return s;
}

// Depth first, a parent's graphics before its children's. An inactive object ends its whole
// branch, and so does another enabled canvas, which collects its own graphics. The canvas test
// needs its own loop ahead of the graphics: the nested canvas may stand after a graphic in the
// component list, and that graphic belongs to it too.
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

// Root canvases in drawing order: sorting layer, sorting order, then the order they were enabled.
void SortRoots(std::vector<Canvas*>& out, bool (*wanted)(const Canvas&, const render::Camera*), const render::Camera* camera) {
    out.clear();
    for (Canvas* c : S().canvases)
        if ((c->isRootCanvas() || c->overrideSorting()) && wanted(*c, camera)) out.push_back(c);
    // Insertion sort: stable and allocation-free (canvases are few).
    for (std::size_t i = 1; i < out.size(); ++i)
        for (std::size_t j = i; j > 0; --j) {
            // Only a strictly greater neighbour moves, so equal canvases keep their enabling
            // order. With one layer and orders 2, 0, 2 the 0 moves to the front and the two 2s
            // stay as they were.
            const Canvas* a = out[j - 1];
            const Canvas* b = out[j];
            const bool after = a->sortingLayerID() != b->sortingLayerID() ? a->sortingLayerID() > b->sortingLayerID()
                                                                          : a->sortingOrder() > b->sortingOrder();
            if (!after) break;
            std::swap(out[j - 1], out[j]);
        }
}

bool CameraDrawsTheScreen() {
    for (const render::Camera* c : render::Camera::allCameras())
        if (!c->targetTexture()) return true;
    return false;
}

// A camera-space root without a camera counts as an overlay, matching the placement
// UpdatePlacement() gives it. DrawsInCamera() turns it down, since no camera equals null, so it is
// drawn once.
bool DrawsOnScreen(const Canvas& c, const render::Camera*) {
    const Canvas* root = c.rootCanvas();
    return root->renderMode() == RenderMode::ScreenSpaceOverlay ||
           (root->renderMode() == RenderMode::ScreenSpaceCamera && !root->worldCamera());
}

bool DrawsInCamera(const Canvas& c, const render::Camera* camera) {
    const Canvas* root = c.rootCanvas();
    if (root->renderMode() == RenderMode::ScreenSpaceCamera) return root->worldCamera() == camera;
    if (root->renderMode() != RenderMode::WorldSpace) return false;
    // The layer is the canvas's own, not its root's. The range test keeps the shift below 32 bits,
    // beyond which it would be undefined. Layer 5 needs bit 0x20 in the mask.
    const int layer = c.sceneObject().layer();
    return layer >= 0 && layer < 32 && ((static_cast<unsigned>(camera->cullingMask) >> layer) & 1u) != 0;
}

// A screen canvas under a scaled parent still gets the scale it needs.
void SetWorldScale(engine::Node& n, float s) {
    const engine::Vector3 p = n.parent() ? n.parent()->lossyScale() : engine::Vector3::One();
    // Dividing by the parent's scale leaves s as the resulting world scale: s = 2 under a parent
    // scaled by 4 gives a local 0.5. A zero or non-finite parent axis can't be divided out, so s
    // is used as it is.
    auto div = [s](float v) { return v != 0 && std::isfinite(v) ? s / v : s; };
    n.SetLocalScale({div(p.x), div(p.y), div(p.z)});
}

engine::Matrix4x4 Placement(const engine::Node& n) { return engine::Matrix4x4::TRS(n.position(), n.rotation(), n.lossyScale()); }

}  // namespace

const char* ToString(RenderMode mode) {
    switch (mode) {
        case RenderMode::ScreenSpaceOverlay: return "ScreenSpaceOverlay";
        case RenderMode::ScreenSpaceCamera: return "ScreenSpaceCamera";
        case RenderMode::WorldSpace: return "WorldSpace";
    }
    return "?";
}

Canvas::Canvas() : m_batcher(std::make_unique<CanvasBatcher>()) { engine::ExecutionOrder::Set<Canvas>(EXECUTION_ORDER); }
// Erases again in case the canvas is destroyed while still listed; without it the list would keep
// a dangling pointer.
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

// A nested canvas reports its root's factor; its own stored value only counts while it is the
// root.
float Canvas::scaleFactor() const {
    const Canvas* root = rootCanvas();
    return root && root != this ? root->m_scaleFactor : m_scaleFactor;
}

void Canvas::SetScaleFactor(float factor) {
    // UpdatePlacement() divides by the factor, so zero must never be stored. The old value stays
    // on bad input.
    if (!std::isfinite(factor) || factor <= 0) {
        engine::Log::Warning("[UI] Canvas " + name() + ": scale factor must be a positive number; kept " + std::to_string(m_scaleFactor));
        return;
    }
    if (factor != m_scaleFactor) {
        m_scaleFactor = factor;
        MarkChanged();
    }
}

void Canvas::SetReferencePixelsPerUnit(float v) {
    // Written as !(v > 0) so that NaN is turned down as well.
    if (!(v > 0) || !std::isfinite(v) || v == m_referencePixelsPerUnit) return;
    m_referencePixelsPerUnit = v;
    // Sliced borders and native sizes are measured in it.
    std::vector<Graphic*> graphics;
    CollectGraphics(graphics);
    for (Graphic* g : graphics) g->SetVerticesDirty();
}

// Only enabled canvases count as ancestors, so a nested canvas becomes a root while those above it
// are disabled.
bool Canvas::isRootCanvas() const {
    const engine::Node* p = node().parent();
    return !p || Of(*p) == nullptr;
}

// Walks to the top without stopping, so the outermost enabled canvas wins. It starts from this
// one, so the result is never null, even when this canvas is itself disabled.
Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    for (const engine::Node* n = node().parent(); n; n = n->parent())
        for (const auto& c : n->sceneObject().components())
            if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && canvas->isActiveAndEnabled()) root = canvas;
    return root;
}

// Null for an overlay and for a camera-space root without a camera; pixelRect() then falls back to
// the device's screen size. Only a world-space root falls back to the main camera.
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

// The search includes the given node itself; isRootCanvas() therefore starts it at the parent.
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
    // Several cameras may call this in one frame; only the first call does the work. The frame is
    // recorded before the work starts, so a call made from inside it returns here too. With no
    // engine there is no frame to compare, and every call runs.
    if (e && e == S().lastEngine && frame == S().lastFrame) return;
    S().lastEngine = e;
    S().lastFrame = frame;
    Graphic::TickCrossFades();
    // Placement comes first because it can resize the root rectangles; the check below then sees
    // the new sizes, and the registry rebuilds in this same frame. Indexing keeps the loop valid
    // if a call adds a canvas and the vector reallocates.
    for (std::size_t i = 0; i < S().canvases.size(); ++i) S().canvases[i]->UpdatePlacement();
    // Rectangles resized since their graphic was built (by scripts, layouts of the last frame,
    // a new screen size) rebuild that graphic only.
    static std::vector<Graphic*> scratch;
    for (std::size_t i = 0; i < S().canvases.size(); ++i) {
        S().canvases[i]->CollectGraphics(scratch);
        for (Graphic* g : scratch) g->CheckRectChanged();
    }
    CanvasUpdateRegistry::PerformUpdate();
}

// Fits a root canvas to its screen or camera. World-space canvases keep the placement they were
// given, and nested ones are left alone.
void Canvas::UpdatePlacement() {
    if (!isRootCanvas()) return;
    engine::RectNode* r = rectTransform();
    if (!r) return;
    const float s = m_scaleFactor;
    const render::Camera* cam = m_renderMode == RenderMode::ScreenSpaceCamera ? worldCamera() : nullptr;
    if (m_renderMode == RenderMode::WorldSpace) return;
    if (!cam) {
        const float w = static_cast<float>(engine::Device::screenWidth()), h = static_cast<float>(engine::Device::screenHeight());
        // The size is in canvas units and the scale brings it back to pixels: a 1920-pixel screen
        // at factor 2 gives a width of 960 scaled by 2. Placing the pivot at w * pivot puts the
        // lower left corner at 0, 0, the origin of the projection DrawOverlays() uses.
        r->sizeDelta = {w / s, h / s};
        r->SetPosition({w * r->pivot.x, h * r->pivot.y, 0});
        r->SetRotation(engine::Quaternion::Identity());
        SetWorldScale(*r, s);
        return;
    }
    const engine::Node& cn = cam->node();
    // At least one pixel, so a camera with an empty target doesn't cause a division by zero below.
    const float pw = static_cast<float>(std::max(1, cam->pixelWidth())), ph = static_cast<float>(std::max(1, cam->pixelHeight()));
    const float d = m_planeDistance;
    // World height the camera sees at the plane: fixed for an orthographic camera, growing with
    // distance for a perspective one. A 60 degree view at distance 100 sees about 115.5 units.
    const float visibleHeight = cam->orthographic ? 2 * cam->orthographicSize
                                                  : 2 * d * std::tan(cam->fieldOfView * 0.5f * 3.14159265358979f / 180.0f);
    // World size of one canvas unit. With an orthographic size of 5, 1000 pixels and factor 2, the
    // view is 10 units high, so unit is 0.02; the rectangle is 500 high, and 500 * 0.02 fills the
    // 10 exactly.
    const float unit = visibleHeight / ph * s;
    r->sizeDelta = {pw / s, ph / s};
    r->SetRotation(cn.rotation());
    SetWorldScale(*r, unit);
    // The rectangle's centre on the camera's axis, whatever the pivot.
    const engine::Vector3 forward = cn.rotation() * engine::Vector3{0, 0, 1};
    const engine::Vector3 centre = cn.position() + forward * d;
    // The position set is the pivot's, so it is shifted from the centre by the pivot's distance in
    // world units, along the camera's axes. A pivot of 0.5, 0.5 gives no shift.
    const engine::Vector3 pivotOffset = cn.rotation() * engine::Vector3{(r->pivot.x - 0.5f) * pw / s * unit, (r->pivot.y - 0.5f) * ph / s * unit, 0};
    r->SetPosition(centre + pivotOffset);
}

// Each canvas that rebatches raises the shared change count by one. It must run before AddDraws()
// and before the batcher is asked about render textures, as both draw sites here do.
bool Canvas::PrepareBatches() {
    const bool rebuilt = m_batcher->Prepare(*this);
    if (rebuilt) ++S().changes;
    return rebuilt;
}

// The node's world placement is passed at drawing time, separately from the prepared batches.
void Canvas::AddDraws(render::DrawList& list) const { m_batcher->AddDraws(list, Placement(node())); }

std::uint64_t Canvas::changeCount() { return S().changes; }

// Called once per frame by the first canvas in the list, after the frame update, so the batches
// see finished rebuilds.
void Canvas::DrawOverlays() {
    State& st = S();
    SortRoots(st.sorted, DrawsOnScreen, nullptr);
    const bool cameraOnScreen = CameraDrawsTheScreen();
    render::FrameBuffer& screen = render::Screen::buffer();
    if (st.sorted.empty()) {
        // The last overlay went: with nothing else drawing the screen, its picture goes too.
        if (!st.drawnOverlays.empty() && !cameraOnScreen) screen.ClearColor({0, 0, 0, 1});
        st.drawnOverlays.clear();
        return;
    }
    // What the overlays show changed: their set or order, the screen's size, the render state
    // their materials read (a script's material colour), or a canvas rebatched.
    bool uiChanged = st.sorted != st.drawnOverlays || screen.width() != st.drawnWidth || screen.height() != st.drawnHeight ||
                     render::RenderStateRevision() != st.drawnRevision;
    bool rebatched = false;
    bool liveTexture = false;
    for (Canvas* c : st.sorted) {
        // The call stands on the left of the ||, so every canvas is prepared even after one has
        // reported a rebuild.
        rebatched = c->PrepareBatches() || rebatched;
        liveTexture = liveTexture || c->batcher().drawsRenderTexture();
    }
    if (uiChanged && !rebatched) ++st.changes;  // rebatching counted itself
    // A camera drawing to the screen forces a redraw, because its picture replaces the overlays
    // each time. That alone doesn't raise the change count.
    const bool changed = uiChanged || rebatched || liveTexture || cameraOnScreen;
    // Nothing else draws the screen and nothing the overlays draw changed (a render texture may
    // change any frame, so it counts as changed): the picture stands.
    if (!changed) return;
    st.drawnOverlays = st.sorted;
    st.drawnWidth = screen.width();
    st.drawnHeight = screen.height();
    render::DrawList& list = st.overlayList;
    const float w = static_cast<float>(screen.width()), h = static_cast<float>(screen.height());
    // One world unit is one pixel with the origin at the lower left, matching UpdatePlacement().
    // The wide depth range leaves room for elements moved or turned out of the plane.
    list.Reset(&screen, screen.bounds(), engine::Matrix4x4::Ortho(0, w, 0, h, -100000, 100000));
    list.label = "UI Overlay";
    list.clear = {!cameraOnScreen, true, {0, 0, 0, 1}};
    for (Canvas* c : st.sorted) c->AddDraws(list);
    render::Graphics::Execute(list);
    // Read after Execute(), so a revision raised by the drawing itself doesn't count as a change
    // next frame.
    st.drawnRevision = render::RenderStateRevision();
}

void Canvas::OnEnable() {
    // The first canvas of a run starts the frame count afresh (a new engine may reuse an old one's address).
    if (S().canvases.empty()) {
        S().lastEngine = nullptr;
        S().lastFrame = -1;
        S().drawnOverlays.clear();
    }
    m_enableSeq = S().nextSeq++;
    S().canvases.push_back(this);
    MarkChanged();
    // Registered once for all canvases, by the first that finds no token.
    if (S().drawSourceToken == 0)
        S().drawSourceToken = render::Camera::AddDrawSource([](const render::Camera& camera, render::DrawList& list) {
            // The sorted scratch list is shared with DrawOverlays(); SortRoots() refills it for
            // each camera, so nothing may rely on its content from an earlier call.
            SortRoots(S().sorted, DrawsInCamera, &camera);
            for (Canvas* c : S().sorted) {
                c->PrepareBatches();
                c->AddDraws(list);
            }
        });
    if (S().preRenderToken == 0)
        S().preRenderToken = render::Camera::AddPreRenderListener([](render::Camera&) { RunFrameUpdate(); });
}

void Canvas::OnDisable() {
    // Leaves the list before the tests below, which ask whether this was the last canvas.
    std::erase(S().canvases, this);
    if (S().canvases.empty() && !S().drawnOverlays.empty()) {
        // No canvas is left to redraw the screen: with no camera drawing it, the UI's picture goes now.
        if (!CameraDrawsTheScreen()) render::Screen::buffer().ClearColor({0, 0, 0, 1});
        S().drawnOverlays.clear();
    }
    // The last canvas out removes both callbacks. The two tokens are set and cleared together, so
    // testing one is enough, and the next OnEnable() registers them again.
    if (S().canvases.empty() && S().preRenderToken != 0) {
        render::Camera::RemoveListener(S().preRenderToken);
        render::Camera::RemoveDrawSource(S().drawSourceToken);
        S().preRenderToken = S().drawSourceToken = 0;
    }
    // Counted even though nothing was batched, so that a reader of changeCount() notices the
    // canvas going.
    ++S().changes;
}

void Canvas::LateUpdate() {
    // One canvas acts for all. When the first is disabled, the next in the list takes over.
    if (S().canvases.empty() || S().canvases.front() != this) return;
    // No camera rendered this frame (or none exists): the queue still runs once.
    RunFrameUpdate();
    DrawOverlays();
}

}  // namespace ui
