// What a material's texture slot refers to: a decoded 2D texture of the content package or a
// render texture, with how it is sampled. Both store RGBA8 rows from top to bottom; texture
// coordinate v = 0 is the bottom row.
#pragma once

#include <cstdint>
#include <memory>

namespace content {
class Texture2D;
}

namespace render {

class RenderTexture;

enum class FilterMode { Point = 0, Bilinear = 1 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1 };

// Read-only pixels as the sampler sees them.
struct PixelView {
    const std::uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    explicit operator bool() const { return pixels && width > 0 && height > 0; }
};

struct TextureRef {
    std::shared_ptr<const content::Texture2D> texture2D;
    std::shared_ptr<RenderTexture> renderTexture;
    FilterMode filter = FilterMode::Bilinear;
    TextureWrapMode wrap = TextureWrapMode::Repeat;

    TextureRef() = default;
    // A content texture: bilinear, repeating.
    TextureRef(std::shared_ptr<const content::Texture2D> t, FilterMode f = FilterMode::Bilinear,
               TextureWrapMode w = TextureWrapMode::Repeat);
    // A render texture: its own filter mode, clamped.
    TextureRef(std::shared_ptr<RenderTexture> rt);

    explicit operator bool() const { return texture2D || renderTexture; }
    int width() const;
    int height() const;
    PixelView view() const;
    // Identity of the texture (null when empty): equal slots point at the same pixels.
    const void* identity() const;
    friend bool operator==(const TextureRef& a, const TextureRef& b) {
        return a.identity() == b.identity() && a.filter == b.filter && a.wrap == b.wrap;
    }
};

}  // namespace render
