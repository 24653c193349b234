#include "platform/netlib/log_output.h"

#include <chrono>

#include "platform/netlib/text.h"

namespace netlib {

void LogOutput::SetCallback(void* context, netlib_log_output_callback callback) {
    std::lock_guard lock(m_mutex);
    m_context = context;
    m_callback = callback;
}

bool LogOutput::HasCallback() const {
    std::lock_guard lock(m_mutex);
    return m_callback != nullptr;
}

void LogOutput::AddUnloggedPrefix(std::string_view prefix) {
    if (prefix.empty()) return;
    for (const auto& p : m_unlogged) {
        if (text::EqualsNoCase(p, prefix)) return;
    }
    m_unlogged.emplace_back(prefix);
}

std::string LogOutput::MaskHeaderLine(std::string_view line) const {
    for (const auto& prefix : m_unlogged) {
        if (text::StartsWithNoCase(line, prefix)) {
            return std::string(text::HeaderName(line)) + ": ***";
        }
    }
    return std::string(line);
}

void LogOutput::Diagnostic(int level, std::string_view message) const {
    std::string line;
    line.reserve(message.size() + 10);
    line.push_back(LevelLetter(level));
    line += "\tnetlib\t";
    // Keep the three-field shape: tabs inside the text would make it look like a record.
    for (char c : message) line.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
    Write(line);
}

void LogOutput::Record(int level, std::string_view kind, std::string_view json) const {
    std::string line;
    line.reserve(json.size() + 32);
    line.push_back(LevelLetter(level));
    line.push_back('\t');
    line += std::to_string(NowUnixMs());
    line.push_back('\t');
    line += kind;
    line.push_back('\t');
    line += json;  // JSON text never holds a raw tab: AppendJsonString escapes it
    Write(line);
}

char LogOutput::LevelLetter(int level) {
    switch (level) {
        case NETLIB_LOG_DEBUG: return 'D';
        case NETLIB_LOG_INFO: return 'I';
        case NETLIB_LOG_WARN: return 'W';
        case NETLIB_LOG_ERROR: return 'E';
        default: return 'F';
    }
}

std::int64_t LogOutput::NowUnixMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void LogOutput::Write(const std::string& line) const {
    // The callback is called under the lock so that set-up cannot swap it away mid-call; the
    // callback must not call back into the library (it only queues the line).
    std::lock_guard lock(m_mutex);
    if (m_callback) m_callback(m_context, line.c_str(), static_cast<std::uint32_t>(line.size()));
}

}  // namespace netlib
