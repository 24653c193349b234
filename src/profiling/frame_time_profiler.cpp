/*
 * Accumulates frame and main-thread times into any number of named records. Update takes the game
 * clock's delta and the main-thread counter's last value and passes them to AddFrame, which adds
 * the same frame to each record. Sums are kept in whole microseconds and turned into milliseconds
 * only when GetRecord reads them. Init must come before Update, which does nothing without a
 * profiler; AddFrame can be fed directly.
 */
#include "profiling/frame_time_profiler.h"

#include <algorithm>
#include <limits>

#include "profiling/engine_counters.h"
#include "profiling/harbel_profiler.h"

namespace Harbel::Profiling {

// Zero, negative and NaN deltas all fail this comparison, as does the smallest positive float
// itself.
bool IsMeasuredFrame(float deltaTime) { return deltaTime > std::numeric_limits<float>::denorm_min(); }

void FrameTimeProfiler::Init(HarbelProfiler& profiler) {
    m_profiler = &profiler;
    profiler.orvoProfilerRecorder().StartRecord(CounterCategory::Internal, "Main Thread");
    // The recorder is looked up once and its pointer kept, so the per-frame update needs no search
    // by name.
    m_mainThread = profiler.orvoProfilerRecorder().Find(CounterCategory::Internal, "Main Thread");
}

bool FrameTimeProfiler::StartRecord(std::string_view name, std::int64_t frameHiccupThresholdMilliSecond,
                                    std::int64_t mainThreadHiccupThresholdMilliSecond) {
    if (m_records.find(name) != m_records.end()) return false;
    FrameTimeRecord r;
    r.hiccupThresholdMilliSecond = frameHiccupThresholdMilliSecond;
    r.mainThreadHiccupThresholdMilliSecond = mainThreadHiccupThresholdMilliSecond;
    m_records.emplace(std::string(name), r);
    return true;
}

bool FrameTimeProfiler::ClearRecord(std::string_view name) {
    const auto it = m_records.find(name);
    if (it == m_records.end()) return false;
    // Starting from a fresh record and copying back the two thresholds zeroes everything else.
    FrameTimeRecord cleared;
    cleared.hiccupThresholdMilliSecond = it->second.hiccupThresholdMilliSecond;
    cleared.mainThreadHiccupThresholdMilliSecond = it->second.mainThreadHiccupThresholdMilliSecond;
    it->second = cleared;
    return true;
}

bool FrameTimeProfiler::StopRecord(std::string_view name) {
    const auto it = m_records.find(name);
    if (it == m_records.end()) return false;
    m_records.erase(it);
    return true;
}

void FrameTimeProfiler::Reset() { m_records.clear(); }

const FrameTimeProfiler::FrameTimeRecord* FrameTimeProfiler::FindRecord(std::string_view name) const {
    const auto it = m_records.find(name);
    return it == m_records.end() ? nullptr : &it->second;
}

bool FrameTimeProfiler::GetRecord(std::string_view name, Stats& out) const {
    // Cleared before the lookup, so a missing record leaves no stale figures with the caller.
    out = Stats{};
    const FrameTimeRecord* r = FindRecord(name);
    if (!r) return false;
    out.frames = r->frames;
    // A record that has seen no frame would divide by zero. The integer division drops the
    // fraction of a microsecond: 50000 µs over 3 frames is 16666, read as 16.666 ms.
    if (r->frames > 0) {
        out.avgFrameTimeMilliSecond = static_cast<float>(r->totalTimeMicroSecond / r->frames) * 0.001f;
        out.avgMainThreadMilliSecond = static_cast<float>(r->totalMainThreadMicroSecond / r->frames) * 0.001f;
    }
    out.maxFrameTimeMilliSecond = static_cast<float>(r->maxFrameTimeMicroSecond) * 0.001f;
    out.maxMainThreadMilliSecond = static_cast<float>(r->maxMainThreadTimeMicroSecond) * 0.001f;
    out.hiccupFrames = r->hiccupFrames;
    out.mainThreadHiccupFrames = r->mainThreadHiccupFrames;
    return true;
}

void FrameTimeProfiler::Update() {
    if (!m_profiler) return;
    AddFrame(m_profiler->gameTime().deltaTime(), OrvoProfilerRecorder::GetLast(m_mainThread));
}

// Nothing outside this class runs inside the loop, so the map is walked directly.
void FrameTimeProfiler::AddFrame(float deltaTime, std::int64_t mainThreadNanoseconds) {
    if (!IsMeasuredFrame(deltaTime)) return;
    const std::int64_t frameUs = FrameMicroseconds(deltaTime);
    // Hiccups compare whole milliseconds: with a threshold of 33, a frame of 33900 µs counts as 33
    // and is no hiccup, while 34000 µs is one.
    const std::int64_t frameMs = frameUs / 1000;
    // Division truncates toward zero, so the -1 or -2 of an unavailable or stopped counter becomes
    // 0 and leaves totals and maxima untouched.
    const std::int64_t mainUs = mainThreadNanoseconds / 1000;
    const std::int64_t mainMs = mainThreadNanoseconds / 1000000;
    for (auto& [name, r] : m_records) {
        r.maxFrameTimeMicroSecond = std::max(r.maxFrameTimeMicroSecond, frameUs);
        r.maxMainThreadTimeMicroSecond = std::max(r.maxMainThreadTimeMicroSecond, mainUs);
        if (r.hiccupThresholdMilliSecond > 0 && frameMs > r.hiccupThresholdMilliSecond) ++r.hiccupFrames;
        if (r.mainThreadHiccupThresholdMilliSecond > 0 && mainMs > r.mainThreadHiccupThresholdMilliSecond)
            ++r.mainThreadHiccupFrames;
        r.totalTimeMicroSecond += frameUs;
        r.totalMainThreadMicroSecond += mainUs;
        ++r.frames;
    }
}

}  // namespace Harbel::Profiling
