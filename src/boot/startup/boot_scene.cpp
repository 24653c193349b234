/*
 * Prepares the process for its first frame. Global registrations come first (execution order, log
 * handler, user id encoder, Lua factories and binders, material kind), then the scene objects that
 * hold the managers. Each manager made through the local helper sits alone on its own object,
 * while the application manager is handed its initializer, loading screen and settings directly.
 * The loading view is joined to the rest through callbacks, so it stores no manager pointer.
 */
#include "boot/startup/boot_scene.h"

#include "assets/addressable_manager.h"
#include "assets/game_object_pool.h"
#include "assets/sprite_atlas_loader.h"
#include "boot/debug_info.h"
#include "boot/pre_init_view.h"
#include "boot/startup/application_manager.h"
#include "boot/startup/initialize_manager.h"
#include "boot/startup/script_surface.h"
#include "localization/game_text_model.h"
#include "localization/localization_model.h"
#include "lua/lua_component.h"
#include "lua/lua_manager.h"
#include "net/base32.h"
#include "net/net_lib_manager.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_object.h"
#include "platform/render/material_asset.h"
#include "profiling/harbel_profiler.h"
#include "telemetry/cs_bi_manager.h"
#include "telemetry/cs_error_monitor.h"
#include "telemetry/in_game_profiler.h"

namespace startup {
namespace {

template <class T>
T* Manager(const char* name) {
    return engine::SceneObject::Create(name)->AddComponent<T>();
}

}  // namespace

void SetExecutionOrder() {
    // The frame of the framework: network first, then BI, the Lua host, the profiler, the pool.
    engine::ExecutionOrder::Set<NetLib::NetLibManager>(-600);
    engine::ExecutionOrder::Set<CSBIManager>(-500);
    engine::ExecutionOrder::Set<LuaManager>(-400);
    engine::ExecutionOrder::Set<Harbel::Profiling::HarbelProfiler>(-200);
    engine::ExecutionOrder::Set<GameObjectPool>(-100);
}

ApplicationManager* BuildBootScene(const BootSceneOptions& options) {
    SetExecutionOrder();
    CustomLogHandler::Init();
    DebugInfo::SetUserIdEncoder([](int id) { return NetLib::Base32::Encode(id, false); });
    LuaComponent::RegisterComponentFactories();
    RegisterScriptBindings();
    render::RegisterMaterialAssetKind();

    // Unlike the managers below, the Lua host is not created here. Only a recipe is stored under
    // the template name, and each run of it adds a new LuaManager to the root it is given.
    engine::Resources::RegisterTemplate({.name = ApplicationManager::LuaManagerTemplate,
                                         .build = [](engine::SceneObject& root) { root.AddComponent<LuaManager>(); }});

    Manager<NetLib::NetLibManager>("NetLibManager");
    Manager<CSBIManager>("CSBIManager");
    Manager<CSErrorMonitor>("CSErrorMonitor");
    Manager<GameObjectPool>("GameObjectPool");
    // The atlas list, like the localization address below, is assigned after AddComponent has
    // returned, so code that runs while the component is being added can't see it yet.
    Manager<SpriteAtlasLoader>("SpriteAtlasLoader")->m_spriteAtlases = options.spriteAtlases;
    Manager<AddressableManager>("AddressableManager");
    Manager<LocalizationModel>("LocalizationModel")->m_localizationConfigAddress = options.localizationConfigAddress;
    Manager<GameTextModel>("GameTextModel");
    Manager<Harbel::Profiling::HarbelProfiler>("HarbelProfiler");
    Manager<InGameProfiler>("InGameProfiler");

    engine::SceneObject* loading = engine::SceneObject::Create("LoadingScene", {.rect = true});
    PreInitView* view = loading->AddComponent<PreInitView>();

    engine::SceneObject* appObject = engine::SceneObject::Create("ApplicationManager");
    // The initializer shares the application manager's object and is added first, so its pointer
    // is ready for the wiring below.
    auto* initialize = appObject->AddComponent<InitializeManager>();
    auto* app = appObject->AddComponent<ApplicationManager>();
    app->m_initializeManager = initialize;
    app->m_loadingScene = loading;
    app->m_contentSettings = options.content;
    app->m_cleanupCacheVersion = options.cleanupCacheVersion;

    // The retry hook looks up the application manager when it is called, not now, and does nothing
    // if there is none by then.
    view->SetHooks({
        .retry = [] { if (auto* a = ApplicationManager::Instance()) a->RetryHotfixRestart(); },
        .exit = [] { ApplicationManager::Exit(); },
        .formatDownloadSize = [](double bytes, std::string& unit) { return AddressableManager::GetFormattedDownloadSize(bytes, unit); },
        .fonts = [] { return LocalizationModel::PreInitFonts(); },
    });
    return app;
}

}  // namespace startup
