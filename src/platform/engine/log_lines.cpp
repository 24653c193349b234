/*
 * Turns log messages into finished lines for a write callback. Accept filters by tag, then
 * compares the message with the last one under the mutex: a repeat is only counted, and anything
 * else first writes the pending count and then its own line. Flush and the destructor write a
 * count still pending.
 */
#include "platform/engine/log_lines.h"

#include <cstdio>

namespace engine {
namespace {

const char* Prefix(LogType type) {
    switch (type) {
        case LogType::Error: return "Error: ";
        case LogType::Assert: return "Assert: ";
        case LogType::Warning: return "Warning: ";
        case LogType::Exception: return "Exception: ";
        case LogType::Log: break;
    }
    return "";
}

}  // namespace

LogLines::LogLines(LogLinesOptions options) : m_options(std::move(options)) {}

LogLines::~LogLines() { Flush(); }

bool LogLines::MatchesTags(std::string_view message, const std::vector<std::string>& tags) {
    if (tags.empty()) return true;
    for (const std::string& tag : tags) {
        // An empty tag would match every message as a prefix; a list of only empty tags passes
        // nothing.
        if (tag.empty()) continue;
        if (message.compare(0, tag.size(), tag) == 0) return true;
        if (message.find("[" + tag + "]") != std::string_view::npos) return true;
    }
    return false;
}

std::string LogLines::Stamp() const {
    if (!m_options.stamp) return {};
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    char text[64];
    std::snprintf(text, sizeof text, "[f%lld %.3fs] ", static_cast<long long>(m_frame.load(std::memory_order_relaxed)), seconds);
    return text;
}

void LogLines::Accept(LogType type, std::string_view message) {
    const bool always = type == LogType::Error || type == LogType::Assert || type == LogType::Exception;
    // Filtered messages leave before the run is touched, so A, a dropped B, then A still counts as
    // a repeat.
    if (!always && !MatchesTags(message, m_options.tags)) return;
    std::lock_guard lock(m_mutex);
    if (m_options.collapseRepeats && m_hasLast && type == m_lastType && message == m_last) {
        ++m_repeats;
        return;
    }
    // Must come before m_lastType changes, because the count line carries the old run's type.
    FlushLocked();
    m_last.assign(message);
    m_lastType = type;
    m_hasLast = true;
    // Runs with m_mutex held, so the callback must not call Accept or Flush on this object.
    if (m_options.write) m_options.write(type, Stamp() + Prefix(type) + std::string(message));
}

void LogLines::Flush() {
    std::lock_guard lock(m_mutex);
    FlushLocked();
    m_hasLast = false;  // other output may follow: a repeat after it is a line of its own again
}

void LogLines::FlushLocked() {
    if (m_repeats > 0 && m_options.write) {
        m_options.write(m_lastType, Stamp() + "(the line above, " + std::to_string(m_repeats) + (m_repeats == 1 ? " more time)" : " more times)"));
    }
    m_repeats = 0;
}

Log::Sink LogLines::AsSink() {
    return [this](LogType type, std::string_view message) { Accept(type, message); };
}

}  // namespace engine
