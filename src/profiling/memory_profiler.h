// Named memory figures sampled every frame, with growth and level warnings.
//
// Built-in watches (engine counters through the counter registry, and the engine's own figures):
// "Total", "Tracked Reserved", "Tracked Used", "MonoHeap Reserved", "MonoHeap Used",
// "NativeHeap Reserved", "NativeHeap Used", "Textures", "RenderTextures", "RenderBuffers"; other
// code adds its own (the Lua host adds "Lua"). Each frame:
//   1. every watch is sampled; a value of 1 or more becomes `current`, its difference to the old
//      `current` is `increased`, and `max` keeps the peak (a value of 0 or less changes nothing; a
//      new watch starts at 0, so its first sample counts as growth of its whole value);
//   2. growth warnings (last registered first) fire with (increased, current) when the figure grew
//      by at least the threshold in this frame; level warnings fire with (current) when the figure
//      crossed the threshold upwards in this frame; a warning registered to be released is removed
//      when it fires;
//   3. `increased` goes back to 0.
// Callbacks may register and unregister warnings and watches while the lists are walked: a warning
// removed by a callback is not called afterwards in that frame, one added is first checked in the
// next. A callback that throws is logged and the others still run.
//
// The per-frame update allocates nothing once its pooled storage has grown. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/callback.h"

namespace Harbel::Profiling {

class HarbelProfiler;

class MemoryProfiler {
public:
    using MemoryFunc = std::function<std::int64_t()>;
    using IncreasedCallback = Callback<void(std::int64_t increase, std::int64_t current)>;
    using ReachedCallback = Callback<void(std::int64_t current)>;

    static constexpr const char* TOTAL = "Total";
    static constexpr const char* TRACKED_RESERVED = "Tracked Reserved";
    static constexpr const char* TRACKED_USED = "Tracked Used";
    static constexpr const char* MONO_RESERVED = "MonoHeap Reserved";
    static constexpr const char* MONO_USED = "MonoHeap Used";
    static constexpr const char* NATIVE_RESERVED = "NativeHeap Reserved";
    static constexpr const char* NATIVE_USED = "NativeHeap Used";
    static constexpr const char* TEXTURES = "Textures";
    static constexpr const char* RENDER_TEXTURES = "RenderTextures";
    static constexpr const char* RENDER_BUFFERS = "RenderBuffers";

    struct MemoryWatch {
        bool builtin = false;
        std::int64_t increased = 0;
        std::int64_t current = 0;
        std::int64_t max = 0;
        std::shared_ptr<const MemoryFunc> updateMemoryFunc;  // shared: a callback may replace the watch
    };
    struct MemIncreasedWarning {
        std::string name;
        std::int64_t threhold = 0;
        bool releaseAfterInvoked = false;
        IncreasedCallback callback;
        std::uint64_t id = 0;
    };
    struct MemReachedWarning {
        std::string name;
        std::int64_t threhold = 0;
        bool releaseAfterInvoked = false;
        ReachedCallback callback;
        std::uint64_t id = 0;
    };
    using WatchMap = std::map<std::string, MemoryWatch, std::less<>>;

    // Starts the memory and render counters and creates the built-in watches.
    void Init(HarbelProfiler& profiler);

    // The built-in figures: the watch's current value, -1 when it does not exist.
    std::int64_t total() const { return Current(TOTAL); }
    std::int64_t trackedReserved() const { return Current(TRACKED_RESERVED); }
    std::int64_t trackedUsed() const { return Current(TRACKED_USED); }
    std::int64_t monoReserved() const { return Current(MONO_RESERVED); }
    std::int64_t monoUsed() const { return Current(MONO_USED); }
    std::int64_t nativeReserved() const { return Current(NATIVE_RESERVED); }
    std::int64_t nativeUsed() const { return Current(NATIVE_USED); }
    std::int64_t texture() const { return Current(TEXTURES); }
    std::int64_t renderTexture() const { return Current(RENDER_TEXTURES); }
    std::int64_t renderBuffer() const { return Current(RENDER_BUFFERS); }

    // Current and peak, or -1 and -1; always true.
    bool GetMemorySize(std::string_view name, std::int64_t& size, std::int64_t& max) const;
    // Current, -1 when not watched.
    std::int64_t Current(std::string_view name) const;

    // False when a built-in watch has the name; otherwise a fresh watch (replacing an added one).
    bool WatchMemory(std::string_view name, MemoryFunc func);
    // False for a missing or built-in watch.
    bool UnwatchMemory(std::string_view name);

    // Ignored when threhold <= 0 or no watch has the name.
    void RegisterIncreased(std::string_view name, std::int64_t threhold, IncreasedCallback callback, bool releaseAfterInvoked);
    void RegisterReached(std::string_view name, std::int64_t threhold, ReachedCallback callback, bool releaseAfterInvoked);
    // Remove the first warning with the same name, threshold and callback.
    bool UnregisterIncreased(std::string_view name, std::int64_t threhold, const IncreasedCallback& callback);
    bool UnregisterReached(std::string_view name, std::int64_t threhold, const ReachedCallback& callback);

    // Removes every added watch and all warnings; built-in watches keep their values.
    void Reset();

    void Update();

    const WatchMap& watches() const { return m_watches; }
    const std::vector<MemIncreasedWarning>& increasedWarnings() const { return m_increased; }
    const std::vector<MemReachedWarning>& reachedWarnings() const { return m_reached; }

private:
    void AddBuiltin(const char* name, MemoryFunc func);
    void CheckIncreased();
    void CheckReached();

    WatchMap m_watches;
    std::vector<MemIncreasedWarning> m_increased;
    std::vector<MemReachedWarning> m_reached;
    std::uint64_t m_nextWarningId = 1;
    std::uint64_t m_generation = 0;  // counts changes of m_watches
    // Pooled per-frame storage.
    std::string m_key;
    std::vector<std::uint64_t> m_ids;
};

}  // namespace Harbel::Profiling
