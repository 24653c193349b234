/*
 * Keeps one mesh in step with a rich text and hands it to the renderer as a single draw. The
 * listener set in the constructor refills the mesh when the text changes, so collecting draws only
 * reads it.
 */
#include "platform/ui/rivo_text_3d.h"

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace ui {

RivoText3D::RivoText3D() : m_mesh(std::make_shared<render::Mesh>("RivoText3D")) {
    m_listener = m_text.AddTextChangedListener([this](RivoText& t) { t.FillMesh(*m_mesh); });
}
RivoText3D::~RivoText3D() = default;

void RivoText3D::SyncRect() {
    if (const engine::RectNode* rect = sceneObject().rectNode()) m_text.SetRect(rect->size(), rect->pivot);
}

void RivoText3D::ForceMeshUpdate() {
    SyncRect();
    m_text.ForceMeshUpdate();
}

void RivoText3D::LateUpdate() {
    SyncRect();
    RivoText::UpdateAll();
}

void RivoText3D::CollectDraws(render::DrawList& list) const {
    if (m_mesh->vertexCount() == 0) return;
    // A material set on the renderer wins over the text's own.
    const std::shared_ptr<render::Material> material = sharedMaterial() ? sharedMaterial() : m_text.sharedMaterial();
    if (!material) return;
    render::DrawCommand c;
    // The command takes raw pointers, so mesh and material must outlive its use.
    c.mesh = m_mesh.get();
    c.material = material.get();
    c.block = block(0);
    c.localToWorld = localToWorldMatrix();
    list.Add(c);
}

}  // namespace ui
