// harbel-client --list-bindings [--lua-annotations FILE]: the script-facing surface as text on
// standard output (classes, members, signatures; sorted, so a golden copy shows every change in
// review) and, with --lua-annotations, a definition file for the Lua language server.
#pragma once

#include <filesystem>

// Prints the listing when `list`, writes the annotations to `annotations` when not empty.
// Returns the process exit status: 0, or 2 when the file cannot be written.
int RunBindingListing(bool list, const std::filesystem::path& annotations);
