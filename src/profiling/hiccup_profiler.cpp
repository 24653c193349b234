/*
 * Counts slow frames separately for each named record. Update takes the frame's delta time from
 * the bound profiler and AddFrame adds it to every record in the map, so a record covers just the
 * frames between its StartRecord and its StopRecord or Reset. GetRecord then reads the sums out in
 * milliseconds. Without Init, Update does nothing, but AddFrame can still be fed directly.
 */
#include "profiling/hiccup_profiler.h"

#include "profiling/frame_time_profiler.h"
#include "profiling/harbel_profiler.h"

namespace Harbel::Profiling {

void HiccupProfiler::Init(HarbelProfiler& profiler) { m_profiler = &profiler; }

bool HiccupProfiler::StartRecord(std::string_view name) {
    if (m_records.find(name) != m_records.end()) return false;
    m_records.emplace(std::string(name), HicccupRecord{});
    return true;
}

bool HiccupProfiler::ClearRecord(std::string_view name) {
    const auto it = m_records.find(name);
    if (it == m_records.end()) return false;
    HicccupRecord& r = it->second;
    // The frame history is left alone, so a PJank can be counted on the very first frame after a
    // clear.
    r.frames = r.totalTimeMicroSecond = 0;
    r.GJank = r.GJankMicroTime = r.PJank = r.PJankMicroTime = 0;
    return true;
}

bool HiccupProfiler::StopRecord(std::string_view name) {
    const auto it = m_records.find(name);
    if (it == m_records.end()) return false;
    m_records.erase(it);
    return true;
}

void HiccupProfiler::Reset() { m_records.clear(); }

const HiccupProfiler::HicccupRecord* HiccupProfiler::FindRecord(std::string_view name) const {
    const auto it = m_records.find(name);
    return it == m_records.end() ? nullptr : &it->second;
}

bool HiccupProfiler::GetRecord(std::string_view name, Stats& out) const {
    out = Stats{};
    if (const HicccupRecord* r = FindRecord(name)) {
        out.frames = r->frames;
        // Only the sum is divided, so the fraction is lost once: three frames of 16700 µs read 50
        // ms (50100 / 1000), not 3 * 16 = 48.
        out.totalTimeMilliSecond = r->totalTimeMicroSecond / 1000;
        out.GJank = r->GJank;
        out.GJankMilliTime = r->GJankMicroTime / 1000;
        out.PJank = r->PJank;
        out.PJankMilliTime = r->PJankMicroTime / 1000;
    }
    return true;
}

void HiccupProfiler::Update() {
    if (m_profiler) AddFrame(m_profiler->gameTime().deltaTime());
}

void HiccupProfiler::AddFrame(float deltaTime) {
    if (!IsMeasuredFrame(deltaTime)) return;
    const std::int64_t us = FrameMicroseconds(deltaTime);
    for (auto& [name, r] : m_records) {
        ++r.frames;
        r.totalTimeMicroSecond += us;
        if (us >= GJANK_MICROSECONDS) {
            ++r.GJank;
            r.GJankMicroTime += us;
        }
        // Zero marks an empty history slot, so a new record can count its first PJank on its
        // fourth frame at the earliest.
        if (r.previousframeTimeMicroSecond != 0 && r.firstTwoFrameTimeMicroSecond != 0 &&
            r.firstThreeFrameTimeMicroSecond != 0 && us > PJANK_MICROSECONDS) {
            const std::int64_t average =
                (r.previousframeTimeMicroSecond + r.firstTwoFrameTimeMicroSecond + r.firstThreeFrameTimeMicroSecond) / 3;
            // With 100000, 100000 and 40000 µs before it, the average is 80000, so a frame of
            // 170000 µs counts. It is a GJank as well, since the PJank limit is the higher one.
            if (us > average * 2) {
                ++r.PJank;
                r.PJankMicroTime += us;
            }
        }
        // Shifted from the oldest slot to the newest; the other direction would copy this frame
        // into all three. It comes after the test so that a frame is not part of its own average.
        r.firstThreeFrameTimeMicroSecond = r.firstTwoFrameTimeMicroSecond;
        r.firstTwoFrameTimeMicroSecond = r.previousframeTimeMicroSecond;
        r.previousframeTimeMicroSecond = us;
    }
}

}  // namespace Harbel::Profiling
