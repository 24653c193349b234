/*
 * Turns the command line into a PackOptions through one table that serves both parsing and the
 * help text. ParsePackOptions sets the defaults, then cli::Parse calls the table's setters, which
 * write straight into the caller's object. Positional words are only collected here; their number
 * and meaning are judged later by the code that runs the command.
 */
#include "pack_options.h"

#include "command_line.h"

namespace pack {
namespace {

// Every option of harbel-pack, one row each, in help order. Add a row for a new option.
std::vector<cli::Option> PackOptionTable(PackOptions& o) {
    // Makes a setter that refuses an empty value and leaves the field alone; otherwise the comma
    // expression assigns and yields true. It holds a reference to the field, so the table must not
    // outlive the PackOptions it was built from.
    auto text = [](std::string& out) { return [&out](const std::string& v) { return !v.empty() && (out = v, true); }; };
    // The same rule for path fields, where the assignment converts the string to a path.
    auto path = [](std::filesystem::path& out) { return [&out](const std::string& v) { return !v.empty() && (out = v, true); }; };
    // Rows with an empty value name are flags, and their setters ignore the argument. --no-remote
    // clears the very field that --remote-load-path fills.
    return {
        {"--init", "DIR", "write a starter content folder to DIR (which must be new or empty), and exit", text(o.init)},
        {"--content", "DIR", "the content folder the manifest's files and folders are relative to", path(o.build.contentDir)},
        {"--manifest", "FILE", "the manifest (JSON; see docs/manifest.md)", path(o.build.manifest)},
        {"--out", "DIR", "where the content version is written (bundles, catalog, catalog hash)", path(o.build.outDir)},
        {"--content-version", "X.Y.Z",
         "the content version to build (harbel-client --content-version prints the one\na client expects)",
         text(o.build.version)},
        {"--remote-load-path", "URL", "the remote load path of the catalog (default: the build's placeholder)",
         text(o.build.remoteLoadPath)},
        {"--no-remote", "", "no remote catalog (every bundle packaged with the app)",
         [&o](const std::string&) { return o.build.remoteLoadPath.clear(), true; }},
        {"--base", "DIR",
         "an update build over the content version DIR packaged with the app: packaged bundles\n"
         "whose bytes changed become remote; one the base lacks is refused",
         path(o.build.base)},
        {"--check", "",
         "after the build, report what the client's boot needs that the content lacks (the\n"
         "entry module Main and its global functions, the code packs, the localization\n"
         "configuration, the game data lists); exit status 1 when anything is missing",
         [&o](const std::string&) { return o.check = true; }},
        {"--lua-pack", "DIR", "pack the .lua files below DIR into one enciphered code pack (with --out-file)",
         text(o.luaPack)},
        {"--out-file", "FILE", "the code pack --lua-pack writes", text(o.outFile)},
        {"--push", "URL", "publish the .lua files below --lua DIR as URL/Lua.zip (test code storage)", text(o.pushUrl)},
        {"--lua", "DIR", "the Lua source folder of --push", text(o.luaDir)},
    };
}

// With a null o the program has no options and takes no positional words, which is enough to
// report a usage error when there is nothing to store into.
cli::Program PackProgram(PackOptions* o) {
    // Designated initializers must keep the order in which cli::Program declares its members. The
    // std::function is spelled out because a bare lambda and nullptr have no common type for the
    // ?: operator.
    return cli::Program{
        .name = "harbel-pack",
        .usage = {"--init DIR", "--content DIR --manifest FILE --out DIR --content-version X.Y.Z [--remote-load-path URL | --no-remote] [--check]",
                  "--lua-pack DIR --out-file FILE", "--push URL --lua DIR",
                  "inspect DIR", "diff OLD NEW"},
        .description = "The content build tool: bundles, the catalog and its hash, the enciphered Lua code packs.",
        .options = o ? PackOptionTable(*o) : std::vector<cli::Option>{},
        .positional = o ? std::function<bool(const std::string&)>([o](const std::string& word) {
                              o->command.push_back(word);
                              return true;
                          })
                        : nullptr,
        .epilogue =
            "Commands:\n"
            "  inspect DIR               a built content version: bundles, assets by bundle and label, the Lua\n"
            "                            modules inside the code packs\n"
            "  diff OLD NEW              what a client on OLD downloads to reach NEW, in bytes; exit status 1\n"
            "                            when NEW marks packaged a bundle OLD's app does not hold\n"
            "Every Lua module must compile; unknown manifest keys are errors; empty bundles, asset folders\n"
            "and pack folders are warned about. Exit status: 0 done, 1 the build or check failed, 2 bad\n"
            "command line.\n",
    };
}

}  // namespace

// The default goes in before parsing so that an option can replace or clear it; set afterwards, it
// would undo --no-remote.
std::optional<int> ParsePackOptions(int argc, char** argv, PackOptions& options) {
    options.build.remoteLoadPath = DefaultRemoteLoadPath();
    return cli::Parse(PackProgram(&options), argc, argv);
}

int PackUsageError(const std::string& message) { return cli::UsageError(PackProgram(nullptr), message); }

}  // namespace pack
