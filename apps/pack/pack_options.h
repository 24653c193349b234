// harbel-pack's command line (the shared convention of apps/common/command_line.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "content_build.h"

namespace pack {

struct PackOptions {
    BuildOptions build;             // --content, --manifest, --out, --content-version, --remote-load-path
    bool check = false;             // --check
    std::string luaPack, outFile;   // --lua-pack DIR --out-file FILE
    std::string pushUrl, luaDir;    // --push URL --lua DIR
    std::string init;               // --init DIR
    std::vector<std::string> command;  // positional words: "inspect DIR", "diff OLD NEW"
};

// None: run; otherwise the exit status to return at once (0 after --help/--version, 2 after a
// bad command line, whose message went to stderr).
std::optional<int> ParsePackOptions(int argc, char** argv, PackOptions& options);

// Reports a bad combination of options found after parsing; returns 2.
int PackUsageError(const std::string& message);

}  // namespace pack
