/*
 * Chooses one sink for the process-wide log and sets its filter. Terminal lines go through the
 * member that stamps and collapses them; file lines are written by a lambda that shares ownership
 * of the stream and its mutex.
 */
#include "client_log.h"

#include <cstdio>

namespace {

// These types pass the tag filter of the file sink whatever their text.
bool AlwaysShown(engine::LogType type) {
    return type == engine::LogType::Error || type == engine::LogType::Assert || type == engine::LogType::Exception;
}

}  // namespace

ClientLog::ClientLog()
    : m_terminal({.write = [](engine::LogType, std::string_view line) {
          std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
      }}) {}

// The log outlives main (statics may log at exit): its sink must not outlive this object.
ClientLog::~ClientLog() { engine::Log::SetSink(nullptr); }

bool ClientLog::Open(const ClientOptions& options, std::string& error) {
    if (options.logFile.empty()) {
        m_terminal.SetTags(options.logFilters);
        engine::Log::SetSink(m_terminal.AsSink());
    } else {
        // Append mode keeps what earlier runs wrote.
        m_file = std::make_shared<std::ofstream>(options.logFile, std::ios::app);
        if (!*m_file) {
            error = "cannot write " + options.logFile.string();
            return false;
        }
        auto mutex = std::make_shared<std::mutex>();
        engine::Log::SetSink([file = m_file, mutex, tags = options.logFilters](engine::LogType type, std::string_view line) {
            if (!AlwaysShown(type) && !engine::LogLines::MatchesTags(line, tags)) return;
            std::lock_guard lock(*mutex);
            *file << engine::ToString(type) << ": " << line << '\n';
            // Flushed per line, so the file is current even if the process dies.
            file->flush();
        });
    }
    if (options.logLevel) engine::Log::SetFilter(*options.logLevel);
    // Set last, so --quiet wins over --log-level.
    if (options.quiet) engine::Log::SetFilter(engine::LogType::Assert);
    return true;
}
