// Named measurement windows ("sessions"): memory growth, asset bundle count growth and frame times
// between StartSession and EndSession. The newest maxSessions finished records are kept.
//
// Main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace Harbel::Profiling {

class HarbelProfiler;

class SessionProfiler {
public:
    static constexpr int DEFAULT_MAX_SESSIONS = 10;
    // Thresholds of the session's frame-time record.
    static constexpr std::int64_t HICCUP_THRESHOLD_MS = 100;

    struct SessionRecord {
        std::string name;
        std::int64_t totalMemIncr = 0;
        std::int64_t monoReservedIncr = 0;
        std::int64_t monoUsedIncr = 0;
        std::int64_t nativeReservedIncr = 0;
        std::int64_t nativeUsedIncr = 0;
        std::int64_t luaIncr = 0;
        std::int64_t textureIncr = 0;
        std::int64_t assetbundleIncr = 0;
        std::int64_t frames = 0;
        float frametime = 0;     // average frame, ms
        float maxframetime = 0;  // longest frame, ms
        std::int64_t hiccups = 0;  // frames over 100 ms
    };

    void Init(HarbelProfiler& profiler);

    // False when a session of that name is open or the frame-time record of that name exists.
    bool StartSession(std::string_view name);
    // Every output 0 and false when no session of that name is open; otherwise the record (also
    // appended to the finished records) and true.
    bool EndSession(std::string_view name, SessionRecord* out = nullptr);
    bool IsSessionOpen(std::string_view name) const { return m_open.find(name) != m_open.end(); }
    // Closes every session and drops the records.
    void Reset();

    int recordCount() const { return static_cast<int>(m_records.size()); }
    // Oldest first; an all-zero record out of range.
    SessionRecord GetRecordAt(int index) const;
    int maxSessions() const { return m_maxSessions; }
    // Negative counts as 0; the oldest records beyond the new limit are dropped.
    void SetMaxSessions(int maxSessions);

private:
    struct StartValues {
        std::int64_t total = 0, monoReserved = 0, monoUsed = 0, nativeReserved = 0, nativeUsed = 0, texture = 0, lua = 0;
        int assetbundles = 0;
    };
    StartValues Sample() const;
    void Trim();

    HarbelProfiler* m_profiler = nullptr;
    std::map<std::string, StartValues, std::less<>> m_open;
    std::deque<SessionRecord> m_records;
    int m_maxSessions = DEFAULT_MAX_SESSIONS;
};

}  // namespace Harbel::Profiling
