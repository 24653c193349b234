/*
 * Describes the Lua host to the script binder: the LuaManager and DisposableBehaviour classes
 * first, then the remaining classes through four helper functions. LuaManager::Initialize passes
 * BindLuaHost to the new environment as a binding, so scripts reach the live host through these
 * names.
 */
#include "lua/lua_host_bindings.h"

#include "lua/callback_converter.h"
#include "lua/disposable_behaviour.h"
#include "lua/lua_manager.h"

void BindLuaHost(lua::Binder& b) {
    b.Class<DisposableBehaviour>("DisposableBehaviour")
        .Base<engine::Behaviour>()
        .Method("LuaDispose", &DisposableBehaviour::LuaDispose);

    // The register and unregister operations are overloaded for host callbacks and Lua functions,
    // so a plain member pointer would be ambiguous; each lambda selects the lua::Function
    // overload. HostCallLuaMethod is wrapped too, because a member pointer does not carry its
    // default for argv.
    b.Class<LuaManager>("LuaManager")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", &LuaManager::Instance)
        .Property("Initialized", &LuaManager::Initialized)
        .Property("LuaDisposing", &LuaManager::LuaDisposing)
        .Property("disposeLuaEnvWhenDestroy", &LuaManager::disposeLuaEnvWhenDestroy, &LuaManager::SetDisposeLuaEnvWhenDestroy)
        .Property("USE_REMOTE_CODE", &LuaManager::USE_REMOTE_CODE)
        .Method("RegisterUpdate", [](LuaManager& m, const lua::Function& fn) { m.RegisterUpdate(fn); })
        .Method("UnregisterUpdate", [](LuaManager& m, const lua::Function& fn) { m.UnregisterUpdate(fn); })
        .Method("RegisterLateUpdate", [](LuaManager& m, const lua::Function& fn) { m.RegisterLateUpdate(fn); })
        .Method("UnRegisterLateUpdate", [](LuaManager& m, const lua::Function& fn) { m.UnRegisterLateUpdate(fn); })
        .Method("RegisterUpdatePerSecond", [](LuaManager& m, const lua::Function& fn) { m.RegisterUpdatePerSecond(fn); })
        .Method("UnregisterUpdatePerSecond", [](LuaManager& m, const lua::Function& fn) { m.UnregisterUpdatePerSecond(fn); })
        .Method("ClearComponentsUpdate", &LuaManager::ClearComponentsUpdate)
        .Method("CreateLuaComponentByName", &LuaManager::CreateLuaComponentByName)
        .Method("HostCallLuaMethod", [](LuaManager& m, const std::string& script, const std::string& fn,
                                        std::optional<std::vector<lua::Variant>> argv) { m.HostCallLuaMethod(script, fn, argv); })
        .Method("GetMemory", &LuaManager::GetMemory);

    // BindLuaHostLoading adds the code loading operations to LuaManager, which is already
    // registered above.
    BindLuaHostLoading(b);
    BindLuaComponents(b);
    BindExtensions(b);
    BindLuaDevHelpers(b);
}
