// Named frame-time records with hiccup thresholds.
//
// Each frame every record counts the frame, adds its time and the main thread's time (the engine
// counter "Main Thread"), raises its maxima and counts a hiccup when the frame's whole milliseconds
// exceed the record's threshold (and likewise for the main thread). Frames the game clock gives as 0
// (paused, the frame of a resume, zero-length frames) count for no record. The frame's microseconds
// are the frame time times 10^6 in float arithmetic, truncated, so a frame of 0.084f counts as
// 84000 µs, as the thresholds expect.
//
// The per-frame update allocates nothing. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "profiling/orvo_profiler_recorder.h"

namespace Harbel::Profiling {

class HarbelProfiler;

class FrameTimeProfiler {
public:
    struct FrameTimeRecord {
        std::int64_t frames = 0;
        std::int64_t totalTimeMicroSecond = 0;
        std::int64_t totalMainThreadMicroSecond = 0;
        std::int64_t hiccupFrames = 0;
        std::int64_t hiccupThresholdMilliSecond = 0;
        std::int64_t mainThreadHiccupThresholdMilliSecond = 0;
        std::int64_t mainThreadHiccupFrames = 0;
        std::int64_t maxFrameTimeMicroSecond = 0;
        std::int64_t maxMainThreadTimeMicroSecond = 0;
    };
    // What GetRecord reads out of a record.
    struct Stats {
        std::int64_t frames = 0;
        float avgFrameTimeMilliSecond = 0;
        float avgMainThreadMilliSecond = 0;
        float maxFrameTimeMilliSecond = 0;
        float maxMainThreadMilliSecond = 0;
        std::int64_t hiccupFrames = 0;
        std::int64_t mainThreadHiccupFrames = 0;
    };
    using RecordMap = std::map<std::string, FrameTimeRecord, std::less<>>;

    // Starts the engine counter "Main Thread".
    void Init(HarbelProfiler& profiler);

    // A zeroed record with the two thresholds (0: no hiccups counted); false, changing nothing, when
    // the name exists.
    bool StartRecord(std::string_view name, std::int64_t frameHiccupThresholdMilliSecond,
                     std::int64_t mainThreadHiccupThresholdMilliSecond);
    // Zeroes counters, totals and maxima, keeps the thresholds; false when missing.
    bool ClearRecord(std::string_view name);
    bool StopRecord(std::string_view name);
    void Reset();

    // All outputs 0 and false for a missing record. Averages: (total µs / frames, integer division)
    // x 0.001; maxima: µs x 0.001.
    bool GetRecord(std::string_view name, Stats& out) const;
    const FrameTimeRecord* FindRecord(std::string_view name) const;
    const RecordMap& records() const { return m_records; }

    // Per frame: reads the game clock's delta time and the main thread's time.
    void Update();
    // The per-frame step with its inputs given (mainThreadNanoseconds -1: not available).
    void AddFrame(float deltaTime, std::int64_t mainThreadNanoseconds);

private:
    HarbelProfiler* m_profiler = nullptr;
    const OrvoProfilerRecorder::Recorder* m_mainThread = nullptr;
    RecordMap m_records;
};

// Frame microseconds as the thresholds count them: seconds x 10^6 in float, truncated.
inline std::int64_t FrameMicroseconds(float deltaTime) { return static_cast<std::int64_t>(deltaTime * 1000000.0f); }
// True when the frame is measured at all: above the smallest positive float.
bool IsMeasuredFrame(float deltaTime);

}  // namespace Harbel::Profiling
