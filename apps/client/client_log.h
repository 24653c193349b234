// Where the client's log goes: the terminal (stderr; lines stamped with the frame and time,
// repeats collapsed: engine::LogLines) or, with --log-file, a file holding every line as logged
// ("Type: line", which tools read). --log-filter applies to both; --log-level and --quiet set the
// log's filter. The sink is taken down again when this object goes.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "client_options.h"
#include "platform/engine/log_lines.h"

class ClientLog {
public:
    ClientLog();
    ~ClientLog();
    ClientLog(const ClientLog&) = delete;
    ClientLog& operator=(const ClientLog&) = delete;

    // Installs the sink and the filter; false with `error` when the log file cannot be written.
    bool Open(const ClientOptions& options, std::string& error);
    // Once a frame: the frame number the terminal's stamps carry.
    void SetFrame(std::int64_t frame) { m_terminal.SetFrame(frame); }
    // Ends a pending run of repeated lines (before the summary).
    void Flush() { m_terminal.Flush(); }

private:
    engine::LogLines m_terminal;
    std::shared_ptr<std::ofstream> m_file;
};
