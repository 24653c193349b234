/*
 * Answers size, pixel and identity queries for a texture slot, whichever kind of texture it holds;
 * if both are set, the render texture wins.
 */
#include "platform/render/texture.h"

#include "platform/content/assets.h"
#include "platform/render/render_texture.h"

namespace render {

TextureRef::TextureRef(std::shared_ptr<const content::Texture2D> t, FilterMode f, TextureWrapMode w)
    : texture2D(std::move(t)), filter(f), wrap(w) {}

TextureRef::TextureRef(std::shared_ptr<RenderTexture> rt)
    : renderTexture(std::move(rt)), wrap(TextureWrapMode::Clamp) {
    // Copied once, so a later change to the render texture's filter mode does not reach this slot.
    if (renderTexture) filter = renderTexture->filterMode;
}

int TextureRef::width() const {
    if (renderTexture) return renderTexture->width();
    return texture2D ? texture2D->width() : 0;
}

int TextureRef::height() const {
    if (renderTexture) return renderTexture->height();
    return texture2D ? texture2D->height() : 0;
}

PixelView TextureRef::view() const {
    if (renderTexture) return {renderTexture->buffer().color().data(), renderTexture->width(), renderTexture->height()};
    // A pixel array shorter than 4 bytes per pixel yields an empty view instead of one that reads
    // past its end; 4 x 4 needs 64 bytes.
    if (texture2D && texture2D->pixels().size() >= static_cast<std::size_t>(texture2D->width()) * texture2D->height() * 4)
        return {texture2D->pixels().data(), texture2D->width(), texture2D->height()};
    return {};
}

const void* TextureRef::identity() const {
    if (renderTexture) return renderTexture.get();
    return texture2D.get();
}

}  // namespace render
