// Where the library's log lines go: the log-output callback, from any thread.
//
// Two shapes (fields separated by tabs, see netlib.h): request records with four fields, the last
// a JSON object; diagnostics with three fields. Header lines named by an unlogged prefix are masked.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/netlib/netlib.h"

namespace netlib {

class LogOutput {
public:
    void SetCallback(void* context, netlib_log_output_callback callback);
    bool HasCallback() const;

    // Main thread, before start-up.
    void AddUnloggedPrefix(std::string_view prefix);
    // "Token: abc" -> "Token: ***" when "Token:" is unlogged; other lines unchanged.
    std::string MaskHeaderLine(std::string_view line) const;

    // Thread-safe.
    void Diagnostic(int level, std::string_view message) const;
    void Record(int level, std::string_view kind, std::string_view json) const;

    static char LevelLetter(int level);
    static std::int64_t NowUnixMs();

private:
    void Write(const std::string& line) const;

    mutable std::mutex m_mutex;
    void* m_context = nullptr;
    netlib_log_output_callback m_callback = nullptr;
    std::vector<std::string> m_unlogged;  // read on the main thread only
};

}  // namespace netlib
