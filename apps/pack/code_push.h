// harbel-pack --push: publishes a folder of Lua sources to the test code storage (the dev server's
// "/testlua/<folder>/") as the archive "Lua.zip", which a test-build client downloads with
// LuaRemoteHelper.DownloadLuaCode and runs from its next restart.
#pragma once

#include <cstddef>
#include <string>

namespace pack {

struct PushReport {
    std::size_t archiveBytes = 0;
    std::string url;  // where the archive went
};

// Checks that every module below `luaDir` compiles (as for the code packs), zips every file whose
// path contains ".lua" (entries relative to the folder) and PUTs it to `storageUrl` + "/Lua.zip". Blocks until the answer (at most 60 seconds). False with
// `error` set on any failure.
bool PushLuaCode(const std::string& luaDir, const std::string& storageUrl, PushReport& report, std::string& error);

}  // namespace pack
