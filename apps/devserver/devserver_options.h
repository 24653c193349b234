// harbel-devserver's command line (the shared convention of apps/common/command_line.h).
#pragma once

#include <optional>

#include "dev_server.h"

namespace devserver {

struct CommandLine {
    Options server;
    bool quiet = false;  // --quiet: no line per request
};

// None: run; otherwise the exit status to return at once (0 after --help/--version, 2 after a
// bad command line, whose message went to stderr).
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line);

// Reports options that cannot work together (CheckOptions' message); returns 2.
int CommandLineError(const std::string& message);

}  // namespace devserver
