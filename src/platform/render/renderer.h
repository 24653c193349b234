// Renderers: components that put geometry into the cameras' draw lists.
//
// A Renderer holds shared materials (one per sub-mesh; shared by reference counting), an optional
// per-renderer property block, a sorting layer and order. `material()` gives the renderer its own
// copy of the first shared material on first use (named "<name> (Instance)"), as scripts expect
// when they change one renderer's look. MeshRenderer draws the mesh of the MeshFilter on the same
// scene object. Enabled renderers on active objects are listed for the cameras. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/matrix4x4.h"
#include "platform/render/draw_list.h"
#include "platform/render/material_property_block.h"

namespace render {

class Material;
class Mesh;

class Renderer : public engine::Behaviour {
public:
    ~Renderer() override;

    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return m_materials; }
    // Replacing the materials also forgets the renderer's own copy (material() copies anew).
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
        m_materials = std::move(materials);
        m_ownsInstance = false;
    }
    std::shared_ptr<Material> sharedMaterial() const { return m_materials.empty() ? nullptr : m_materials.front(); }
    void SetSharedMaterial(std::shared_ptr<Material> material);
    // The renderer's own copy of the first material (made on first use; null without materials).
    std::shared_ptr<Material> material();

    // The block for every material; a block set for one material slot is used for that slot
    // instead. An empty block removes the override.
    void SetPropertyBlock(const MaterialPropertyBlock& block) { m_block.CopyFrom(block); }
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out.CopyFrom(m_block); }
    // Slot blocks (0..63; other slots are ignored with nothing set).
    void SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex);
    void GetPropertyBlock(MaterialPropertyBlock& out, int materialIndex) const;
    bool HasPropertyBlock() const;

    int sortingLayerID() const { return m_sortingLayerID; }
    void SetSortingLayerID(int id);
    const std::string& sortingLayerName() const;
    void SetSortingLayerName(std::string_view name);
    int sortingOrder() const { return m_sortingOrder; }
    void SetSortingOrder(int order) { m_sortingOrder = order; }

    engine::Matrix4x4 localToWorldMatrix() const;

    // Adds this renderer's draws (the command's sort fields are the caller's).
    virtual void CollectDraws(DrawList& list) const = 0;

    // Enabled renderers on active objects, in the order they were enabled.
    static const std::vector<Renderer*>& Active();

protected:
    void OnEnable() override;
    void OnDisable() override;

    // The block a draw of material slot `materialIndex` uses (null: none).
    const MaterialPropertyBlock* block(int materialIndex = -1) const;

private:
    std::vector<std::shared_ptr<Material>> m_materials;
    MaterialPropertyBlock m_block;
    std::vector<MaterialPropertyBlock> m_slotBlocks;
    bool m_ownsInstance = false;
    int m_sortingLayerID = 0;
    int m_sortingOrder = 0;
};

class MeshFilter : public engine::Component {
public:
    const std::shared_ptr<Mesh>& sharedMesh() const { return m_mesh; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) { m_mesh = std::move(mesh); }
    // The filter's mesh, created empty on first use.
    std::shared_ptr<Mesh> mesh();

private:
    std::shared_ptr<Mesh> m_mesh;
};

class MeshRenderer : public Renderer {
public:
    void CollectDraws(DrawList& list) const override;
};

}  // namespace render
