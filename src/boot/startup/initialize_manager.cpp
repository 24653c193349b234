#include "boot/startup/initialize_manager.h"

#include "assets/data_resource.h"
#include "lua/lua_loader.h"
#include "lua/lua_manager.h"
#include "platform/engine/log.h"
#include "profiling/harbel_profiler.h"
#include "telemetry/cs_bi_manager.h"

using Harbel::Profiling::HarbelProfiler;

void InitializeManager::Initialize() {
    // A second set of steps would start the Lua host twice; the running one finishes the job.
    if (m_task.IsRunning()) {
        engine::Log::Warning("InitializeManager: Initialize ignored, the start-up steps are running");
        return;
    }
    m_task = engine::StartTask(this, Steps());
}

engine::Task<void> InitializeManager::Steps() {
    {
        HarbelProfiler::LaunchTimeStamp step("loaddata");
        const bool ok = co_await DataResource::LoadDataConfig();
        if (!ok) {
            engine::Log::Error("Load DataConfig Error");
            co_return;
        }
    }
    LuaManager::CodeMap code;
    {
        HarbelProfiler::LaunchTimeStamp step("loadlua");
        code = co_await LuaLoader::PrepareLuaFiles();
        if (code.empty()) {
            engine::Log::Error("Load Lua Files Error");
            co_return;
        }
    }
    LuaManager* lua = LuaManager::Instance();
    if (!lua) {
        engine::Log::Error("InitializeManager: the Lua host is missing");
        co_return;
    }
    lua->Initialize(std::move(code));
    if (auto* bi = CSBIManager::Instance()) bi->SendBIInfoImmediately("net", "initialize", "", "");
}
