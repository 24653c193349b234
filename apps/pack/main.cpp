// harbel-pack: the content build tool (see content_build.h for the manifest, --help for the modes).
#include <cstdio>
#include <string>
#include <vector>

#include "boot_check.h"
#include "code_push.h"
#include "content_build.h"
#include "inspect.h"
#include "pack_options.h"
#include "starter.h"
#include "platform/engine/atomic_file.h"

namespace {

int Init(const pack::PackOptions& o) {
    std::string error;
    pack::StarterReport report;
    if (!pack::WriteStarter(o.init, report, error)) {
        std::fprintf(stderr, "harbel-pack: --init: %s\n", error.c_str());
        return 1;
    }
    // Runs only after the whole starter was written. The temporary path lives until printf
    // returns, so its c_str() stays valid for the call.
    for (const auto& f : report.files) std::printf("wrote %s\n", (std::filesystem::path(o.init) / f).c_str());
    // The $(...) part is printed as it stands, for the user's shell to expand when the line is
    // pasted. The folder fills all three %s places.
    std::printf("starter written to %s; build it with\n  harbel-pack --content %s --manifest %s/manifest.json --out OUT "
                "--content-version \"$(harbel-client --content-version)\" --check\n",
                o.init.c_str(), o.init.c_str(), o.init.c_str());
    return 0;
}

// Needs at least one word, since words[0] is read at once; main calls it only for a non-empty
// command.
int Command(const std::vector<std::string>& words) {
    std::string error, text;
    if (words[0] == "inspect" && words.size() == 2) {
        if (!pack::InspectContent(words[1], text, error)) {
            std::fprintf(stderr, "harbel-pack: inspect: %s\n", error.c_str());
            return 1;
        }
    } else if (words[0] == "diff" && words.size() == 3) {
        pack::ContentDiff diff;
        if (!pack::DiffContent(words[1], words[2], diff, error)) {
            std::fprintf(stderr, "harbel-pack: diff: %s\n", error.c_str());
            return 1;
        }
        // The report goes to stdout even when there are problems. Exit status 1 then means either
        // a refused update or a failed comparison, and only the latter writes to stderr.
        std::fputs(pack::FormatDiff(diff).c_str(), stdout);
        return diff.problems.empty() ? 0 : 1;  // an update its clients would refuse
    } else if (words[0] == "inspect" || words[0] == "diff") {
        return pack::PackUsageError(words[0] == "inspect" ? "inspect takes one folder" : "diff takes two folders");
    } else {
        return pack::PackUsageError("unknown command " + words[0]);
    }
    // Only inspect gets here, because diff has printed its own report and returned.
    std::fputs(text.c_str(), stdout);
    return 0;
}

int Push(const pack::PackOptions& o) {
    if (o.luaDir.empty()) return pack::PackUsageError("--push needs --lua DIR");
    std::string error;
    pack::PushReport pushed;
    if (!pack::PushLuaCode(o.luaDir, o.pushUrl, pushed, error)) {
        std::fprintf(stderr, "harbel-pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("harbel-pack: %zu bytes of Lua sources -> %s\n", pushed.archiveBytes, pushed.url.c_str());
    return 0;
}

int LuaPack(const pack::PackOptions& o) {
    if (o.outFile.empty()) return pack::PackUsageError("--lua-pack needs --out-file FILE");
    std::string error;
    std::vector<std::uint8_t> bytes;
    int modules = 0;
    // The || runs the write only after a successful build, so a pack that fails to build never
    // touches the output file.
    if (!pack::BuildLuaPack(o.luaPack, bytes, modules, error) ||
        !engine::WriteFileAtomic(o.outFile, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error)) {
        std::fprintf(stderr, "harbel-pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("harbel-pack: %d modules, %zu bytes -> %s\n", modules, bytes.size(), o.outFile.c_str());
    return 0;
}

int Build(const pack::PackOptions& o) {
    const pack::BuildOptions& options = o.build;
    // remoteLoadPath is not required here: it starts with a default, and --no-remote empties it on
    // purpose.
    if (options.contentDir.empty() || options.manifest.empty() || options.outDir.empty() || options.version.empty())
        return pack::PackUsageError("a build needs --content, --manifest, --out and --content-version");
    std::string error;
    pack::BuildReport report;
    if (!pack::BuildContent(options, report, error)) {
        std::fprintf(stderr, "harbel-pack: %s\n", error.c_str());
        return 1;
    }
    // "local " is padded to the six letters of "remote" so that the columns line up. The cast
    // gives %lld the type it expects.
    for (const auto& b : report.bundles)
        std::printf("bundle %-24s %s %8lld bytes %4d entries %s%s\n", b.name.c_str(), b.remote ? "remote" : "local ",
                    static_cast<long long>(b.size), b.entries, b.file.c_str(), b.changedFromBase ? " (changed from the base)" : "");
    std::printf("catalog %s (%d assets, %d Lua modules), hash %s\n", report.catalogPath.string().c_str(), report.assets,
                report.luaModules, report.catalogHash.c_str());
    // Warnings don't change the exit status.
    for (const auto& w : report.warnings) std::fprintf(stderr, "harbel-pack: warning: %s\n", w.c_str());
    // The check reads the report of a finished build, so a failed check returns 1 but leaves the
    // written content in place. Notes are printed without affecting the result; only missing items
    // do.
    if (!o.check) return 0;
    const pack::BootCheck needs = pack::CheckBootNeeds(report);
    for (const auto& n : needs.notes) std::printf("check: note: %s\n", n.c_str());
    for (const auto& m : needs.missing) std::printf("check: missing: %s\n", m.c_str());
    std::printf("check: %s\n", needs.missing.empty() ? "the boot finds everything it needs" : "the boot would stop");
    return needs.missing.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    pack::PackOptions options;
    // Tests whether a status exists, not its value: the 0 that follows --help is present and so
    // ends the program too.
    if (const auto status = pack::ParsePackOptions(argc, argv, options)) return *status;
    // The first mode that matches wins and the rest are ignored, so --init together with --push
    // only writes the starter. Build is the fallback, which is why an empty command line ends in
    // its usage error.
    if (!options.command.empty()) return Command(options.command);
    if (!options.init.empty()) return Init(options);
    if (!options.pushUrl.empty()) return Push(options);
    if (!options.luaPack.empty()) return LuaPack(options);
    return Build(options);
}
