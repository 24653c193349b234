// Mesh effects: mesh modifiers on the object of a graphic that rewrite its vertices when it
// rebuilds. Enabling, disabling and changing an effect marks the graphic's vertices dirty.
//
// Shadow adds, under the graphic, a copy of its triangles moved by `effectDistance` in
// `effectColor` (times the vertex alpha with useGraphicAlpha): the triangle stream of n vertices
// becomes 2n, the shadow copies first. Outline adds four such copies, at (+x, +y), (+x, -y),
// (-x, +y) and (-x, -y), before the original: 5n. Distances are clamped to +-600. Main thread.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/ui/mesh_modifier.h"
#include "platform/ui/ui_vertex.h"

namespace ui {

class Graphic;

class BaseMeshEffect : public engine::Behaviour, public IMeshModifier {
public:
    using IMeshModifier::ModifyMesh;
    // The graphic on the same object, or null.
    Graphic* graphic() const;

protected:
    void OnEnable() override { Changed(); }
    void OnDisable() override { Changed(); }
    // Marks the graphic's vertices dirty.
    void Changed();
};

class Shadow : public BaseMeshEffect {
public:
    static constexpr float MAX_EFFECT_DISTANCE = 600;

    engine::Color effectColor() const { return m_effectColor; }
    void SetEffectColor(engine::Color c);
    engine::Vector2 effectDistance() const { return m_effectDistance; }
    void SetEffectDistance(engine::Vector2 d);
    bool useGraphicAlpha() const { return m_useGraphicAlpha; }
    void SetUseGraphicAlpha(bool on);

    void ModifyMesh(VertexHelper& vh) override;

protected:
    // Appends to `stream` a copy of its [start, end) vertices moved by (x, y) in the effect colour.
    void ApplyShadow(std::vector<UIVertex>& stream, int start, int end, float x, float y) const;
    static std::vector<UIVertex>& Scratch();

private:
    engine::Color m_effectColor{0, 0, 0, 0.5f};
    engine::Vector2 m_effectDistance{1, -1};
    bool m_useGraphicAlpha = true;
};

class Outline : public Shadow {
public:
    void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace ui
