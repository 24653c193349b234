// What was drawn, per engine frame: the figures behind the profiler's render counters
// ("Camera.Render" time, batches, triangles). A figure added in a new frame first moves the
// running totals to `lastFrame`. Main thread.
#pragma once

#include <cstdint>

#include "platform/render/draw_list.h"

namespace render {

struct FrameCounters {
    std::int64_t frame = -1;
    std::int64_t cameraRenderNanoseconds = 0;
    int cameras = 0;
    int batches = 0;
    int triangles = 0;
};

class RenderStats {
public:
    static void AddDraws(const DrawStats& stats);
    static void AddCameraRender(std::int64_t nanoseconds);
    // The last complete frame's totals (a frame with no drawing reads zero once it is over).
    static FrameCounters lastFrame();
    static FrameCounters currentFrame();
    static void ResetForTests();
};

}  // namespace render
