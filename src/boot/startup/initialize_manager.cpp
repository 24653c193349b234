#include "boot/startup/initialize_manager.h"

#include "assets/data_resource.h"
#include "boot/pre_init_view.h"
#include "lua/lua_loader.h"
#include "lua/lua_manager.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "profiling/harbel_profiler.h"
#include "telemetry/cs_bi_manager.h"

using Harbel::Profiling::HarbelProfiler;

void InitializeManager::Initialize() {
    // A second set of steps would start the Lua host twice; the running one finishes the job.
    if (m_task.IsRunning()) {
        engine::Log::Warning("InitializeManager: Initialize ignored, the start-up steps are running");
        return;
    }
    m_stoppedStep.clear();
    m_stoppedError.clear();
    m_task = engine::StartTask(this, Steps());
}

// A start that cannot get its data or code (a code bundle neither cached nor downloadable, a
// damaged pack) leaves the player the network error window: retry runs the hot-update restart,
// exit quits. Without it the loading screen would stay up for good.
void InitializeManager::Stop(const char* step, std::string error, bool logged) {
    if (!logged) engine::Log::Error(error);
    m_stoppedStep = step;
    m_stoppedError = std::move(error);
    for (PreInitView* view : engine::FindObjectsOfType<PreInitView>(true)) view->OpenNetworkErrorWindow();
}

engine::Task<void> InitializeManager::Steps() {
    {
        HarbelProfiler::LaunchTimeStamp step("loaddata");
        const bool ok = co_await DataResource::LoadDataConfig();
        if (!ok) {
            Stop("loaddata", "Load DataConfig Error");
            co_return;
        }
    }
    LuaManager::CodeMap code;
    {
        HarbelProfiler::LaunchTimeStamp step("loadlua");
        std::string fault;
        try {
            code = co_await LuaLoader::PrepareLuaFiles();
        } catch (const std::exception& e) {
            engine::Log::Exception(std::current_exception(), this);  // the error monitor sees the fault
            fault = e.what();
        }
        if (!fault.empty()) {
            Stop("loadlua", fault, true);
            co_return;
        }
        if (code.empty()) {
            Stop("loadlua", "Load Lua Files Error");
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
