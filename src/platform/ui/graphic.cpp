/*
 * Keeps a graphic's mesh, material and colour multiplier up to date for its canvas. Changes set
 * dirty flags and register the graphic, and Rebuild later does the pending work, geometry before
 * material. Fades take a separate path: TickCrossFades steps them and only the multiplier changes,
 * so the mesh is left as it is. Modifiers and population may destroy the graphic midway, hence the
 * repeated IsAlive checks.
 */
#include "platform/ui/graphic.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/event_trigger.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/ui/builtin_resources.h"
#include "platform/ui/canvas.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/mesh_modifier.h"
#include "platform/ui/rect_transform_utility.h"
#include "platform/ui/vertex_helper.h"

namespace ui {
namespace {

// Graphics with a running fade, as raw pointers that own nothing; OnDisable and the destructor
// must take the graphic out or TickCrossFades would use a dangling pointer.
std::vector<Graphic*>& Fading() {
    static std::vector<Graphic*> v;
    return v;
}

// One helper for every rebuild: it keeps the capacity of the largest graphic.
VertexHelper& SharedVertexHelper() {
    // UpdateGeometry clears it before use, and its contents last only until the next graphic is
    // built.
    static VertexHelper vh;
    return vh;
}

bool Finite(const engine::Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

bool Enabled(const engine::Component* c) {
    const auto* b = dynamic_cast<const engine::Behaviour*>(c);
    // Components that are not Behaviours have no enabled switch and count as enabled.
    return !b || b->enabled();
}

// A modifier of `self`: alive, enabled, and not another graphic of the same object.
bool Applies(const engine::Component* c, const Graphic* self) {
    if (!c->IsAlive() || !Enabled(c)) return false;
    const auto* g = dynamic_cast<const Graphic*>(c);
    return !g || g == self;
}

}  // namespace

Graphic::Graphic() = default;

Graphic::~Graphic() { std::erase(Fading(), this); }

void Graphic::SetColor(engine::Color color) {
    if (color == m_color) return;
    m_color = color;
    SetVerticesDirty();
}

std::shared_ptr<render::Material> Graphic::material() const { return m_material ? m_material : defaultMaterial(); }

void Graphic::SetMaterial(std::shared_ptr<render::Material> material) {
    if (material == m_material) return;
    m_material = std::move(material);
    SetMaterialDirty();
}

std::shared_ptr<render::Material> Graphic::defaultMaterial() const { return BuiltinResources::DefaultUIMaterial(); }

render::TextureRef Graphic::mainTexture() const { return BuiltinResources::WhiteTextureRef(); }

const std::shared_ptr<render::Material>& Graphic::materialForRendering() const {
    // Before the first UpdateMaterial this falls back to the unmodified material and caches it.
    if (!m_renderMaterial) m_renderMaterial = material();
    return m_renderMaterial;
}

Canvas* Graphic::canvas() const { return Canvas::Of(node()); }

engine::RectNode* Graphic::rectTransform() const { return sceneObject().rectNode(); }

void Graphic::NotifyCanvas() {
    if (Canvas* c = canvas()) c->MarkChanged();
}

void Graphic::SetAllDirty() {
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}

void Graphic::SetVerticesDirty() {
    // Nothing is recorded while inactive; OnEnable marks everything dirty, so changes made
    // meanwhile are picked up then.
    if (!isActiveAndEnabled()) return;
    m_verticesDirty = true;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
    NotifyCanvas();
}

void Graphic::SetMaterialDirty() {
    if (!isActiveAndEnabled()) return;
    m_materialDirty = true;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
    NotifyCanvas();
}

void Graphic::SetLayoutDirty() {
    if (!isActiveAndEnabled()) return;
    if (engine::RectNode* r = rectTransform()) MarkLayoutDirty(*r);
}

void Graphic::Rebuild(CanvasUpdate executing) {
    if (executing != CanvasUpdate::PreRender) return;
    if (m_verticesDirty) {
        UpdateGeometry();
        // Cleared after the build, so a SetVerticesDirty made by population or a modifier does not
        // leave the flag set.
        m_verticesDirty = false;
    }
    if (!IsAlive()) return;
    if (m_materialDirty) {
        UpdateMaterial();
        m_materialDirty = false;
    }
}

engine::Node* Graphic::transform() const { return IsAlive() ? &node() : nullptr; }

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    const engine::Rect r = GetPixelAdjustedRect();
    const engine::Color32 c = engine::Color32::FromColor(m_color);
    vh.Clear();
    // Corners run around the rectangle from (x, y): for {-50, -20, 100, 40} they are (-50, -20),
    // (-50, 20), (50, 20), (50, -20). The two triangles share the diagonal from 0 to 2.
    vh.AddVert({r.x, r.y, 0}, c, {0, 0, 0, 0});
    vh.AddVert({r.x, r.y + r.height, 0}, c, {0, 1, 0, 0});
    vh.AddVert({r.x + r.width, r.y + r.height, 0}, c, {1, 1, 0, 0});
    vh.AddVert({r.x + r.width, r.y, 0}, c, {1, 0, 0, 0});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

void Graphic::UpdateGeometry() {
    VertexHelper& vh = SharedVertexHelper();
    vh.Clear();
    const engine::Rect r = GetPixelAdjustedRect();
    const engine::Vector3 p = node().position();
    // Stored before the finite check, so CheckRectChanged also has a rejected rectangle to compare
    // with.
    m_builtRect = r;
    ++m_populateCount;
    if (!Finite(r) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        engine::Log::Warning("[UI] " + TypeName() + " " + sceneObject().name() +
                             ": rectangle or position is not a finite number; nothing drawn");
        m_mesh.Clear();
        return;
    }
    OnPopulateMesh(vh);
    // Goes by index and reads the size anew each round, because a modifier may add or remove
    // components and would invalidate an iterator.
    for (std::size_t i = 0; i < sceneObject().components().size() && IsAlive(); ++i) {
        engine::Component* c = sceneObject().components()[i].get();
        if (!Applies(c, this)) continue;
        if (auto* m = dynamic_cast<IMeshModifier*>(c)) m->ModifyMesh(vh);
    }
    if (!IsAlive()) {
        // Destroyed by its own population or a modifier: draw nothing.
        m_mesh.Clear();
        return;
    }
    vh.FillMesh(m_mesh);
}

void Graphic::UpdateMaterial() {
    std::shared_ptr<render::Material> m = material();
    for (std::size_t i = 0; i < sceneObject().components().size() && IsAlive(); ++i) {
        engine::Component* c = sceneObject().components()[i].get();
        if (!Applies(c, this)) continue;
        // Modifiers form a chain in component order, each receiving the previous one's result.
        if (auto* mod = dynamic_cast<IMaterialModifier*>(c)) m = mod->GetModifiedMaterial(m);
    }
    // A chain that ends in null falls back to the unmodified material.
    m_renderMaterial = m ? m : material();
}

bool Graphic::Raycast(engine::Vector2 sp, const render::Camera* eventCamera) const {
    if (!isActiveAndEnabled() || !std::isfinite(sp.x) || !std::isfinite(sp.y)) return false;
    const engine::RectNode* r = rectTransform();
    if (!r || !RectTransformUtility::RectangleContainsScreenPoint(*r, sp, eventCamera, m_raycastPadding)) return false;
    for (const engine::Node* n = &node(); n; n = n->parent()) {
        // Acted on only after the whole object is checked, so filters beside the overriding canvas
        // count whatever the component order.
        bool stopAfter = false;
        for (const auto& c : n->sceneObject().components()) {
            if (!c->IsAlive() || !Enabled(c.get())) continue;
            if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && canvas->overrideSorting()) stopAfter = true;
            if (auto* filter = dynamic_cast<engine::ICanvasRaycastFilter*>(c.get()))
                if (!filter->IsRaycastLocationValid(sp, const_cast<render::Camera*>(eventCamera))) return false;
        }
        if (stopAfter) break;
    }
    return true;
}

void Graphic::CrossFadeColor(engine::Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB) {
    if (!useRGB && !useAlpha) return;
    engine::Color to = target;
    // Channels left out keep their present multiplier: fading alpha to 0 from {0.5, 1, 1, 1} aims
    // at {0.5, 1, 1, 0}.
    if (!useRGB) to = {m_rendererColor.r, m_rendererColor.g, m_rendererColor.b, target.a};
    if (!useAlpha) to.a = m_rendererColor.a;
    // The negated test also catches NaN. Such durations, like zero, negative or infinite ones,
    // cancel a running fade and apply the target at once.
    if (!(duration > 0) || !std::isfinite(duration)) {
        m_fade.active = false;
        std::erase(Fading(), this);
        SetCanvasRendererColor(to);
        return;
    }
    // Starts from the current multiplier, so a fade that interrupts another goes on without a
    // jump.
    m_fade = {m_rendererColor, to, duration, 0, ignoreTimeScale, true};
    // A second entry would step the fade twice per frame.
    if (std::find(Fading().begin(), Fading().end(), this) == Fading().end()) Fading().push_back(this);
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    CrossFadeColor({1, 1, 1, alpha}, duration, ignoreTimeScale, true, false);
}

void Graphic::SetCanvasRendererColor(engine::Color c) {
    if (c == m_rendererColor) return;
    m_rendererColor = c;
    NotifyCanvas();
}

void Graphic::StepFade(float dt) {
    m_fade.elapsed += dt;
    // The clamp stops overshoot: 0.53 elapsed of 0.5 seconds gives t = 1, which also ends the
    // fade.
    const float t = std::clamp(m_fade.elapsed / m_fade.duration, 0.0f, 1.0f);
    SetCanvasRendererColor(engine::Lerp(m_fade.from, m_fade.to, t));
    if (t >= 1) m_fade.active = false;
}

void Graphic::TickCrossFades() {
    auto& v = Fading();
    for (std::size_t i = 0; i < v.size(); ++i) {
        Graphic* g = v[i];
        if (!g->IsAlive() || !g->m_fade.active) continue;
        g->StepFade(g->m_fade.ignoreTimeScale ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime());
    }
    // Finished and dead entries go in one sweep after the loop, so stepping never shifts the
    // indices.
    std::erase_if(v, [](Graphic* g) { return !g->IsAlive() || !g->m_fade.active; });
}

void Graphic::CheckRectChanged() {
    // The pending rebuild will read the current rectangle anyway.
    if (m_verticesDirty) return;
    const engine::Rect r = GetPixelAdjustedRect();
    // NaN never equals itself: a rectangle that stays not finite is reported once, not every frame.
    const bool same = r == m_builtRect || (!Finite(r) && !Finite(m_builtRect));
    if (!same) OnRectTransformDimensionsChange();
}

engine::Rect Graphic::GetPixelAdjustedRect() const {
    const engine::RectNode* r = rectTransform();
    return r ? r->rect() : engine::Rect{};
}

void Graphic::OnEnable() {
    m_depth = -1;
    SetAllDirty();
}

void Graphic::OnDisable() {
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    // A running fade stops at its present multiplier, and OnEnable does not resume it.
    std::erase(Fading(), this);
    m_depth = -1;
    // The canvas and layout are told directly because SetLayoutDirty does nothing for a graphic
    // that is not active and enabled.
    if (Canvas* c = canvas()) c->MarkChanged();
    if (engine::RectNode* r = rectTransform()) MarkLayoutDirty(*r);
}

// The registry was handed a raw `this`, so the entry must go before the object does.
void Graphic::OnDestroy() { CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this); }

}  // namespace ui
