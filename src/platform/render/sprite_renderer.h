// A renderer that draws a sprite of the content package as a quad: 100 sprite pixels per world
// unit, placed by the sprite's pivot, tinted by `color` (vertex colour), optionally mirrored about the
// pivot.
// The sprite's texture reaches the material as "_MainTex" (a property block of the renderer may
// still override it); the default material uses "Sprites/Default". The sprite rectangle is in
// texture pixels from the bottom-left corner. Main thread.
#pragma once

#include <memory>

#include "platform/engine/math.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"

namespace content {
class Sprite;
}

namespace render {

class SpriteRenderer : public Renderer {
public:
    static constexpr float PIXELS_PER_UNIT = 100;
    SpriteRenderer();

    const std::shared_ptr<const content::Sprite>& sprite() const { return m_sprite; }
    void SetSprite(std::shared_ptr<const content::Sprite> sprite) { m_sprite = std::move(sprite); }
    engine::Color color{1, 1, 1, 1};
    bool flipX = false, flipY = false;

    void CollectDraws(DrawList& list) const override;

private:
    void Rebuild() const;

    std::shared_ptr<const content::Sprite> m_sprite;
    // What the quad was built from; rebuilt only when one of them changes.
    mutable const content::Sprite* m_builtSprite = nullptr;
    mutable engine::Color m_builtColor{-1, -1, -1, -1};
    mutable bool m_builtFlipX = false, m_builtFlipY = false;
    mutable Mesh m_mesh{"Sprite"};
    mutable MaterialPropertyBlock m_drawBlock;
};

}  // namespace render
