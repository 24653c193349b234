// The registry of the engine's performance counters (see engine_counters.h), from which the
// profilers read the main thread's time per frame and the memory figures.
//
// Init lists every counter the engine offers, grouped by category and name; a name offered twice in
// one category logs "duplicated profiler recorder {name} {category} {data type} {unit} {flags}"
// and the first stays. Recorders are created and started only when asked for (StartRecord).
// Where the engine offers no counters the registry is empty and every figure reads -1.
//
// Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "profiling/engine_counters.h"

namespace Harbel::Profiling {

class OrvoProfilerRecorder {
public:
    struct Recorder {
        std::uint16_t category = 0;
        std::string name;
        CounterDataType dataType = CounterDataType::Int64;
        CounterUnit unitType = CounterUnit::Undefined;
        std::uint16_t flags = 0;
        std::unique_ptr<CounterRecorder> handle;  // none until started
    };
    using CategoryMap = std::map<std::string, Recorder, std::less<>>;

    void Init();

    bool IsAvailable(std::uint16_t category, std::string_view name) const;
    // False for a counter not in the registry; otherwise creates and starts its recorder (or restarts
    // a stopped one) and returns true.
    bool StartRecord(std::uint16_t category, std::string_view name);
    // False for a counter not in the registry; otherwise stops a running recorder; true.
    bool StopRecord(std::uint16_t category, std::string_view name);
    // -1 for a counter not in the registry or without a running recorder; otherwise the recorder's
    // last complete frame value / current value.
    std::int64_t GetLast(std::uint16_t category, std::string_view name) const;
    std::int64_t GetCurrent(std::uint16_t category, std::string_view name) const;

    const std::map<std::uint16_t, CategoryMap>& recorders() const { return m_recorders; }

    // The registry entry of a counter, or null. Entries stay put until the next Init, so the
    // per-frame readers keep them instead of looking the names up every frame.
    const Recorder* Find(std::uint16_t category, std::string_view name) const;
    // GetLast of an entry (null: -1).
    static std::int64_t GetLast(const Recorder* recorder);

private:
    Recorder* FindMutable(std::uint16_t category, std::string_view name);
    static const CounterRecorder* Running(const Recorder* recorder);

    std::map<std::uint16_t, CategoryMap> m_recorders;
};

}  // namespace Harbel::Profiling
