/*
 * Builds a quad for the sprite and submits it as one draw command with a property block that
 * carries the texture. CollectDraws rebuilds the mesh only when the sprite, colour or flips differ
 * from those recorded at the last build. The command points at the renderer's own mesh and block,
 * so the renderer must stay alive and unchanged until the list has been executed.
 */
#include "platform/render/sprite_renderer.h"

#include "platform/content/assets.h"
#include "platform/render/material.h"

namespace render {
namespace {
// Created on first use and shared by the renderers that keep the default, so a change to it shows
// in all of them.
std::shared_ptr<Material> DefaultSpriteMaterial() {
    static std::shared_ptr<Material> material = std::make_shared<Material>(Shader::Find("Sprites/Default"));
    return material;
}
}  // namespace

SpriteRenderer::SpriteRenderer() { SetSharedMaterial(DefaultSpriteMaterial()); }

void SpriteRenderer::Rebuild() const {
    m_builtSprite = m_sprite.get();
    m_builtColor = color;
    m_builtFlipX = flipX;
    m_builtFlipY = flipY;
    m_mesh.Clear();
    const content::Sprite& s = *m_sprite;
    const engine::Rect r = s.rect();
    const float w = r.width / PIXELS_PER_UNIT, h = r.height / PIXELS_PER_UNIT;
    // A 200 x 100 pixel sprite with pivot (0.5, 0) is 2 x 1 units and spans x from -1 to 1 and y
    // from 0 to 1.
    float x0 = -s.pivot().x * w, y0 = -s.pivot().y * h, x1 = x0 + w, y1 = y0 + h;
    // Mirroring is about the pivot (the local origin), as a negative scale would be.
    if (flipX) x0 = -x0, x1 = -x1;
    if (flipY) y0 = -y0, y1 = -y1;
    const auto& t = *s.texture();
    const float tw = static_cast<float>(t.width()), th = static_cast<float>(t.height());
    const float u0 = tw > 0 ? r.x / tw : 0, u1 = tw > 0 ? (r.x + r.width) / tw : 1;
    const float v0 = th > 0 ? r.y / th : 0, v1 = th > 0 ? (r.y + r.height) / th : 1;
    const engine::Color32 c = engine::Color32::FromColor(color);
    m_mesh.AddVertex({x0, y0, 0}, c, {u0, v0, 0, 0});
    m_mesh.AddVertex({x1, y0, 0}, c, {u1, v0, 0, 0});
    m_mesh.AddVertex({x1, y1, 0}, c, {u1, v1, 0, 0});
    m_mesh.AddVertex({x0, y1, 0}, c, {u0, v1, 0, 0});
    m_mesh.AddTriangle(0, 1, 2);
    m_mesh.AddTriangle(0, 2, 3);
    m_mesh.RecalculateBounds();
}

void SpriteRenderer::CollectDraws(DrawList& list) const {
    if (!m_sprite || !m_sprite->texture()) return;
    if (m_builtSprite != m_sprite.get() || !(m_builtColor == color) || m_builtFlipX != flipX || m_builtFlipY != flipY) Rebuild();
    // Works on a copy, so adding the sprite's texture below does not alter the renderer's own
    // block.
    if (const MaterialPropertyBlock* own = block(0)) m_drawBlock.CopyFrom(*own);
    else m_drawBlock.Clear();
    if (!m_drawBlock.HasTexture("_MainTex")) m_drawBlock.SetTexture("_MainTex", TextureRef(m_sprite->texture()));
    DrawCommand c;
    c.mesh = &m_mesh;
    c.material = sharedMaterial().get();
    c.block = &m_drawBlock;
    c.localToWorld = localToWorldMatrix();
    list.Add(c);
}

}  // namespace render
