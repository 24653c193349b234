/*
 * Keeps two sets of frame counters in one static object: the running one and the last finished
 * one. Adding and reading both pass through the same roll-over step, so whichever comes first in a
 * new frame closes the old one.
 */
#include "platform/render/render_stats.h"

#include "platform/engine/engine.h"
#include "platform/engine/time.h"

namespace render {
namespace {

struct State {
    FrameCounters current, last;
};

State& S() {
    static State s;
    return s;
}

std::int64_t Now() { return engine::Engine::Current() ? engine::Time::frameCount() : 0; }

// Moves finished frames out of `current`.
FrameCounters& Current() {
    State& s = S();
    const std::int64_t now = Now();
    if (s.current.frame != now) {
        // Totals move over only from the frame directly before: figures of frame 7, first touched
        // in frame 9, are dropped and frame 8 reads zero.
        s.last = s.current.frame == now - 1 ? s.current : FrameCounters{now - 1};
        s.current = FrameCounters{now};
    }
    return s.current;
}

}  // namespace

void RenderStats::AddDraws(const DrawStats& stats) {
    FrameCounters& c = Current();
    c.batches += stats.batches;
    c.triangles += stats.triangles;
}

void RenderStats::AddCameraRender(std::int64_t nanoseconds) {
    FrameCounters& c = Current();
    c.cameraRenderNanoseconds += nanoseconds;
    ++c.cameras;
}

FrameCounters RenderStats::lastFrame() {
    Current();
    return S().last;
}

FrameCounters RenderStats::currentFrame() { return Current(); }

void RenderStats::ResetForTests() { S() = {}; }

}  // namespace render
