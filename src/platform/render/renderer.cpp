/*
 * Keeps the list of enabled renderers, resolves which material and property block each slot uses,
 * and turns a mesh into draw commands. OnEnable and OnDisable maintain the list that Active()
 * exposes. CollectDraws takes the mesh from the MeshFilter beside it and asks block() for each
 * slot's override, so whatever the setters stored takes effect at the next collection.
 */
#include "platform/render/renderer.h"

#include <algorithm>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/sorting_layer.h"

namespace render {
namespace {
std::vector<Renderer*>& ActiveList() {
    static std::vector<Renderer*> list;
    return list;
}
}  // namespace

// The list holds plain pointers, so a destroyed renderer must not stay in it. Erasing one that
// OnDisable already removed does nothing.
Renderer::~Renderer() { std::erase(ActiveList(), this); }

void Renderer::OnEnable() { ActiveList().push_back(this); }
void Renderer::OnDisable() { std::erase(ActiveList(), this); }
const std::vector<Renderer*>& Renderer::Active() { return ActiveList(); }

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    // Only slot 0 changes; materials in later slots stay.
    if (m_materials.empty()) m_materials.push_back(std::move(material));
    else m_materials.front() = std::move(material);
    m_ownsInstance = false;
}

std::shared_ptr<Material> Renderer::material() {
    if (m_materials.empty() || !m_materials.front()) return nullptr;
    if (!m_ownsInstance) {
        auto copy = Material::Instantiate(*m_materials.front());
        copy->SetName(m_materials.front()->name() + " (Instance)");
        // The copy takes the place of the shared material in slot 0, so sharedMaterial() and the
        // draws see it from now on, while other renderers keep the original.
        m_materials.front() = std::move(copy);
        m_ownsInstance = true;
    }
    return m_materials.front();
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex) {
    if (materialIndex < 0 || materialIndex >= 64) return;
    if (static_cast<int>(m_slotBlocks.size()) <= materialIndex) {
        if (block.isEmpty()) return;
        // Setting slot 5 on an empty vector grows it to 6 entries; slots 0 to 4 stay empty and so
        // still use the renderer-wide block. The limit of 64 above bounds this growth.
        m_slotBlocks.resize(static_cast<std::size_t>(materialIndex) + 1);
    }
    m_slotBlocks[static_cast<std::size_t>(materialIndex)].CopyFrom(block);
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out, int materialIndex) const {
    if (materialIndex >= 0 && materialIndex < static_cast<int>(m_slotBlocks.size())) out.CopyFrom(m_slotBlocks[static_cast<std::size_t>(materialIndex)]);
    else out.Clear();
}

bool Renderer::HasPropertyBlock() const {
    if (!m_block.isEmpty()) return true;
    return std::any_of(m_slotBlocks.begin(), m_slotBlocks.end(), [](const MaterialPropertyBlock& b) { return !b.isEmpty(); });
}

// A slot's block replaces the renderer-wide one as a whole; the two are not merged. The default
// index -1 skips the slots. The result points into this renderer, and a later SetPropertyBlock
// that grows the slot vector makes a slot pointer invalid.
const MaterialPropertyBlock* Renderer::block(int materialIndex) const {
    if (materialIndex >= 0 && materialIndex < static_cast<int>(m_slotBlocks.size()) &&
        !m_slotBlocks[static_cast<std::size_t>(materialIndex)].isEmpty())
        return &m_slotBlocks[static_cast<std::size_t>(materialIndex)];
    return m_block.isEmpty() ? nullptr : &m_block;
}

void Renderer::SetSortingLayerID(int id) { m_sortingLayerID = SortingLayer::IsValid(id) ? id : 0; }
const std::string& Renderer::sortingLayerName() const { return SortingLayer::IDToName(m_sortingLayerID); }
void Renderer::SetSortingLayerName(std::string_view name) { m_sortingLayerID = std::max(0, SortingLayer::NameToID(name)); }

engine::Matrix4x4 Renderer::localToWorldMatrix() const {
    const engine::Node& n = node();
    return engine::Matrix4x4::TRS(n.position(), n.rotation(), n.lossyScale());
}

std::shared_ptr<Mesh> MeshFilter::mesh() {
    if (!m_mesh) m_mesh = std::make_shared<Mesh>(sceneObject().name());
    return m_mesh;
}

void MeshRenderer::CollectDraws(DrawList& list) const {
    const MeshFilter* filter = sceneObject().GetComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh()) return;
    const Mesh& mesh = *filter->sharedMesh();
    const engine::Matrix4x4 m = localToWorldMatrix();
    // One draw per sub-mesh with the material of its slot (extra materials draw the last sub-mesh
    // again, as layered materials do).
    const int subMeshes = mesh.subMeshCount();
    // Two sub-meshes with three materials give draws of sub-meshes 0, 1 and 1. Three sub-meshes
    // with one material also give three draws, the last two with a null material. A mesh without
    // sub-meshes draws nothing, as the clamped index below would be -1.
    const int draws = std::max(subMeshes, static_cast<int>(sharedMaterials().size()));
    for (int i = 0; i < draws && subMeshes > 0; ++i) {
        DrawCommand c;
        c.mesh = &mesh;
        c.subMesh = std::min(i, subMeshes - 1);
        c.material = i < static_cast<int>(sharedMaterials().size()) ? sharedMaterials()[static_cast<std::size_t>(i)].get() : nullptr;
        c.block = block(i);
        c.localToWorld = m;
        list.Add(c);
    }
}

}  // namespace render
