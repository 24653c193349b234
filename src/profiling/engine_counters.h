// The engine's performance counters, as the profiling toolkit reads them.
//
// A counter is named within a 16-bit category; a recorder of it samples one value per frame (the
// samples of a frame summed). On this build the process offers:
//   Internal "Main Thread"          nanoseconds of the last complete frame (measured by the frame loop)
//   Memory   "System Used Memory"   resident set of the process, bytes
//   Memory   "Total Reserved Memory", "Total Used Memory"
//                                   the C++ heap's reserved and allocated bytes
//   Render   "Camera.Render"         nanoseconds the cameras took to render in the last complete frame
//   Render   "Batches Count", "Triangles Count"
//                                   what the last complete frame drew (platform/render)
//   Render   "Render Textures Count", "Render Textures Bytes"
//                                   live render textures now (colour and stencil bytes)
//   Render   "Used Buffers Bytes"   0: the software rasteriser keeps no GPU buffers
// There is no managed heap, so the "GC ..." counters are not offered (their figures read -1).
//
// Tests install their own counters with SetForTests. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Harbel::Profiling {

namespace CounterCategory {
constexpr std::uint16_t Render = 0;
constexpr std::uint16_t Memory = 1;
constexpr std::uint16_t Internal = 2;
}  // namespace CounterCategory
// "Render", "Memory", "Internal", or the number.
std::string CounterCategoryName(std::uint16_t category);

enum class CounterDataType { InstantMarker, Int32, UInt32, Int64, UInt64, Float, Double, String16, Blob8 };
enum class CounterUnit { Undefined, TimeNanoseconds, Bytes, Count, Percent, FrequencyHz };
const char* ToString(CounterDataType type);
const char* ToString(CounterUnit unit);

struct CounterDescription {
    std::uint16_t category = 0;
    std::string name;
    CounterDataType dataType = CounterDataType::Int64;
    CounterUnit unitType = CounterUnit::Undefined;
    std::uint16_t flags = 0;
};

// One started-or-stopped recorder of a counter.
class CounterRecorder {
public:
    virtual ~CounterRecorder() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool valid() const = 0;
    virtual bool running() const = 0;
    // The last complete frame's value / the current frame's value so far; -1 for an invalid
    // recorder, -2 for a stopped one.
    virtual std::int64_t LastValue() const = 0;
    virtual std::int64_t CurrentValue() const = 0;
};

class EngineCounters {
public:
    virtual ~EngineCounters() = default;
    // Appends every counter offered.
    virtual void GetAvailable(std::vector<CounterDescription>& out) = 0;
    // A new, not yet started recorder (one sample, a frame's samples summed); null for an unknown
    // counter.
    virtual std::unique_ptr<CounterRecorder> CreateRecorder(std::uint16_t category, std::string_view name) = 0;

    // The engine's own memory figures in bytes, read directly: its total reserved and allocated
    // memory (this build: the C++ heap's) and its texture memory (0 headless).
    virtual std::int64_t TotalReservedMemory();
    virtual std::int64_t TotalAllocatedMemory();
    virtual std::int64_t CurrentTextureMemory() { return 0; }

    // The counters in use: this process's, unless a test installed others.
    static EngineCounters& Current();
    // Test-only: null returns to the process's counters.
    static void SetForTests(std::shared_ptr<EngineCounters> counters);
};

}  // namespace Harbel::Profiling
