/*
 * Turns the command line into server options through one table whose rows hold a name, a value
 * label, help text and a setter. Each setter writes straight into the caller's CommandLine and
 * returns false to refuse a value, leaving the field as it was. Defaults therefore come from the
 * structs, not from here. The same program description serves parsing and the reporting of options
 * that clash.
 */
#include "devserver_options.h"

#include <limits>

#include "command_line.h"

namespace devserver {
namespace {

// Every option of the dev server, one row each, in help order. Add a row for a new option.
std::vector<cli::Option> DevServerOptionTable(CommandLine& c) {
    Options& o = c.server;
    // The inner lambda captures a reference to the option field itself, so it stays valid after
    // this helper returns. An empty value is refused, and the comma expression turns the
    // assignment into a bool.
    auto path = [](std::filesystem::path& out) { return [&out](const std::string& v) { return !v.empty() && (out = v, true); }; };
    // Parsing goes through a 64-bit value, and the cast loses nothing as long as each row's bounds
    // fit its field's type.
    auto integer = [](auto& out, std::int64_t min, std::int64_t max) {
        return [&out, min, max](const std::string& v) {
            std::int64_t n = 0;
            if (!cli::ParseInteger(v, min, max, n)) return false;
            out = static_cast<std::remove_reference_t<decltype(out)>>(n);
            return true;
        };
    };
    constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
    // The UDP port's lower bound is 0, so kUdpOnHttpPort (-1) remains only when the option is not
    // given. The player id stops at the signed 64-bit maximum although its field is unsigned,
    // because the parser works on signed numbers. An empty --cdn-fail-match is accepted and means
    // every path.
    return {
        {"--root", "DIR", "the CDN content folder (required; see docs/cdn-layout.md)", path(o.root)},
        {"--out", "DIR", "where BI records and uploads go (default .)", path(o.out)},
        {"--port", "N", "HTTP port on 127.0.0.1, 1..65535 (default 0: a free one; the bound port is printed)",
         integer(o.httpPort, 0, 65535)},
        {"--udp-port", "N", "UDP port on 127.0.0.1 (default: the HTTP port's number; 0: a free one)", integer(o.udpPort, 0, 65535)},
        {"--user-id", "N", "the player id the client API checks signatures for (default 10001)",
         integer(o.userId, 0, std::numeric_limits<std::int64_t>::max())},
        {"--max-seconds", "N", "stop by itself after N seconds (default: run until SIGINT/SIGTERM or /__control/stop)",
         integer(o.maxSeconds, 0, kIntMax)},
        {"--cdn-failures", "N", "the first N CDN requests answer 503 (-1: all of them)", integer(o.cdnFailures, -1, kIntMax)},
        {"--cdn-fail-match", "TEXT", "... only those whose path contains TEXT",
         [&o](const std::string& v) { return o.cdnFailMatch = v, true; }},
        {"--quiet", "", "no line per request (method, path, status, bytes)", [&c](const std::string&) { return c.quiet = true; }},
        {"--tls-cert", "PEM", "with --tls-key: the HTTP port speaks https with this certificate and key", path(o.tlsCertificate)},
        {"--tls-key", "PEM", "the private key of --tls-cert", path(o.tlsKey)},
        {"--store-key", "TEXT", "the store stand-in's signing key (default: a random key per run)",
         [&o](const std::string& v) { return !v.empty() && (o.storeKey = v, true); }},
    };
}

// With a null pointer the option table is empty, since its setters need a CommandLine to write to.
cli::Program DevServerProgram(CommandLine* c) {
    return cli::Program{
        .name = "harbel-devserver",
        .usage = {"--root DIR [options]"},
        .description = "The game's servers on loopback: CDN, update check, client API, UDP gateway, BI collector, log\n"
                       "upload (endpoints: docs/devserver.md). Prints \"listening http=<port> udp=<port>\" once ready.",
        .options = c ? DevServerOptionTable(*c) : std::vector<cli::Option>{},
        .epilogue = "Exit status: 0 stopped, 1 a port could not be bound, 2 bad command line.\n",
    };
}

}  // namespace

// The setters refer into `line`, so it must live until the parse ends.
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line) {
    return cli::Parse(DevServerProgram(&line), argc, argv);
}

int CommandLineError(const std::string& message) { return cli::UsageError(DevServerProgram(nullptr), message); }

}  // namespace devserver
