// Log lines for a terminal or a log file: each line stamped with the frame number and the real time
// since the run started, lines outside a tag filter dropped, and a run of identical lines collapsed
// into the first one and a count.
//
//   [f412 3.104s] AddressableManager download hotfix percent:0
//   [f418 3.160s] (the line above, 6 more times)
//
// Install it as the log's sink (Log::SetSink(lines.AsSink())). Thread-safe: the log's handler calls
// it on whatever thread logged; the frame number comes from SetFrame, which the frame loop's
// owner calls once a frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/log.h"

namespace engine {

struct LogLinesOptions {
    bool stamp = true;              // "[f<frame> <seconds>s] " before each line
    bool collapseRepeats = true;    // identical consecutive lines become one and a count
    // Non-empty: only lines of these components pass ("Addressable" matches "[Addressable]..."
    // anywhere in the line and lines that begin with "Addressable"). Errors, assertions and
    // exceptions always pass.
    std::vector<std::string> tags;
    // Receives each finished line with its type's prefix ("Error: ", "Warning: "...).
    std::function<void(LogType type, std::string_view line)> write;
};

class LogLines {
public:
    explicit LogLines(LogLinesOptions options);
    ~LogLines();

    void Accept(LogType type, std::string_view message);
    // Ends a pending run of repeats (its count line goes out). Call before other output and at exit.
    void Flush();
    void SetFrame(std::int64_t frame) { m_frame.store(frame, std::memory_order_relaxed); }
    // Replaces the tag filter; before the sink is installed (not thread-safe against Accept).
    void SetTags(std::vector<std::string> tags) { m_options.tags = std::move(tags); }
    // A sink that forwards to this object (which must outlive its installation).
    Log::Sink AsSink();

    // Whether a message passes a tag filter (exposed for the help text's examples and tests).
    static bool MatchesTags(std::string_view message, const std::vector<std::string>& tags);

private:
    std::string Stamp() const;
    void FlushLocked();

    LogLinesOptions m_options;
    std::atomic<std::int64_t> m_frame{0};
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::mutex m_mutex;  // guards the run below and serialises writes
    std::string m_last;
    LogType m_lastType = LogType::Log;
    bool m_hasLast = false;
    std::int64_t m_repeats = 0;
};

}  // namespace engine
