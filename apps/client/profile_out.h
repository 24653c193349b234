// harbel-client --profile-out FILE: the run's launch steps, frame times and hiccups, written when
// the client stops as a Chrome trace (FILE, the JSON trace-event format that chrome://tracing,
// Perfetto and other trace viewers open) and as a CSV beside it (FILE with ".csv" appended).
//
//   CSV: kind,name,start_ms,duration_ms    kind = launch | frame | hiccup
//
// Hiccups are frames longer than the hiccup profiler's thresholds (84 ms "GJank", 166.6 ms
// "PJank"). Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class ProfileOut {
public:
    explicit ProfileOut(std::filesystem::path file);

    // Once a frame: the frame's real start (seconds since the run started) and its length.
    void Frame(double startSeconds, double seconds);
    // Once a frame: copies newly ended launch steps from the profiler, if there is one.
    void CollectLaunchSteps();
    // Writes both files; false with `error` when they cannot be written.
    bool Write(std::string& error) const;

    struct Event {
        std::string kind;   // "launch", "frame", "hiccup"
        std::string name;
        double startMs = 0;
        double durationMs = 0;
    };
    const std::vector<Event>& events() const { return m_events; }

private:
    std::filesystem::path m_file;
    std::int64_t m_originMicroseconds;  // the wall clock at the start, for the launch steps' times
    std::vector<Event> m_events;
    int m_launchStepsSeen = 0;
    std::int64_t m_frames = 0;
};
