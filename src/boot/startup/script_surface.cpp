#include "boot/startup/script_surface.h"

#include "assets/asset_bindings.h"
#include "boot/startup/startup_bindings.h"
#include "localization/localization_bindings.h"
#include "localization/localization_component_bindings.h"
#include "lua/lua_host_bindings.h"
#include "net/net_bindings.h"
#include "platform/fx/bind/fx_bindings.h"
#include "platform/lua/lua_env.h"
#include "platform/render/bind/render_bindings.h"
#include "platform/ui/bind/ui_bindings.h"
#include "platform/ui/bind/ui_event_bindings.h"
#include "platform/ui/bind/ui_layout_bindings.h"
#include "platform/ui/bind/ui_text_bindings.h"
#include "presentation/presentation_bindings.h"
#include "profiling/profiling_bindings.h"
#include "sdk/managers/sdk_manager_bindings.h"
#include "sdk/sdk_bindings.h"
#include "storage/storage_bindings.h"
#include "telemetry/telemetry_bindings.h"

namespace startup {

void RegisterScriptBindings() {
    RegisterStartupBindings();
    NetLib::RegisterNetBindings();
    RegisterAssetBindings();
    render::RegisterRenderBindings();  // after the asset bindings: they bind Engine.Texture2D and Engine.Sprite
    fx::RegisterFxBindings();          // after the render bindings: its renderers derive from Engine.Renderer
    RegisterPresentationBindings();     // after the effects bindings: it returns their hit records
    ui::RegisterUiBindings();          // after the render bindings: it builds on their classes
    ui::RegisterUiEventBindings();     // after the render bindings: they bind Engine.Camera
    RegisterStorageBindings();
    RegisterSdkBindings();
    RegisterSdkManagerBindings();
    RegisterTelemetryBindings();
    RegisterProfilingBindings();
    RegisterLocalizationBindings();
    ui::RegisterUiLayoutBindings();
    ui::RegisterUiTextBindings();  // after the render bindings
    RegisterLocalizationComponentBindings();  // after the UI text bindings
}

lua::BindingCatalog DescribeScriptSurface() {
    RegisterScriptBindings();
    lua::EnvOptions options;
    options.bindings.push_back(&BindLuaHost);  // as the Lua host adds its own
    lua::LuaEnv env(options);
    return lua::DescribeBindings(env.state());
}

}  // namespace startup
