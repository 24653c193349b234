/*
 * Parses command lines against a program's option table and prints the help, version and error
 * texts from that same table. Parse walks the arguments once, looks each option up with Find and
 * hands its value to the row's apply function, which stores or refuses it. Faults go through
 * UsageError, whose result is the exit status. The number helpers are for use inside apply
 * functions and leave their output untouched on failure.
 */
#include "command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#ifndef HARBEL_TOOL_VERSION
#define HARBEL_TOOL_VERSION "0.0.0"
#endif

namespace cli {
namespace {

// Help lines start their text in this column; a longer option name puts it on the next line,
// so adding a long option never re-flows the rows of the others.
constexpr std::size_t kHelpColumn = 28;

// The pointer is into program.options, so it holds only while that vector is left unchanged.
const Option* Find(const Program& program, std::string_view name) {
    for (const Option& option : program.options)
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace

const char* ToolVersion() { return HARBEL_TOOL_VERSION; }

std::string HelpText(const Program& p) {
    std::ostringstream out;
    for (std::size_t i = 0; i < p.usage.size(); ++i) out << (i == 0 ? "usage: " : "       ") << p.name << ' ' << p.usage[i] << '\n';
    if (!p.description.empty()) out << p.description << '\n';
    out << "options:\n";
    auto row = [&](const std::string& left, const std::string& help) {
        std::string head = "  " + left;
        std::istringstream lines(help);
        std::string line;
        bool first = true;
        // At least one space must separate the name from its help. A head of 27 characters still
        // fits with one space; one of 28 gets a line of its own, and the emptied head makes the
        // first help line pad the full column.
        if (head.size() + 1 > kHelpColumn) {
            out << head << '\n';
            head.clear();
        }
        while (std::getline(lines, line)) {
            if (first) out << head << std::string(kHelpColumn - head.size(), ' ') << line << '\n';
            else out << std::string(kHelpColumn, ' ') << line << '\n';
            first = false;
        }
    };
    row("-h, --help", "this help, and exit");
    row("--version", "the tool's version, and exit");
    for (const Option& o : p.options) row(o.name + (o.value.empty() ? "" : " " + o.value), o.help);
    if (!p.epilogue.empty()) out << p.epilogue << (p.epilogue.back() == '\n' ? "" : "\n");
    return out.str();
}

int UsageError(const Program& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n%s: see %s --help\n", program.name.c_str(), message.c_str(), program.name.c_str(),
                 program.name.c_str());
    return 2;
}

// Options are applied as they are met, so those before a faulty argument have already taken effect
// when 2 is returned, and help or version ends the parse without looking at the rest.
std::optional<int> Parse(const Program& p, int argc, char** argv) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An empty argument and a lone "-" count as positional, as does everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!p.positional) return UsageError(p, "unexpected argument " + arg);
            if (!p.positional(arg)) return UsageError(p, "bad argument " + arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(HelpText(p).c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s %s%s\n", p.name.c_str(), ToolVersion(), p.versionExtra.c_str());
            return 0;
        }
        const std::size_t equals = arg.find('=');
        // Without '=' the position is npos and substr takes the whole argument. "--name=a=b"
        // splits at the first '=' into "--name" and "a=b".
        const std::string name = arg.substr(0, equals);
        const Option* option = Find(p, name);
        if (!option) return UsageError(p, "unknown option " + name);
        std::string value;
        if (option->value.empty()) {
            if (equals != std::string::npos) return UsageError(p, name + " takes no value");
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, so a value may start with '-', as
            // a negative number does. The increment keeps the loop from reading it again as an
            // option.
            value = argv[++i];
        } else {
            return UsageError(p, "bad or missing value for " + name);
        }
        if (!option->apply(value)) return UsageError(p, "bad or missing value for " + name + (value.empty() ? "" : ": " + value));
    }
    return std::nullopt;
}

bool ParseInteger(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so "12x" leaves end at 'x' and is
    // refused. Overflow is reported only through errno, which is why it is cleared before the
    // call.
    if (*end != 0 || errno != 0 || v < min || v > max) return false;
    out = v;
    return true;
}

bool ParseSeconds(const std::string& text, double max, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan" and turns "1e999" into infinity; isfinite refuses them
    // all. NaN would otherwise pass both range comparisons.
    if (*end != 0 || !std::isfinite(v) || v < 0 || v > max) return false;
    out = v;
    return true;
}

}  // namespace cli
