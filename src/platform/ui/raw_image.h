// A RawImage: a maskable graphic that draws a texture (a content texture or a render texture)
// over its rectangle through a uv rectangle (x, y, width, height in texture coordinates; width 2
// repeats the texture twice with a repeating texture). No texture: white. Main thread.
#pragma once

#include "platform/render/texture.h"
#include "platform/ui/maskable_graphic.h"

namespace ui {

class RawImage : public MaskableGraphic {
public:
    const render::TextureRef& texture() const { return m_texture; }
    void SetTexture(render::TextureRef texture);
    engine::Rect uvRect() const { return m_uvRect; }
    // A rectangle with a coordinate that is not finite is refused (logged).
    void SetUVRect(engine::Rect rect);

    render::TextureRef mainTexture() const override;
    // Sizes the rectangle to the texture's pixels times the uv rectangle's size.
    void SetNativeSize() override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    render::TextureRef m_texture;
    engine::Rect m_uvRect{0, 0, 1, 1};
};

}  // namespace ui
