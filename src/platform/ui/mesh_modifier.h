// Components that change how a graphic on their object is drawn. When a graphic rebuilds, every
// enabled mesh modifier on its object rewrites the vertices, and every enabled material modifier
// substitutes the material, each in component order (the graphic's own step included where the
// graphic is one). Main thread.
#pragma once

#include <memory>

namespace render {
class Material;
class Mesh;
}

namespace ui {

class VertexHelper;

class IMeshModifier {
public:
    virtual ~IMeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
    // A standalone mesh: wrapped in a vertex helper, modified and written back.
    void ModifyMesh(render::Mesh& mesh);
};

class IMaterialModifier {
public:
    virtual ~IMaterialModifier() = default;
    // The material to draw with instead of `baseMaterial` (may be `baseMaterial` itself).
    virtual std::shared_ptr<render::Material> GetModifiedMaterial(const std::shared_ptr<render::Material>& baseMaterial) = 0;
};

}  // namespace ui
