// Named jank records.
//
// Each measured frame (the same skip rule as the frame-time records) every record counts:
// - a GJank when the frame took 84000 µs or more;
// - a PJank when its three previous frames are all known (non-zero), the frame took more than
//   166600 µs and more than twice their average (sum / 3 in integers, then doubled).
// Frame microseconds as in frame_time_profiler.h (float arithmetic, truncated).
//
// The per-frame update allocates nothing. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Harbel::Profiling {

class HarbelProfiler;

class HiccupProfiler {
public:
    static constexpr std::int64_t GJANK_MICROSECONDS = 84000;
    static constexpr std::int64_t PJANK_MICROSECONDS = 166600;

    struct HicccupRecord {
        std::int64_t frames = 0;
        std::int64_t totalTimeMicroSecond = 0;
        std::int64_t previousframeTimeMicroSecond = 0;
        std::int64_t firstTwoFrameTimeMicroSecond = 0;
        std::int64_t firstThreeFrameTimeMicroSecond = 0;
        std::int64_t GJank = 0;
        std::int64_t GJankMicroTime = 0;
        std::int64_t PJank = 0;
        std::int64_t PJankMicroTime = 0;
    };
    // What GetRecord reads out (times in whole milliseconds).
    struct Stats {
        std::int64_t frames = 0;
        std::int64_t totalTimeMilliSecond = 0;
        std::int64_t GJank = 0;
        std::int64_t GJankMilliTime = 0;
        std::int64_t PJank = 0;
        std::int64_t PJankMilliTime = 0;
    };
    using RecordMap = std::map<std::string, HicccupRecord, std::less<>>;

    void Init(HarbelProfiler& profiler);
    // A zeroed record (true), or nothing when the name exists (false).
    bool StartRecord(std::string_view name);
    // Zeroes frames, total and the jank figures, keeps the three-frame history; false when missing.
    bool ClearRecord(std::string_view name);
    bool StopRecord(std::string_view name);
    void Reset();
    // True whether or not the record exists; a missing one reads all zeros.
    bool GetRecord(std::string_view name, Stats& out) const;
    const HicccupRecord* FindRecord(std::string_view name) const;
    const RecordMap& records() const { return m_records; }

    void Update();
    void AddFrame(float deltaTime);

private:
    HarbelProfiler* m_profiler = nullptr;
    RecordMap m_records;
};

}  // namespace Harbel::Profiling
