// Triangle setup and traversal: fixed-point edge functions (8 sub-pixel bits) with the top-left
// fill rule, so two triangles sharing an edge cover each pixel centre exactly once. Covered
// pixels come out as horizontal spans with the varyings (already divided by w) at the first
// pixel centre and their change per pixel; the caller divides by the interpolated 1/w.
#pragma once

#include "platform/render/frame_buffer.h"

namespace render {

// 1/w, then colour (4) and up to four coordinate channels (4 each), all times 1/w.
constexpr int MAX_VARYINGS = 1 + 4 + 16;

struct RasterVertex {
    float x = 0, y = 0;  // target pixels, x right, y down
    float varyings[MAX_VARYINGS] = {};
};

class SpanSink {
public:
    virtual ~SpanSink() = default;
    // Pixels [x0, x1) of row y; start/step hold `count` varyings.
    virtual void Span(int y, int x0, int x1, const float* start, const float* step) = 0;
};

// Draws one triangle (either winding) inside `bounds`; nothing outside it is touched. Positions
// must be finite and within +-2^24 pixels (the caller clips); others draw nothing.
void RasterizeTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, int count,
                       const RectInt& bounds, SpanSink& sink);

}  // namespace render
