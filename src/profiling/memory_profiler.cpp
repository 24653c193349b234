/*
 * Samples a map of named memory figures once per Update and then fires the warnings that depend on
 * them. Init starts the engine counters and adds the built-in watches; other code adds watches and
 * warnings by name. Both sampling functions and warning callbacks are foreign code that may change
 * these containers during the walk, so the watch map carries a generation count and the warnings
 * carry ids. Warnings refer to watches by name only, and one whose watch is gone is skipped.
 */
#include "profiling/memory_profiler.h"

#include <algorithm>
#include <exception>

#include "platform/engine/log.h"
#include "profiling/engine_counters.h"
#include "profiling/harbel_profiler.h"

namespace Harbel::Profiling {
namespace {

// A counter's key in the recorder registry, passed to StartRecord as it stands.
struct CounterName {
    std::uint16_t category;
    const char* name;
};
// The counters to start. A name read through counter() in Init has to be listed here too: a
// counter that nobody started reads -1, and Update ignores that.
constexpr CounterName MEMORY_COUNTERS[] = {
    {CounterCategory::Memory, "System Used Memory"}, {CounterCategory::Memory, "Total Reserved Memory"},
    {CounterCategory::Memory, "Total Used Memory"},  {CounterCategory::Memory, "GC Reserved Memory"},
    {CounterCategory::Memory, "GC Used Memory"},     {CounterCategory::Render, "Render Textures Bytes"},
    {CounterCategory::Render, "Used Buffers Bytes"},
};

// Finds a warning by id instead of by index or kept iterator, because a callback may erase or add
// warnings, which shifts positions and can reallocate the vector.
template <class List>
auto FindId(List& list, std::uint64_t id) {
    return std::find_if(list.begin(), list.end(), [id](const auto& w) { return w.id == id; });
}

}  // namespace

void MemoryProfiler::Init(HarbelProfiler& profiler) {
    // The registry must have run its own Init by now, since StartRecord and Find work only on the
    // counters listed there.
    OrvoProfilerRecorder* recorder = &profiler.orvoProfilerRecorder();
    for (const CounterName& c : MEMORY_COUNTERS) recorder->StartRecord(c.category, c.name);
    auto counter = [recorder](std::uint16_t category, const char* name) -> MemoryFunc {
        const OrvoProfilerRecorder::Recorder* entry = recorder->Find(category, name);
        // Holding the entry pointer saves two map lookups per sample. The pointer is good only
        // until the registry's next Init, which clears its maps. A null entry is allowed and reads
        // -1.
        return [entry] { return OrvoProfilerRecorder::GetLast(entry); };
    };
    AddBuiltin(TOTAL, counter(CounterCategory::Memory, "System Used Memory"));
    AddBuiltin(TRACKED_RESERVED, counter(CounterCategory::Memory, "Total Reserved Memory"));
    AddBuiltin(TRACKED_USED, counter(CounterCategory::Memory, "Total Used Memory"));
    AddBuiltin(MONO_RESERVED, counter(CounterCategory::Memory, "GC Reserved Memory"));
    AddBuiltin(MONO_USED, counter(CounterCategory::Memory, "GC Used Memory"));
    // EngineCounters::Current() is asked again at each sample, so these watches keep no reference
    // to a particular counters object.
    AddBuiltin(NATIVE_RESERVED, [] { return EngineCounters::Current().TotalReservedMemory(); });
    AddBuiltin(NATIVE_USED, [] { return EngineCounters::Current().TotalAllocatedMemory(); });
    AddBuiltin(TEXTURES, [] { return EngineCounters::Current().CurrentTextureMemory(); });
    AddBuiltin(RENDER_TEXTURES, counter(CounterCategory::Render, "Render Textures Bytes"));
    AddBuiltin(RENDER_BUFFERS, counter(CounterCategory::Render, "Used Buffers Bytes"));
}

// Overwrites whatever has the name, without the check in WatchMemory. The builtin flag is what
// later makes WatchMemory, UnwatchMemory and Reset leave the watch in place.
void MemoryProfiler::AddBuiltin(const char* name, MemoryFunc func) {
    MemoryWatch w;
    w.builtin = true;
    w.updateMemoryFunc = std::make_shared<const MemoryFunc>(std::move(func));
    m_watches[name] = std::move(w);
    ++m_generation;
}

std::int64_t MemoryProfiler::Current(std::string_view name) const {
    const auto it = m_watches.find(name);
    return it == m_watches.end() ? -1 : it->second.current;
}

bool MemoryProfiler::GetMemorySize(std::string_view name, std::int64_t& size, std::int64_t& max) const {
    const auto it = m_watches.find(name);
    size = it == m_watches.end() ? -1 : it->second.current;
    max = it == m_watches.end() ? -1 : it->second.max;
    return true;
}

bool MemoryProfiler::WatchMemory(std::string_view name, MemoryFunc func) {
    const auto it = m_watches.find(name);
    if (it != m_watches.end() && it->second.builtin) return false;
    // The whole watch is replaced, not just its function, so current and max restart at 0 and the
    // next sample counts as growth from zero. Warnings registered for the name stay and apply to
    // the new watch.
    MemoryWatch w;
    w.updateMemoryFunc = std::make_shared<const MemoryFunc>(std::move(func));
    if (it != m_watches.end())
        it->second = std::move(w);
    else
        m_watches.emplace(std::string(name), std::move(w));
    // Tells an Update in progress that its iterator may no longer be valid.
    ++m_generation;
    return true;
}

bool MemoryProfiler::UnwatchMemory(std::string_view name) {
    const auto it = m_watches.find(name);
    if (it == m_watches.end() || it->second.builtin) return false;
    // Warnings for this name stay registered; they are skipped until the name is watched again.
    m_watches.erase(it);
    ++m_generation;
    return true;
}

void MemoryProfiler::RegisterIncreased(std::string_view name, std::int64_t threhold, IncreasedCallback callback,
                                       bool releaseAfterInvoked) {
    if (threhold <= 0 || m_watches.find(name) == m_watches.end()) return;
    // Ids only go up and Reset does not restart them, so an id copied into m_ids cannot match a
    // warning registered later.
    m_increased.push_back(MemIncreasedWarning{std::string(name), threhold, releaseAfterInvoked, std::move(callback), m_nextWarningId++});
}

void MemoryProfiler::RegisterReached(std::string_view name, std::int64_t threhold, ReachedCallback callback,
                                     bool releaseAfterInvoked) {
    if (threhold <= 0 || m_watches.find(name) == m_watches.end()) return;
    m_reached.push_back(MemReachedWarning{std::string(name), threhold, releaseAfterInvoked, std::move(callback), m_nextWarningId++});
}

bool MemoryProfiler::UnregisterIncreased(std::string_view name, std::int64_t threhold, const IncreasedCallback& callback) {
    const auto it = std::find_if(m_increased.begin(), m_increased.end(), [&](const MemIncreasedWarning& w) {
        return w.name == name && w.threhold == threhold && w.callback == callback;
    });
    if (it == m_increased.end()) return false;
    m_increased.erase(it);
    return true;
}

bool MemoryProfiler::UnregisterReached(std::string_view name, std::int64_t threhold, const ReachedCallback& callback) {
    const auto it = std::find_if(m_reached.begin(), m_reached.end(), [&](const MemReachedWarning& w) {
        return w.name == name && w.threhold == threhold && w.callback == callback;
    });
    if (it == m_reached.end()) return false;
    m_reached.erase(it);
    return true;
}

void MemoryProfiler::Reset() {
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->second.builtin)
            ++it;
        else
            it = m_watches.erase(it);
    }
    // Raised even when nothing was erased; an Update in progress then merely looks its place up
    // once more.
    ++m_generation;
    m_increased.clear();
    m_reached.clear();
}

void MemoryProfiler::Update() {
    // A watch's function is outside code and may add, replace or remove watches. The map is walked
    // in key order; when a call changed it, the walk finds its place again by the key (copied into
    // a pooled string first) and goes on after it.
    std::uint64_t generation = m_generation;
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        // This copy keeps the function alive while it runs, even when it removes or replaces its
        // own watch. It also keeps the address in use, so a replacement function cannot have the
        // same pointer and the comparison below is reliable.
        const std::shared_ptr<const MemoryFunc> func = it->second.updateMemoryFunc;
        if (!func) {
            ++it;
            continue;
        }
        m_key.assign(it->first);
        std::int64_t value = 0;
        bool sampled = true;
        try {
            value = (*func)();
        } catch (...) {
            engine::Log::Exception(std::current_exception());
            sampled = false;
        }
        if (m_generation != generation) {
            generation = m_generation;
            it = m_watches.find(m_key);
            if (it == m_watches.end() || it->second.updateMemoryFunc != func) {  // removed or replaced
                // Gives the first key after the sampled one, whether or not that key still exists.
                // If "Lua" removes itself, the walk goes on with "MonoHeap Reserved". A replaced
                // watch drops the value just measured and gets its first sample in the next
                // Update.
                it = m_watches.upper_bound(m_key);
                continue;
            }
        }
        if (sampled && value >= 1) {
            MemoryWatch& w = it->second;
            // Must come before current is overwritten. From 100 to 130 this gives 30; a later fall
            // to 90 gives -40 and max stays at 130.
            w.increased = value - w.current;
            w.current = value;
            w.max = std::max(w.max, value);
        }
        ++it;
    }

    // Checked only after the whole walk, so the callbacks see figures from the same frame for all
    // watches.
    CheckIncreased();
    CheckReached();

    // Without this, a watch whose next sample fails or is below 1 would keep this frame's growth
    // and set off its warnings again.
    for (auto& [name, watch] : m_watches) watch.increased = 0;
}

void MemoryProfiler::CheckIncreased() {
    m_ids.clear();
    // The ids are copied first because callbacks may change the list. The loop counts an unsigned
    // index down: size 3 visits 2, 1, 0, and an empty list visits nothing.
    for (std::size_t i = m_increased.size(); i-- > 0;) m_ids.push_back(m_increased[i].id);
    for (const std::uint64_t id : m_ids) {
        auto it = FindId(m_increased, id);
        if (it == m_increased.end()) continue;  // removed by an earlier callback
        // Looked up again for each warning, since an earlier callback may have removed or replaced
        // the watch.
        const auto watch = m_watches.find(it->name);
        if (watch == m_watches.end() || watch->second.increased < it->threhold) continue;
        const std::int64_t increase = watch->second.increased;
        const std::int64_t current = watch->second.current;
        const IncreasedCallback callback = it->callback;  // the warning may be removed while it runs
        // Erased before the call, because the iterator may be invalid afterwards. It also means
        // that a callback which throws is still released, and one that registers itself again
        // keeps the new registration.
        if (it->releaseAfterInvoked) m_increased.erase(it);
        try {
            callback(increase, current);
        } catch (...) {
            engine::Log::Exception(std::current_exception());
        }
    }
}

void MemoryProfiler::CheckReached() {
    m_ids.clear();
    for (std::size_t i = m_reached.size(); i-- > 0;) m_ids.push_back(m_reached[i].id);
    for (const std::uint64_t id : m_ids) {
        auto it = FindId(m_reached, id);
        if (it == m_reached.end()) continue;
        const auto watch = m_watches.find(it->name);
        if (watch == m_watches.end()) continue;
        const std::int64_t current = watch->second.current;
        // current - increased is the level before this frame's sample. With a threshold of 100, a
        // step from 90 to 120 fires; one from 110 to 120 does not, as the level was already there.
        // After a fall below 100 the next crossing fires again.
        if (current < it->threhold || current - watch->second.increased >= it->threhold) continue;
        const ReachedCallback callback = it->callback;
        if (it->releaseAfterInvoked) m_reached.erase(it);
        try {
            callback(current);
        } catch (...) {
            engine::Log::Exception(std::current_exception());
        }
    }
}

}  // namespace Harbel::Profiling
