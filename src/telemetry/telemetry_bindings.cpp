/*
 * Describes CSErrorMonitor and InGameProfiler to Lua through chained Binder calls.
 * RegisterTelemetryBindings only hands over a function under the name "telemetry"; the two Bind
 * functions do their work when that function is run with a Binder. The quoted names are what
 * scripts use, so renaming one breaks scripts even if the C++ member keeps its name.
 */
#include "telemetry/telemetry_bindings.h"

#include <map>

#include "platform/lua/binding.h"
#include "telemetry/cs_error_monitor.h"
#include "telemetry/in_game_profiler.h"

namespace {

// Params names the arguments of the function registered just before it, so the two must stay
// together. Field takes a member pointer and gives read and write access, while luaExceptionCount
// has only a getter and stays read-only.
void BindErrorMonitor(lua::Binder& b) {
    using M = CSErrorMonitor;
    b.Class<M>("CSErrorMonitor")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", [] { return M::Instance(); })
        .Constant("LUA_EXCEPTION_PREFIX", std::string(M::LUA_EXCEPTION_PREFIX))
        .Constant("FORCE_RESTART_DESC_KEY", std::string(M::FORCE_RESTART_DESC_KEY))
        .Constant("FORCE_RESTART_WINDOW_ADDRESS", std::string(M::FORCE_RESTART_WINDOW_ADDRESS))
        .Constant("SilentLoginErrorKey", std::string(M::SilentLoginErrorKey))
        .Constant("MAX_REPORTS_PER_TEXT", M::MAX_REPORTS_PER_TEXT)
        .StaticFunction("OpenForceRestartWindow", [](const std::string& descKey) { M::OpenForceRestartWindow(descKey); })
        .Params({"descKey"})
        .Field("errorWindowOpened", &M::errorWindowOpened)
        .Field("luaTolerateExceptionCount", &M::luaTolerateExceptionCount)
        .Property("luaExceptionCount", &M::luaExceptionCount)
        .Method("Init", &M::Init)
        .Method("ResetDatas", &M::ResetDatas)
        .Method("ReportCount", &M::ReportCount).Params({"text"});
}

void BindInGameProfiler(lua::Binder& b) {
    using G = InGameProfiler;
    // The static properties are bound as getter functions, not as values taken at registration.
    // fpsCheckInterval is bound to non-static members, so it needs an instance, unlike fps or
    // gameTime.
    b.Class<G>("InGameProfiler")
        .Base<engine::Behaviour>()
        .Constant("LOW_MEMORY_MESSAGE", std::string(G::LOW_MEMORY_MESSAGE))
        .StaticProperty("instance", [] { return G::instance(); })
        .StaticProperty("gameTime", &G::gameTime)
        .StaticProperty("monoMemory", &G::monoMemory)
        .StaticProperty("monoMemoryInMB", &G::monoMemoryInMB)
        .StaticProperty("fps", &G::fps)
        .StaticProperty("roundFps", &G::roundFps)
        .StaticProperty("processorType", &G::processorType)
        .StaticProperty("processorCount", &G::processorCount)
        .StaticProperty("processorFrequency", &G::processorFrequency)
        .StaticProperty("systemMem", &G::systemMem)
        .StaticProperty("batteryLevel", &G::batteryLevel)
        .StaticProperty("resolution", [] {
            // The Resolution struct has no binding of its own, so it is turned into a map with the
            // keys width and height. Each read builds a new map; changing it does not affect the
            // profiler.
            const G::Resolution r = G::resolution();
            return std::map<std::string, int>{{"width", r.width}, {"height", r.height}};
        })
        .StaticProperty("gpu", &G::gpu)
        .StaticProperty("gpuType", &G::gpuType)
        .StaticProperty("maxTextureSize", &G::maxTextureSize)
        .StaticProperty("astcSupport", &G::astcSupport)
        .StaticFunction("Crash", [] { G::Crash(); })
        .Property("fpsCheckInterval", &G::fpsCheckInterval, &G::SetFpsCheckInterval);
}

}  // namespace

void RegisterTelemetryBindings() {
    // The lambda captures nothing, so it can run for several environments without sharing state
    // between them.
    lua::Bindings::Register("telemetry", [](lua::Binder& b) {
        BindErrorMonitor(b);
        BindInGameProfiler(b);
    });
}
