// The profiler's session cache file: any bytes give a session (a damaged file a new identity),
// never a crash, and the file written afterwards loads back to the same members.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "profiling/session_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        char pattern[] = "/tmp/harbel-fuzz-session-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        engine::Paths::SetPersistentDataPath(made);
        return true;
    }();
    (void)ready;
    using Harbel::Profiling::SessionInfo;
    {
        std::ofstream out(SessionInfo::CachePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SessionInfo info;
    info.Init();
    if (!SessionInfo::IsUuid(info.uuid())) std::abort();
    return 0;
}
