// The game clock: game time since the game was entered, not running while the app is in the
// background, and the keeper of every time stamp.
//
// - deltaTime is the engine's unscaled frame time, but 0 while paused and in the frame of a resume
//   (so a frame that spans the time away is never measured) and never negative.
// - Stamps are created here; a pause opens a background interval on every running stamp and the
//   resume closes it, so a stamp's game time leaves the time away out. Each frame, ended stamps move
//   from the running list to the stopped list (the running list's order is not kept). The stopped
//   list keeps the newest MAX_STOPPED_STAMPS, so a caller making stamps all session long does not
//   grow it without end.
// - Frames around pauses and resumes are recorded (the frame before a pause, the pause, the resume,
//   the two frames after it); once more than MAX_FRAME_RECORDS are held they are all dropped.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "profiling/time_stamp.h"
#include "profiling/trace/profiling_clock.h"

namespace Harbel::Profiling {

class HarbelProfiler;

class GameTime {
public:
    static constexpr std::size_t MAX_FRAME_RECORDS = 200;
    static constexpr std::size_t MAX_STOPPED_STAMPS = 1000;

    struct FrameRecord {
        std::string type;  // "frame", "Pause" or "Resume"
        std::int64_t frameId = 0;
        float deltaTime = 0;  // the engine's unscaled frame time when made
        std::string datetime;  // local "HH:mm:ss.fff"
        // "{type}{frameId}:{datetime} {deltaTime:0.000}s"
        std::string ToString() const;
    };

    explicit GameTime(HarbelProfiler* profiler = nullptr);

    double time() const { return m_time; }
    float deltaTime() const;
    bool enteredGame() const { return m_enteredGame; }
    bool paused() const { return m_paused; }
    bool resumedThisFrame() const { return m_resumedThisFrame; }
    std::int64_t frame() const { return m_frame; }

    // time 0, not entered, both stamp lists emptied (the frame records stay).
    void Reset();
    // time 0, entered.
    void EnterGame();

    std::shared_ptr<TimeStamp> CreateTimeStamp(std::string name, std::string tag);
    int runningTimeStampCount() const { return static_cast<int>(m_runningTimeStamps.size()); }
    int stoppedStampCount() const { return static_cast<int>(m_stoppedCount); }
    // None for an index out of range. Stopped stamps are indexed oldest first.
    std::shared_ptr<TimeStamp> GetRunningTimeStampAt(int index) const;
    std::shared_ptr<TimeStamp> GetStoppedTimeStampAt(int index) const;
    // The first stamp of that name, or none.
    std::shared_ptr<TimeStamp> GetRunningTimeStamp(std::string_view name) const;
    std::shared_ptr<TimeStamp> GetStoppedTimeStampAt(std::string_view name) const;

    int frameRecordCount() const { return static_cast<int>(m_recordingFrames.size()); }
    // An empty record for an index out of range.
    FrameRecord GetGamePauseRecord(int index) const;

    void OnGamePaused(bool paused);
    // Per frame (the profiler's update).
    void Update();
    // After all per-frame work of the frame (the profiler's late update).
    void ClearResumedThisFrame() { m_resumedThisFrame = false; }

private:
    FrameRecord LastFrameRecord() const;
    void AppendRecord(FrameRecord record);
    void PushStopped(std::shared_ptr<TimeStamp> stamp);

    HarbelProfiler* m_profiler;
    double m_time = 0;
    bool m_enteredGame = false;
    bool m_resumedThisFrame = false;
    bool m_paused = false;
    std::vector<std::shared_ptr<TimeStamp>> m_runningTimeStamps;
    // A ring of at most MAX_STOPPED_STAMPS: m_stoppedHead is the oldest.
    std::vector<std::shared_ptr<TimeStamp>> m_stoppedTimeStamps;
    std::size_t m_stoppedHead = 0;
    std::size_t m_stoppedCount = 0;
    std::int64_t m_frame = 0;
    int m_frameRecordCounter = 0;
    std::vector<FrameRecord> m_recordingFrames;
    // The latest frame, kept raw and turned into a record only when one is appended.
    std::int64_t m_lastFrameId = 0;
    float m_lastFrameDelta = 0;
    LocalDateTime m_lastFrameTime;
};

}  // namespace Harbel::Profiling
