// The texture that glyphs are packed into, on shelves (rows of glyphs of similar height).
//
// A glyph that does not fit makes the atlas grow: a new texture twice as wide (or as tall, in
// turn) receives the old pixels at the same places, so every glyph keeps its pixel rectangle;
// only normalised texture coordinates change, which is why growing counts as a rebuild and the
// owner tells its listeners. At the largest size a glyph that does not fit is refused. Pixels are
// white with the glyph in alpha, so the ordinary UI shaders draw them tinted by vertex colour.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace content {
class Texture2D;
}

namespace ui {

struct AtlasRect {
    int x = 0, y = 0, width = 0, height = 0;  // pixels, y from the top row
    friend bool operator==(const AtlasRect&, const AtlasRect&) = default;
};

class GlyphAtlas {
public:
    static constexpr int DEFAULT_INITIAL_SIZE = 256;
    static constexpr int DEFAULT_MAX_SIZE = 4096;

    // `padding`: free pixels between glyphs and along the edges (at most 64).
    explicit GlyphAtlas(int initialSize = DEFAULT_INITIAL_SIZE, int maxSize = DEFAULT_MAX_SIZE, int padding = 1);

    // Copies a `width` x `height` bitmap (one byte per pixel, rows top first) into free space and
    // answers where; a 0-sized bitmap gets an empty rectangle. False when even the largest atlas
    // has no room. `grew` is set when the texture was replaced by a larger one.
    bool Add(const std::uint8_t* pixels, int width, int height, AtlasRect& out, bool& grew);
    // Forgets every glyph, keeping the current size (a new texture object).
    void Clear();

    const std::shared_ptr<content::Texture2D>& texture() const { return m_texture; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int maxSize() const { return m_maxSize; }

private:
    struct Shelf {
        int y = 0, height = 0, x = 0;
    };
    bool Place(int width, int height, AtlasRect& out);
    bool Grow();
    void MakeTexture(int width, int height);

    int m_width, m_height, m_maxSize, m_padding;
    std::vector<Shelf> m_shelves;
    std::shared_ptr<content::Texture2D> m_texture;
};

}  // namespace ui
