/*
 * Sizes and fills pixel storage of four colour bytes and one stencil byte per pixel, and
 * intersects rectangles.
 */
#include "platform/render/frame_buffer.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/color32.h"

namespace render {

RectInt RectInt::Intersect(const RectInt& o) const {
    const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const int x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
    // Touching rectangles count as empty: {0, 0, 4, 4} and {4, 0, 4, 4} give x0 = x1 = 4, hence
    // width 0.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

void FrameBuffer::Resize(int width, int height) {
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    // Widened before multiplying, so the product cannot overflow int.
    const std::size_t pixels = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    m_color.resize(pixels * 4);
    m_stencil.resize(pixels);
}

void FrameBuffer::ClearColor(engine::Color color) {
    const engine::Color32 c = engine::Color32::FromColor(color);
    const std::uint8_t rgba[4] = {c.r, c.g, c.b, c.a};
    if (m_color.empty()) return;
    std::memcpy(m_color.data(), rgba, 4);
    // Doubling copies: each pass copies what is already filled.
    std::size_t filled = 4;
    // For 12 bytes, filled goes 4, 8, 12. As n never exceeds filled, source and destination do not
    // overlap, which memcpy requires.
    while (filled < m_color.size()) {
        const std::size_t n = std::min(filled, m_color.size() - filled);
        std::memcpy(m_color.data() + filled, m_color.data(), n);
        filled += n;
    }
}

void FrameBuffer::ClearStencil(std::uint8_t value) { std::fill(m_stencil.begin(), m_stencil.end(), value); }

}  // namespace render
