/*
 * Offers the process's performance figures as counters, all driven by one fixed table that pairs a
 * description with a function reading the live value. ProcessCounters lists that table and
 * searches it to create a recorder, which keeps only the row's function and calls it whenever a
 * value is asked for. Memory rows and the EngineCounters totals share one cache refreshed per
 * frame, while the other rows read the engine or renderer directly. EngineCounters::Current picks
 * between this set and one installed for tests.
 */
#include "profiling/engine_counters.h"

#include <functional>

#include "platform/engine/engine.h"
#include "platform/engine/heap_counter.h"
#include "platform/engine/time.h"
#include "platform/render/render_stats.h"
#include "platform/render/render_texture.h"

namespace Harbel::Profiling {
namespace {

// The process's memory figures, read at most once per frame. Each read is O(1): the heap figures
// come from the engine's counting allocator wrappers, never from a walk of the heap.
struct ProcessMemory {
    // Frame number of the last read; -1 before the first read and after a read made without an
    // engine.
    std::int64_t frame = -1;
    std::int64_t resident = 0, heapReserved = 0, heapUsed = 0;

    void Refresh() {
        const std::int64_t now = engine::Engine::Current() ? engine::Time::frameCount() : -1;
        // Without an engine, now is -1 and the figures are read again on every call. With one, the
        // first call in frame 57 reads and later calls in frame 57 keep those figures, even if the
        // heap has grown since.
        if (now >= 0 && now == frame) return;
        frame = now;
        const engine::HeapCounter::Figures f = engine::HeapCounter::Read();
        resident = f.resident;
        heapReserved = f.reserved;
        heapUsed = f.used;
    }
};

// The single cache behind the memory samplers and the EngineCounters totals, so figures taken in
// the same frame come from the same read.
ProcessMemory& Memory() {
    static ProcessMemory memory;
    return memory;
}

using Sampler = std::int64_t (*)();

struct ProcessCounter {
    CounterDescription description;
    Sampler sample;
};

const std::vector<ProcessCounter>& ProcessCounterList() {
    // Every sampler must return exactly std::int64_t: a captureless lambda converts only to a
    // function pointer with its own return type, so one returning int would not compile here. The
    // memory samplers use the comma operator to refresh the cache before reading it.
    static const std::vector<ProcessCounter> list = {
        {{CounterCategory::Internal, "Main Thread", CounterDataType::Int64, CounterUnit::TimeNanoseconds, 0},
         [] {
             engine::Engine* e = engine::Engine::Current();
             return e ? e->time().lastFrameMainThreadNanoseconds : std::int64_t{0};
         }},
        {{CounterCategory::Memory, "System Used Memory", CounterDataType::Int64, CounterUnit::Bytes, 0},
         [] { return Memory().Refresh(), Memory().resident; }},
        {{CounterCategory::Memory, "Total Reserved Memory", CounterDataType::Int64, CounterUnit::Bytes, 0},
         [] { return Memory().Refresh(), Memory().heapReserved; }},
        {{CounterCategory::Memory, "Total Used Memory", CounterDataType::Int64, CounterUnit::Bytes, 0},
         [] { return Memory().Refresh(), Memory().heapUsed; }},
        {{CounterCategory::Render, "Camera.Render", CounterDataType::Int64, CounterUnit::TimeNanoseconds, 0},
         [] { return render::RenderStats::lastFrame().cameraRenderNanoseconds; }},
        {{CounterCategory::Render, "Batches Count", CounterDataType::Int64, CounterUnit::Count, 0},
         [] { return static_cast<std::int64_t>(render::RenderStats::lastFrame().batches); }},
        {{CounterCategory::Render, "Triangles Count", CounterDataType::Int64, CounterUnit::Count, 0},
         [] { return static_cast<std::int64_t>(render::RenderStats::lastFrame().triangles); }},
        {{CounterCategory::Render, "Render Textures Count", CounterDataType::Int64, CounterUnit::Count, 0},
         [] { return static_cast<std::int64_t>(render::RenderTexture::liveCount()); }},
        {{CounterCategory::Render, "Render Textures Bytes", CounterDataType::Int64, CounterUnit::Bytes, 0},
         [] { return render::RenderTexture::totalBytes(); }},
        {{CounterCategory::Render, "Used Buffers Bytes", CounterDataType::Int64, CounterUnit::Bytes, 0},
         [] { return std::int64_t{0}; }},
    };
    return list;
}

// Holds no samples: LastValue and CurrentValue both call the sampler at the moment of the call and
// so read the same source. While stopped, including before the first Start, they return -2 without
// calling it.
class ProcessRecorder final : public CounterRecorder {
public:
    explicit ProcessRecorder(Sampler sample) : m_sample(sample) {}
    void Start() override { m_running = true; }
    void Stop() override { m_running = false; }
    bool valid() const override { return true; }
    bool running() const override { return m_running; }
    std::int64_t LastValue() const override { return m_running ? m_sample() : -2; }
    std::int64_t CurrentValue() const override { return m_running ? m_sample() : -2; }

private:
    Sampler m_sample;
    bool m_running = false;
};

class ProcessCounters final : public EngineCounters {
public:
    void GetAvailable(std::vector<CounterDescription>& out) override {
        for (const ProcessCounter& c : ProcessCounterList()) out.push_back(c.description);
    }
    // Category and name must both match, so "Main Thread" asked for under Memory gives null, as it
    // is listed under Internal.
    std::unique_ptr<CounterRecorder> CreateRecorder(std::uint16_t category, std::string_view name) override {
        for (const ProcessCounter& c : ProcessCounterList())
            if (c.description.category == category && c.description.name == name) return std::make_unique<ProcessRecorder>(c.sample);
        return nullptr;
    }
};

// Null, the initial state, means that no replacement is installed.
std::shared_ptr<EngineCounters>& Installed() {
    static std::shared_ptr<EngineCounters> installed;
    return installed;
}

}  // namespace

std::string CounterCategoryName(std::uint16_t category) {
    switch (category) {
        case CounterCategory::Render: return "Render";
        case CounterCategory::Memory: return "Memory";
        case CounterCategory::Internal: return "Internal";
        // Categories are plain 16-bit numbers, so an unnamed one such as 7 becomes "7".
        default: return std::to_string(category);
    }
}

const char* ToString(CounterDataType type) {
    switch (type) {
        case CounterDataType::InstantMarker: return "InstantMarker";
        case CounterDataType::Int32: return "Int32";
        case CounterDataType::UInt32: return "UInt32";
        case CounterDataType::Int64: return "Int64";
        case CounterDataType::UInt64: return "UInt64";
        case CounterDataType::Float: return "Float";
        case CounterDataType::Double: return "Double";
        case CounterDataType::String16: return "String16";
        case CounterDataType::Blob8: return "Blob8";
    }
    // Reached only by a value outside the enumerators, for example one cast from an integer.
    return "Unknown";
}

const char* ToString(CounterUnit unit) {
    switch (unit) {
        case CounterUnit::Undefined: return "Undefined";
        case CounterUnit::TimeNanoseconds: return "TimeNanoseconds";
        case CounterUnit::Bytes: return "Bytes";
        case CounterUnit::Count: return "Count";
        case CounterUnit::Percent: return "Percent";
        case CounterUnit::FrequencyHz: return "FrequencyHz";
    }
    return "Unknown";
}

// Default for implementations that do not override it: a test's counters then still report the
// real heap, not figures of their own.
std::int64_t EngineCounters::TotalReservedMemory() {
    Memory().Refresh();
    return Memory().heapReserved;
}

std::int64_t EngineCounters::TotalAllocatedMemory() {
    Memory().Refresh();
    return Memory().heapUsed;
}

// Looks up the installed set on each call. The reference does not share ownership, so one obtained
// before SetForTests may dangle once the set it refers to is replaced.
EngineCounters& EngineCounters::Current() {
    if (Installed()) return *Installed();
    static ProcessCounters process;
    return process;
}

// Drops this holder's share of the previous set. Recorders already created by the process's own
// counters keep working, since they hold just a function pointer.
void EngineCounters::SetForTests(std::shared_ptr<EngineCounters> counters) { Installed() = std::move(counters); }

}  // namespace Harbel::Profiling
