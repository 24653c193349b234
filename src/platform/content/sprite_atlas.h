// Sprite atlases: sprites packed onto a few texture pages, as one asset (catalog type
// "spriteatlas", built by harbel-pack from a folder of images; bytes in FORMATS.md).
//
// Every sprite of an atlas shares its page's texture, so a canvas draws many of them in one
// batch. Sprites are found by name (the image's file name without folders and extension). An
// atlas's tag names it for late binding (sprite_atlas_manager.h). Decoding checks every field
// and refuses a damaged atlas with an error naming the fault; assets are immutable once decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content/assets.h"

namespace content {

class SpriteAtlas : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "SpriteAtlas";
    static constexpr std::uint32_t FORMAT_VERSION = 1;
    static constexpr int MAX_PAGES = 16;
    static constexpr int MAX_SPRITES = 16384;
    static constexpr std::size_t MAX_HEADER_BYTES = 4u << 20;

    SpriteAtlas(std::string tag, std::vector<std::shared_ptr<const Texture2D>> pages, std::vector<std::shared_ptr<const Sprite>> sprites);
    std::string_view typeName() const override { return TYPE_NAME; }

    const std::string& tag() const { return m_tag; }
    int spriteCount() const { return static_cast<int>(m_sprites.size()); }
    const std::vector<std::shared_ptr<const Sprite>>& sprites() const { return m_sprites; }
    const std::vector<std::shared_ptr<const Texture2D>>& pages() const { return m_pages; }
    // The sprite of that name, or null.
    std::shared_ptr<const Sprite> GetSprite(std::string_view name) const;
    // The sprite draws from one of this atlas's pages.
    bool CanBindTo(const Sprite& sprite) const;

    static std::shared_ptr<SpriteAtlas> Decode(std::span<const std::uint8_t> bytes, std::string* error);

private:
    std::string m_tag;
    std::vector<std::shared_ptr<const Texture2D>> m_pages;
    std::vector<std::shared_ptr<const Sprite>> m_sprites;  // sorted by name
};

// What the pack tool writes: one entry per sprite (rect in its page's pixels from the bottom-left).
struct SpriteAtlasEntry {
    std::string name;
    int page = 0;
    engine::Rect rect;
    engine::Vector2 pivot{0.5f, 0.5f};
    engine::Vector4 border{};
    float pixelsPerUnit = Sprite::DEFAULT_PIXELS_PER_UNIT;
};
// The atlas bytes from a tag, encoded page PNGs and the entries.
std::vector<std::uint8_t> EncodeSpriteAtlas(const std::string& tag, const std::vector<std::vector<std::uint8_t>>& pagePngs,
                                            const std::vector<SpriteAtlasEntry>& entries);

}  // namespace content
