/*
 * Keeps the game clock, the running and stopped time stamps, and a log of frames around pauses.
 * CreateTimeStamp puts a stamp in the running list; Update later moves ended stamps into a ring of
 * stopped ones, where the newest finally overwrites the oldest. OnGamePaused switches running
 * stamps into and out of background time and writes Pause and Resume entries. Update also notes
 * the current frame, which the next pause logs as the last one before it.
 */
#include "profiling/game_time.h"

#include <cstdio>

#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace Harbel::Profiling {

std::string GameTime::FrameRecord::ToString() const {
    char tail[48];
    std::snprintf(tail, sizeof tail, " %.3fs", static_cast<double>(deltaTime));
    return type + std::to_string(frameId) + ":" + datetime + tail;
}

GameTime::GameTime(HarbelProfiler* profiler) : m_profiler(profiler) {
    m_runningTimeStamps.reserve(16);
    m_recordingFrames.reserve(MAX_FRAME_RECORDS + 8);
}

float GameTime::deltaTime() const {
    if (m_paused || m_resumedThisFrame) return 0.0f;
    const float dt = engine::Time::unscaledDeltaTime();
    // Negative and NaN deltas also come out as 0, so the clock cannot run backwards.
    return dt > 0.0f ? dt : 0.0f;
}

void GameTime::Reset() {
    m_time = 0;
    m_enteredGame = false;
    m_runningTimeStamps.clear();
    m_stoppedTimeStamps.clear();
    // The ring's head and count must be reset together with its storage, or later reads would
    // index an empty vector. Pause state, frame number and frame log are left as they are.
    m_stoppedHead = 0;
    m_stoppedCount = 0;
}

void GameTime::EnterGame() {
    m_time = 0;
    m_enteredGame = true;
}

std::shared_ptr<TimeStamp> GameTime::CreateTimeStamp(std::string name, std::string tag) {
    auto stamp = std::make_shared<TimeStamp>(std::move(name), std::move(tag));
    // A stamp born during a pause missed the pass in OnGamePaused, so it enters the background
    // here and the resume can end it like the others.
    if (m_paused) stamp->BeginBackground(ProfilingClock::MonotonicNanoseconds());
    m_runningTimeStamps.push_back(stamp);
    return stamp;
}

std::shared_ptr<TimeStamp> GameTime::GetRunningTimeStampAt(int index) const {
    if (index < 0 || index >= runningTimeStampCount()) return nullptr;
    return m_runningTimeStamps[static_cast<std::size_t>(index)];
}

std::shared_ptr<TimeStamp> GameTime::GetStoppedTimeStampAt(int index) const {
    // This check also keeps the modulo below from dividing by zero while the ring is empty.
    if (index < 0 || static_cast<std::size_t>(index) >= m_stoppedCount) return nullptr;
    // Index 0 is the oldest stamp. In a full ring of 4 with the head at 3, index 2 reads slot (3 +
    // 2) % 4 = 1.
    return m_stoppedTimeStamps[(m_stoppedHead + static_cast<std::size_t>(index)) % m_stoppedTimeStamps.size()];
}

std::shared_ptr<TimeStamp> GameTime::GetRunningTimeStamp(std::string_view name) const {
    for (const auto& s : m_runningTimeStamps)
        if (s->name() == name) return s;
    return nullptr;
}

std::shared_ptr<TimeStamp> GameTime::GetStoppedTimeStampAt(std::string_view name) const {
    for (std::size_t i = 0; i < m_stoppedCount; ++i) {
        const auto& s = m_stoppedTimeStamps[(m_stoppedHead + i) % m_stoppedTimeStamps.size()];
        if (s->name() == name) return s;
    }
    return nullptr;
}

GameTime::FrameRecord GameTime::GetGamePauseRecord(int index) const {
    if (index < 0 || index >= frameRecordCount()) return FrameRecord{};
    return m_recordingFrames[static_cast<std::size_t>(index)];
}

GameTime::FrameRecord GameTime::LastFrameRecord() const {
    return FrameRecord{"frame", m_lastFrameId, m_lastFrameDelta, m_lastFrameTime.TimeOfDayMillis()};
}

void GameTime::AppendRecord(FrameRecord record) {
    m_recordingFrames.push_back(std::move(record));
    // Going over the limit empties the whole log, the record just added included, rather than
    // dropping the oldest entry.
    if (m_recordingFrames.size() > MAX_FRAME_RECORDS) m_recordingFrames.clear();
}

void GameTime::OnGamePaused(bool paused) {
    // Read once, so that all stamps enter or leave the background at the same instant.
    const std::int64_t now = ProfilingClock::MonotonicNanoseconds();
    const float dt = engine::Time::unscaledDeltaTime();
    const std::string timeOfDay = ProfilingClock::LocalNow().TimeOfDayMillis();
    if (paused) {
        if (m_paused) engine::Log::Warning("Calling GamePause again before GameResume");
        m_paused = true;
        for (const auto& s : m_runningTimeStamps)
            if (!s->isValid() && !s->isInBackground()) s->BeginBackground(now);
        // Before the first Update there is no last frame to log.
        if (m_frame > 0) AppendRecord(LastFrameRecord());
        AppendRecord(FrameRecord{"Pause", m_frame, dt, timeOfDay});
        return;
    }
    // A resume without a pause leaves the stamps alone but is still logged.
    if (m_paused) {
        for (const auto& s : m_runningTimeStamps) s->EndBackground(now);
        m_paused = false;
        m_resumedThisFrame = true;
    }
    AppendRecord(FrameRecord{"Resume", m_frame, dt, timeOfDay});
    // Makes the next two updates log their frames as well, so the log shows how play picked up
    // again.
    m_frameRecordCounter = 2;
}

void GameTime::PushStopped(std::shared_ptr<TimeStamp> stamp) {
    if (m_stoppedTimeStamps.size() < MAX_STOPPED_STAMPS) {
        // Still growing: the ring is a plain list until it is full.
        m_stoppedTimeStamps.push_back(std::move(stamp));
        ++m_stoppedCount;
        return;
    }
    // Full: the newest replaces the oldest.
    m_stoppedTimeStamps[m_stoppedHead] = std::move(stamp);
    // The head then points at the oldest remaining stamp. It stays 0 while the ring is still
    // growing.
    m_stoppedHead = (m_stoppedHead + 1) % MAX_STOPPED_STAMPS;
}

void GameTime::Update() {
    // Game time stands still until EnterGame has been called.
    if (m_enteredGame) m_time += deltaTime();

    ++m_frame;
    m_lastFrameId = m_frame;
    m_lastFrameDelta = engine::Time::unscaledDeltaTime();
    m_lastFrameTime = ProfilingClock::LocalNow();
    if (m_paused || m_frameRecordCounter > 0) {
        if (m_frameRecordCounter > 0) --m_frameRecordCounter;
        AppendRecord(LastFrameRecord());
    }

    for (std::size_t i = 0; i < m_runningTimeStamps.size();) {
        if (!m_runningTimeStamps[i]->isValid()) {
            ++i;
            continue;
        }
        PushStopped(std::move(m_runningTimeStamps[i]));
        // The last stamp fills the gap, so removal is cheap but the running order changes. The
        // index does not advance, because the moved stamp is still unchecked: with B ended, A B C
        // becomes A C and C is looked at next. When the ended stamp is itself the last, there is
        // nothing to move.
        if (i + 1 != m_runningTimeStamps.size()) m_runningTimeStamps[i] = std::move(m_runningTimeStamps.back());
        m_runningTimeStamps.pop_back();
    }
}

}  // namespace Harbel::Profiling
