/*
 * Compiles a Lua folder as a test, zips its sources through a temporary file and uploads the
 * archive with one blocking PUT. The steps run in that order, and each failure returns before the
 * next begins, so nothing is sent unless the compile check and the zip both succeed.
 */
#include "code_push.h"

#include <vector>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

#include "assets/zip_helper.h"
#include "content_build.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/web_request.h"

namespace pack {

bool PushLuaCode(const std::string& luaDir, const std::string& storageUrl, PushReport& report, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(luaDir, ec)) {
        error = "no Lua folder at " + luaDir;
        return false;
    }
    // Code that does not compile is never published: the same check as the code packs.
    std::vector<std::uint8_t> pack;
    int modules = 0;
    // The pack and module count are discarded; the archive carries the plain sources, not these
    // enciphered bytes.
    if (!BuildLuaPack(luaDir, pack, modules, error)) return false;
    // The process id keeps two pushes running at once from writing the same temporary file.
    const fs::path zip = fs::temp_directory_path() / ("harbel-push-" + std::to_string(::getpid()) + ".zip");
    if (!ZipHelper::CreateZip(luaDir, zip.string(), ".lua")) {
        error = "cannot pack " + luaDir;
        return false;
    }
    std::string bytes;
    const bool read = engine::ReadWholeFile(zip, bytes, &error) == engine::ReadFileResult::Ok;
    // Removed before the read result is tested, so a failed read leaves no archive behind either.
    fs::remove(zip, ec);
    if (!read) return false;
    report.archiveBytes = bytes.size();
    report.url = storageUrl.empty() || storageUrl.back() != '/' ? storageUrl + "/Lua.zip" : storageUrl + "Lua.zip";

    engine::WebRequestOptions options = engine::WebRequestOptions::Put(report.url, std::move(bytes));
    options.timeoutMs = 60000;
    std::shared_ptr<engine::WebRequest> request = engine::WebRequests::Send(std::move(options));
    // Nothing else in this call pumps requests, so the wait loop does it until the answer or the
    // timeout finishes this one.
    while (!request->IsDone()) {
        engine::WebRequests::WaitForActivity(100);
        engine::WebRequests::Pump();
    }
    if (request->Result() != engine::WebRequestResult::Success) {
        error = "PUT " + report.url + " failed: " + request->Error();
        return false;
    }
    return true;
}

}  // namespace pack
