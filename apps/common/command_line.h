// The command-line convention of the three tools (harbel-client, harbel-pack, harbel-devserver):
//   -h, --help       the help text on standard output, exit status 0
//   --version        "<tool> <version>" on standard output, exit status 0
//   --name VALUE     or --name=VALUE; flags take no value
//   unknown options, missing or bad values: one line on standard error ("<tool>: unknown option X",
//                    "<tool>: bad or missing value for X"), a hint to --help, exit status 2
// Each tool describes its options as a table of rows (one row per option, in help order), so an
// option added by one change never touches another's row.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Option {
    std::string name;   // "--content"
    std::string value;  // the value's name in the help ("DIR"); empty for a flag
    std::string help;   // one or more lines ('\n' separated)
    // Applies the value ("" for a flag); false marks the value as bad.
    std::function<bool(const std::string& value)> apply;
};

struct Program {
    std::string name;                 // "harbel-client"
    std::vector<std::string> usage;   // synopsis lines, each without the leading "usage: <name> "
    std::string description;          // a line or two under the synopsis (may be empty)
    std::vector<Option> options;
    // Arguments that are not options, in order; null: none are accepted. False: a bad argument.
    std::function<bool(const std::string& argument)> positional;
    std::string epilogue;             // printed after the options (exit statuses, notes)
    std::string versionExtra;         // appended to the --version line (" test build")
};

// The framework version the tools were built from (the project's version).
const char* ToolVersion();

// The whole help text of a program, as -h/--help prints it.
std::string HelpText(const Program& program);

// Parses argv. None: go on and run; otherwise the exit status to return at once (0 after help or
// version, 2 after a bad command line, whose message went to standard error).
std::optional<int> Parse(const Program& program, int argc, char** argv);

// Value helpers for option rows: whole-text numbers within bounds.
bool ParseInteger(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& out);
bool ParseSeconds(const std::string& text, double max, double& out);

// Reports a usage fault after parsing ("<tool>: <message>" and the --help hint on stderr); returns 2.
int UsageError(const Program& program, const std::string& message);

}  // namespace cli
