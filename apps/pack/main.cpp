// harbel-pack: the content build tool. See content_build.h for the manifest.
//
//   harbel-pack --content <folder> --manifest <file> --out <folder> --version 1.45.1
//               [--remote-load-path https://harbel-remote/remoteLoadFolder | --no-remote] [--check]
//   harbel-pack --lua-pack <folder> --out-file <file>      (one enciphered Lua code pack)
//   harbel-pack --push <storage folder URL> --lua <folder>  (developer code to the test storage)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boot_check.h"
#include "code_push.h"
#include "content_build.h"
#include "platform/engine/atomic_file.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: harbel-pack --content DIR --manifest FILE --out DIR --version X.Y.Z\n"
                 "                   [--remote-load-path URL | --no-remote] [--check]\n"
                 "       harbel-pack --lua-pack DIR --out-file FILE\n"
                 "       harbel-pack --push URL --lua DIR\n"
                 "  --push    publish the .lua files below DIR as URL/Lua.zip (test code storage)\n"
                 "  --check   after the build, report what the client's boot needs that the content lacks (the\n"
                 "            entry module Main and its global functions, the code packs, the localization\n"
                 "            configuration, the game data lists); exit status 1 when anything is missing\n"
                 "Every Lua module must compile; unknown manifest keys are errors; empty bundles, asset folders\n"
                 "and pack folders are warned about.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    pack::BuildOptions options;
    options.remoteLoadPath = pack::DefaultRemoteLoadPath();
    std::string luaPack, outFile, pushUrl, luaDir;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "harbel-pack: %s needs a value\n", arg.c_str());
                std::exit(Usage());
            }
            return argv[++i];
        };
        if (arg == "--content") options.contentDir = value();
        else if (arg == "--manifest") options.manifest = value();
        else if (arg == "--out") options.outDir = value();
        else if (arg == "--version") options.version = value();
        else if (arg == "--remote-load-path") options.remoteLoadPath = value();
        else if (arg == "--no-remote") options.remoteLoadPath.clear();
        else if (arg == "--check") check = true;
        else if (arg == "--lua-pack") luaPack = value();
        else if (arg == "--out-file") outFile = value();
        else if (arg == "--push") pushUrl = value();
        else if (arg == "--lua") luaDir = value();
        else if (arg == "--help" || arg == "-h") return Usage(), 0;
        else {
            std::fprintf(stderr, "harbel-pack: unknown argument %s\n", arg.c_str());
            return Usage();
        }
    }
    std::string error;
    if (!pushUrl.empty()) {
        if (luaDir.empty()) return Usage();
        pack::PushReport pushed;
        if (!pack::PushLuaCode(luaDir, pushUrl, pushed, error)) {
            std::fprintf(stderr, "harbel-pack: %s\n", error.c_str());
            return 1;
        }
        std::printf("harbel-pack: %zu bytes of Lua sources -> %s\n", pushed.archiveBytes, pushed.url.c_str());
        return 0;
    }
    if (!luaPack.empty()) {
        if (outFile.empty()) return Usage();
        std::vector<std::uint8_t> bytes;
        int modules = 0;
        if (!pack::BuildLuaPack(luaPack, bytes, modules, error) ||
            !engine::WriteFileAtomic(outFile, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error)) {
            std::fprintf(stderr, "harbel-pack: %s\n", error.c_str());
            return 1;
        }
        std::printf("harbel-pack: %d modules, %zu bytes -> %s\n", modules, bytes.size(), outFile.c_str());
        return 0;
    }
    if (options.contentDir.empty() || options.manifest.empty() || options.outDir.empty() || options.version.empty()) return Usage();
    pack::BuildReport report;
    if (!pack::BuildContent(options, report, error)) {
        std::fprintf(stderr, "harbel-pack: %s\n", error.c_str());
        return 1;
    }
    for (const auto& b : report.bundles)
        std::printf("bundle %-24s %s %8lld bytes %4d entries %s\n", b.name.c_str(), b.remote ? "remote" : "local ",
                    static_cast<long long>(b.size), b.entries, b.file.c_str());
    std::printf("catalog %s (%d assets, %d Lua modules), hash %s\n", report.catalogPath.string().c_str(), report.assets,
                report.luaModules, report.catalogHash.c_str());
    for (const auto& w : report.warnings) std::fprintf(stderr, "harbel-pack: warning: %s\n", w.c_str());
    if (!check) return 0;
    const pack::BootCheck needs = pack::CheckBootNeeds(report);
    for (const auto& n : needs.notes) std::printf("check: note: %s\n", n.c_str());
    for (const auto& m : needs.missing) std::printf("check: missing: %s\n", m.c_str());
    std::printf("check: %s\n", needs.missing.empty() ? "the boot finds everything it needs" : "the boot would stop");
    return needs.missing.empty() ? 0 : 1;
}
