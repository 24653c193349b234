// A graphic: a Behaviour on a rectangle node that the canvas draws.
//
// Geometry is built in the graphic's own space by OnPopulateMesh (the base draws a quad over its
// rectangle in its colour), rewritten by the mesh modifiers on its object, and kept in its mesh
// until something marks it dirty. Changing the colour, the rectangle or the vertices marks only
// this graphic for the next rebuild; the canvas then rebatches without rebuilding the others.
//
// The material drawn is `material()` (the graphic's own or its default, the UI material) after
// the material modifiers of its object; its texture reaches the shader as "_MainTex" through the
// draw's property block, so graphics with different textures share one material.
//
// Raycast(screenPoint, eventCamera): true when the point is inside the rectangle (less the
// raycast padding) and every enabled ICanvasRaycastFilter on the object and its ancestors (up to
// and including the first canvas that overrides sorting) accepts it. Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/vector4.h"
#include "platform/render/mesh.h"
#include "platform/render/texture.h"
#include "platform/ui/canvas_update_registry.h"

namespace engine {
class RectNode;
}
namespace render {
class Camera;
class Material;
}

namespace ui {

class Canvas;
class VertexHelper;

class Graphic : public engine::Behaviour, public ICanvasElement {
public:
    Graphic();
    ~Graphic() override;

    engine::Color color() const { return m_color; }
    // Marks the vertices dirty when the colour changes.
    void SetColor(engine::Color color);

    bool raycastTarget() const { return m_raycastTarget; }
    void SetRaycastTarget(bool on) { m_raycastTarget = on; }
    // Left, bottom, right, top; positive values shrink the hit area.
    engine::Vector4 raycastPadding() const { return m_raycastPadding; }
    void SetRaycastPadding(engine::Vector4 padding) { m_raycastPadding = padding; }

    // The graphic's own material, or its default when none was set.
    std::shared_ptr<render::Material> material() const;
    void SetMaterial(std::shared_ptr<render::Material> material);
    virtual std::shared_ptr<render::Material> defaultMaterial() const;
    // The texture drawn ("_MainTex"): white unless a subclass has one.
    virtual render::TextureRef mainTexture() const;
    // material() after the material modifiers on the object, in component order (computed when
    // the material was rebuilt).
    const std::shared_ptr<render::Material>& materialForRendering() const;

    // The nearest enabled canvas among the object and its ancestors (null: not drawn).
    Canvas* canvas() const;
    engine::RectNode* rectTransform() const;
    // Place in its canvas's last draw order (0 first), -1 when not drawn yet.
    int depth() const { return m_depth; }

    virtual void SetAllDirty();
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();
    virtual void SetLayoutDirty();
    bool verticesDirty() const { return m_verticesDirty; }
    bool materialDirty() const { return m_materialDirty; }

    // The built geometry in the graphic's space.
    const render::Mesh& mesh() const { return m_mesh; }

    virtual bool Raycast(engine::Vector2 screenPoint, const render::Camera* eventCamera) const;

    // Fades the draw colour multiplier (not `color`) to `target` over `duration` seconds
    // (0: at once); only alpha, only RGB, or both.
    void CrossFadeColor(engine::Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB = true);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    // The multiplier the canvas applies to this graphic's vertex colours.
    engine::Color canvasRendererColor() const { return m_rendererColor; }
    void SetCanvasRendererColor(engine::Color c);
    // Advances every running fade (the canvases call it once per frame).
    static void TickCrossFades();

    // The rectangle snapped to the canvas's pixels (the rectangle itself here).
    engine::Rect GetPixelAdjustedRect() const;
    virtual void SetNativeSize() {}

    // ICanvasElement
    void Rebuild(CanvasUpdate executing) override;
    engine::Node* transform() const override;
    bool IsDestroyed() const override { return !IsAlive(); }

    // How often OnPopulateMesh ran for this graphic (test-only hook, also read by benchmarks).
    int populateCountForTests() const { return m_populateCount; }

protected:
    virtual void OnPopulateMesh(VertexHelper& vh);
    virtual void UpdateGeometry();
    virtual void UpdateMaterial();
    // The rectangle changed size (checked by the canvas every frame).
    virtual void OnRectTransformDimensionsChange() { SetVerticesDirty(); }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The canvas to tell about a change (null when not under one).
    void NotifyCanvas();

    engine::Color m_color{1, 1, 1, 1};

private:
    friend class CanvasBatcher;
    friend class Canvas;
    // Calls OnRectTransformDimensionsChange when the rectangle differs from the one built for.
    void CheckRectChanged();
    void StepFade(float dt);

    bool m_raycastTarget = true;
    engine::Vector4 m_raycastPadding{};
    std::shared_ptr<render::Material> m_material;
    mutable std::shared_ptr<render::Material> m_renderMaterial;
    bool m_verticesDirty = true, m_materialDirty = true;
    render::Mesh m_mesh{"UI Graphic"};
    int m_depth = -1;
    int m_populateCount = 0;
    engine::Rect m_builtRect{};  // the rectangle the mesh was built for

    engine::Color m_rendererColor{1, 1, 1, 1};
    struct Fade {
        engine::Color from, to;
        float duration = 0, elapsed = 0;
        bool ignoreTimeScale = false, active = false;
    } m_fade;
};

}  // namespace ui
