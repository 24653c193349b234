/*
 * Keeps a two-level map from category and counter name to an entry, and drives the engine handle
 * that the entry owns. Init fills in descriptions only; StartRecord adds the handle and StopRecord
 * halts it. Readings pass through Running, so a figure comes only from a handle that is valid and
 * running. Init has to come first, as every lookup depends on its list.
 */
#include "profiling/orvo_profiler_recorder.h"

#include <vector>

#include "platform/engine/log.h"

namespace Harbel::Profiling {

void OrvoProfilerRecorder::Init() {
    // This destroys the handles too, so after a second Init counters must be started again and
    // entry pointers fetched anew.
    m_recorders.clear();
    std::vector<CounterDescription> available;
    EngineCounters::Current().GetAvailable(available);
    for (CounterDescription& d : available) {
        CategoryMap& category = m_recorders[d.category];
        if (category.count(d.name) != 0) {
            engine::Log::Warning("duplicated profiler recorder " + d.name + " " + CounterCategoryName(d.category) + " " +
                                 ToString(d.dataType) + " " + ToString(d.unitType) + " " + std::to_string(d.flags));
            continue;
        }
        Recorder r;
        r.category = d.category;
        r.name = d.name;
        r.dataType = d.dataType;
        r.unitType = d.unitType;
        r.flags = d.flags;
        category.emplace(d.name, std::move(r));
    }
}

const OrvoProfilerRecorder::Recorder* OrvoProfilerRecorder::Find(std::uint16_t category, std::string_view name) const {
    const auto c = m_recorders.find(category);
    if (c == m_recorders.end()) return nullptr;
    const auto r = c->second.find(name);
    return r == c->second.end() ? nullptr : &r->second;
}

// Reuses the const lookup. Casting const away is allowed because this method is not const, so the
// entries it reaches may be changed.
OrvoProfilerRecorder::Recorder* OrvoProfilerRecorder::FindMutable(std::uint16_t category, std::string_view name) {
    return const_cast<Recorder*>(static_cast<const OrvoProfilerRecorder*>(this)->Find(category, name));
}

bool OrvoProfilerRecorder::IsAvailable(std::uint16_t category, std::string_view name) const {
    return Find(category, name) != nullptr;
}

bool OrvoProfilerRecorder::StartRecord(std::uint16_t category, std::string_view name) {
    Recorder* r = FindMutable(category, name);
    if (!r) return false;
    // An invalid handle is replaced by a new one, a valid but stopped one is restarted, and a
    // running one is left as it is.
    if (!r->handle || !r->handle->valid()) {
        r->handle = EngineCounters::Current().CreateRecorder(category, name);
        // The entry stays in the registry without a handle, so a later call tries again.
        if (!r->handle) return false;
        r->handle->Start();
    } else if (!r->handle->running()) {
        r->handle->Start();
    }
    return true;
}

bool OrvoProfilerRecorder::StopRecord(std::uint16_t category, std::string_view name) {
    Recorder* r = FindMutable(category, name);
    if (!r) return false;
    // The handle is kept after stopping, so StartRecord can restart it without creating another.
    if (r->handle && r->handle->valid() && r->handle->running()) r->handle->Stop();
    return true;
}

const CounterRecorder* OrvoProfilerRecorder::Running(const Recorder* r) {
    // The tests run in this order because each one guards the next dereference. The entry still
    // owns the handle that is returned.
    if (!r || !r->handle || !r->handle->valid() || !r->handle->running()) return nullptr;
    return r->handle.get();
}

std::int64_t OrvoProfilerRecorder::GetLast(const Recorder* recorder) {
    const CounterRecorder* h = Running(recorder);
    return h ? h->LastValue() : -1;
}

std::int64_t OrvoProfilerRecorder::GetLast(std::uint16_t category, std::string_view name) const {
    return GetLast(Find(category, name));
}

std::int64_t OrvoProfilerRecorder::GetCurrent(std::uint16_t category, std::string_view name) const {
    const CounterRecorder* h = Running(Find(category, name));
    return h ? h->CurrentValue() : -1;
}

}  // namespace Harbel::Profiling
