/*
 * Packs glyph bitmaps into the alpha channel of one RGBA texture. Add asks Place for a spot and
 * calls Grow until there is one, then writes the pixels. Shelves are stacked downwards and filled
 * left to right; their coordinates stay valid when the atlas grows. Clear and Grow both replace
 * the texture object, so a pointer fetched earlier shows the old one.
 */
#include "platform/ui/glyph_atlas.h"

#include <algorithm>
#include <cstring>

#include "platform/content/assets.h"

namespace ui {
namespace {

int PowerOfTwoAtLeast(int v, int lo, int hi) {
    // Doubles from `lo`, itself a power of two: 300 with limits 16 and 4096 gives 512.
    int p = lo;
    while (p < v && p < hi) p *= 2;
    return std::min(p, hi);
}

}  // namespace

GlyphAtlas::GlyphAtlas(int initialSize, int maxSize, int padding)
    : m_maxSize(PowerOfTwoAtLeast(maxSize, 16, 8192)), m_padding(std::clamp(padding, 0, 64)) {
    m_width = m_height = PowerOfTwoAtLeast(initialSize, 16, m_maxSize);
    MakeTexture(m_width, m_height);
}

void GlyphAtlas::MakeTexture(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    // White, transparent: bilinear samples next to a glyph blend towards white, never black.
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    m_texture = std::make_shared<content::Texture2D>(width, height, std::move(rgba));
}

void GlyphAtlas::Clear() {
    m_shelves.clear();
    MakeTexture(m_width, m_height);
}

bool GlyphAtlas::Place(int width, int height, AtlasRect& out) {
    // Each glyph reserves its padding on the right and below; the left and top margins come from
    // where shelves start.
    const int w = width + m_padding, h = height + m_padding;
    // The lowest shelf that is tall enough without wasting more than half its height.
    Shelf* best = nullptr;
    for (Shelf& s : m_shelves) {
        // For h = 11 shelves of height 11 to 22 qualify.
        if (s.height >= h && s.height <= h * 2 && m_width - s.x >= w && (!best || s.height < best->height)) best = &s;
    }
    if (!best) {
        // A free row and column along the top and left edges too, so bilinear samples at a
        // glyph's edge read transparency there as everywhere else (not the clamped glyph itself).
        const int top = m_shelves.empty() ? m_padding : m_shelves.back().y + m_shelves.back().height;
        if (top + h > m_height || m_padding + w > m_width) return false;
        // The first glyph fixes the shelf's height for good.
        m_shelves.push_back({top, h, m_padding});
        best = &m_shelves.back();
    }
    out = {best->x, best->y, width, height};
    best->x += w;
    return true;
}

bool GlyphAtlas::Grow() {
    if (m_width >= m_maxSize && m_height >= m_maxSize) return false;
    // Width doubles first, then height catches up: 256x256, 512x256, 512x512.
    const int newWidth = m_width <= m_height && m_width < m_maxSize ? m_width * 2 : m_width;
    const int newHeight = newWidth == m_width ? m_height * 2 : m_height;
    // Keeps the old pixels alive while MakeTexture replaces m_texture.
    const std::shared_ptr<content::Texture2D> old = m_texture;
    MakeTexture(newWidth, newHeight);
    const std::vector<std::uint8_t>& from = old->pixels();
    std::vector<std::uint8_t>& to = m_texture->mutablePixels();
    // Rows are copied one by one because the stride may change; m_width and m_height must hold the
    // old size until the copy is done.
    const std::size_t oldRow = static_cast<std::size_t>(m_width) * 4, newRow = static_cast<std::size_t>(newWidth) * 4;
    for (int y = 0; y < m_height; ++y)
        std::memcpy(to.data() + static_cast<std::size_t>(y) * newRow, from.data() + static_cast<std::size_t>(y) * oldRow, oldRow);
    m_width = newWidth;
    m_height = newHeight;
    return true;
}

bool GlyphAtlas::Add(const std::uint8_t* pixels, int width, int height, AtlasRect& out, bool& grew) {
    grew = false;
    if (width <= 0 || height <= 0) {
        out = {};
        return true;
    }
    if (width + m_padding > m_maxSize || height + m_padding > m_maxSize) return false;
    while (!Place(width, height, out)) {
        if (!Grow()) return false;
        // Stays true even if a later Grow fails and the glyph is refused, since the texture has
        // been replaced by then.
        grew = true;
    }
    std::vector<std::uint8_t>& to = m_texture->mutablePixels();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = to.data() + (static_cast<std::size_t>(out.y + y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(out.x)) * 4;
        const std::uint8_t* src = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        // Only alpha is written; the colour bytes keep the white from MakeTexture.
        for (int x = 0; x < width; ++x) row[x * 4 + 3] = src[x];
    }
    return true;
}

}  // namespace ui
