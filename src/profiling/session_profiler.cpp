/*
 * Measures growth between two points in time: StartSession stores a snapshot from Sample under the
 * session's name, and EndSession takes a second one and records the differences together with the
 * frame statistics. m_open holds the snapshots of running sessions, m_records the finished
 * results. Init has to come first, since StartSession and EndSession return false while m_profiler
 * is null.
 */
#include "profiling/session_profiler.h"

#include "profiling/harbel_profiler.h"

namespace Harbel::Profiling {

void SessionProfiler::Init(HarbelProfiler& profiler) { m_profiler = &profiler; }

SessionProfiler::StartValues SessionProfiler::Sample() const {
    StartValues v;
    const MemoryProfiler& m = m_profiler->memoryProfiler();
    v.total = m.total();
    v.monoReserved = m.monoReserved();
    v.monoUsed = m.monoUsed();
    v.nativeReserved = m.nativeReserved();
    v.nativeUsed = m.nativeUsed();
    v.texture = m.texture();
    v.lua = m.Current("Lua");
    v.assetbundles = m_profiler->assetBundleProfiler().loadedAssetbundleCount();
    return v;
}

bool SessionProfiler::StartSession(std::string_view name) {
    if (!m_profiler || IsSessionOpen(name)) return false;
    // The frame-time record is started first because it can refuse; a refusal then leaves no entry
    // in m_open.
    if (!m_profiler->frameTimeProfiler().StartRecord(name, HICCUP_THRESHOLD_MS, HICCUP_THRESHOLD_MS)) return false;
    m_open.emplace(std::string(name), Sample());
    return true;
}

bool SessionProfiler::EndSession(std::string_view name, SessionRecord* out) {
    if (out) *out = SessionRecord{};
    const auto it = m_open.find(name);
    if (!m_profiler || it == m_open.end()) return false;
    const StartValues start = it->second;
    const StartValues now = Sample();
    SessionRecord r;
    r.name = std::string(name);
    // The differences are signed: a total going from 500 to 420 gives -80.
    r.totalMemIncr = now.total - start.total;
    r.monoReservedIncr = now.monoReserved - start.monoReserved;
    r.monoUsedIncr = now.monoUsed - start.monoUsed;
    r.nativeReservedIncr = now.nativeReserved - start.nativeReserved;
    r.nativeUsedIncr = now.nativeUsed - start.nativeUsed;
    r.luaIncr = now.lua - start.lua;
    r.textureIncr = now.texture - start.texture;
    r.assetbundleIncr = now.assetbundles - start.assetbundles;
    FrameTimeProfiler& frames = m_profiler->frameTimeProfiler();
    FrameTimeProfiler::Stats stats;
    // The statistics are copied out before StopRecord ends the record of the same name.
    frames.GetRecord(name, stats);
    r.frames = stats.frames;
    r.frametime = stats.avgFrameTimeMilliSecond;
    r.maxframetime = stats.maxFrameTimeMilliSecond;
    r.hiccups = stats.hiccupFrames;
    frames.StopRecord(name);
    m_open.erase(it);
    // Copied before the move below empties r. With a limit of 0 Trim drops the record at once, yet
    // the caller still receives it here.
    if (out) *out = r;
    m_records.push_back(std::move(r));
    Trim();
    return true;
}

void SessionProfiler::Reset() {
    m_open.clear();
    m_records.clear();
}

SessionProfiler::SessionRecord SessionProfiler::GetRecordAt(int index) const {
    if (index < 0 || index >= recordCount()) return SessionRecord{};
    return m_records[static_cast<std::size_t>(index)];
}

void SessionProfiler::SetMaxSessions(int maxSessions) {
    // Trim casts the limit to an unsigned size, where -1 would become a huge number and nothing
    // would be dropped.
    m_maxSessions = maxSessions < 0 ? 0 : maxSessions;
    Trim();
}

void SessionProfiler::Trim() {
    while (m_records.size() > static_cast<std::size_t>(m_maxSessions)) m_records.pop_front();
}

}  // namespace Harbel::Profiling
