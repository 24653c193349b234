// The pixels a draw writes: RGBA8 colour rows from top to bottom, and an 8-bit stencil per pixel.
// The screen and every render texture own one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/math.h"

namespace render {

struct RectInt {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    RectInt Intersect(const RectInt& o) const;
    friend bool operator==(const RectInt&, const RectInt&) = default;
};

class FrameBuffer {
public:
    FrameBuffer() = default;
    FrameBuffer(int width, int height) { Resize(width, height); }

    // Keeps the allocation when the size shrinks or stays; contents become undefined.
    void Resize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    RectInt bounds() const { return {0, 0, m_width, m_height}; }
    std::size_t byteSize() const { return m_color.size() + m_stencil.size(); }

    std::uint8_t* pixel(int x, int y) { return m_color.data() + (static_cast<std::size_t>(y) * m_width + x) * 4; }
    const std::uint8_t* pixel(int x, int y) const { return m_color.data() + (static_cast<std::size_t>(y) * m_width + x) * 4; }
    std::uint8_t* stencil(int x, int y) { return m_stencil.data() + static_cast<std::size_t>(y) * m_width + x; }
    const std::vector<std::uint8_t>& color() const { return m_color; }
    std::vector<std::uint8_t>& color() { return m_color; }

    void ClearColor(engine::Color color);
    void ClearStencil(std::uint8_t value = 0);

private:
    int m_width = 0, m_height = 0;
    std::vector<std::uint8_t> m_color;
    std::vector<std::uint8_t> m_stencil;
};

}  // namespace render
