// Completeness of the script-facing surface: every class of the script-facing class list that
// exists in C++ is reachable from Lua under its name. The classes whose subsystems are not built
// yet wait in kPending; that list may only shrink: a pending class that became reachable fails
// until it is taken off the list, and the list can never be longer than kPendingCeiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "boot/startup/script_surface.h"
#include "lua/lua_host_bindings.h"
#include "platform/lua/binding.h"
#include "platform/lua/binding_catalog.h"
#include "platform/lua/lua_env.h"
#include "support/engine_fixture.h"

namespace {

// The script-facing class list (names only).
const std::vector<std::string> kClassList = {
    "ApplicationManager", "ProjectConfig", "DebugInfo", "AddressableManager", "AddressableLoader", "CDNLoader",
    "Crypt", "ZipHelper", "GameObjectPool", "AssetRefContainer", "LoadUrlImage", "ResConfig", "ResConfigList",
    "DataResource", "LuaManager", "LuaEventTrigger", "LuaCanvasRaycastFilter", "LuaDebugTool", "NetLibManager",
    "NetLib.HttpRequest", "NetLib.GeneralHttpRequest", "NetLib.ApiServerHttpRequest", "NetLib.FileDownloader",
    "NetLib.UdpRequest", "NetLib.GeneralUdpRequest", "NetLib.ApiServerUdpRequest", "NetLib.BufferBlock",
    "BufferBlockReader", "BufferBlockWriter", "EncryptionHandler", "Base32", "EncryptedPersistentDict",
    "UnencryptedPersistentDict", "PathHelper", "Vantio.PlatformInterface", "Harbel.Channels", "Vantio.SDKManager",
    "Vantio.LoginClient", "Vantio.LoginEventArgs", "Vantio.FacebookManager", "Vantio.PurchaseEventArgs",
    "Vantio.MessageEventArgs", "Vantio.AdManager", "Vantio.AdReadyEventArgs", "Vantio.AdEarnedEventArgs",
    "Vantio.AdCloseEventArgs", "Vantio.AppsFlyerManager", "Vantio.InstallReferrerClient", "Vantio.ASAAManager",
    "Vantio.FirebaseManager", "Vantio.AiHelpManager", "Vantio.NotificationManager", "CSBIManager", "CSErrorMonitor",
    "InGameProfiler", "GraphicsDebugger", "HarbelProfiler", "TimeStamp", "LocalizationModel", "GameTextModel",
    "LocalizationComponent", "TextFit", "Harbel.UI.UIParticleRenderer", "Harbel.UI.UIParticleRenderer2", "UIOutline",
    "ScreenFitter", "EaseSlider", "UIExtensions", "MultiImageButton", "BoomEffectController", "BezierMove2D",
    "BezierConfig", "EBezierPosType", "EBezierEaseType", "CullGroupController", "MultipleCullGroupController",
    "AudioSourceFader", "RaycastWithHit", "TransformExt", "OrvoEngineObjectExtention", "Physics2DExtensions", "EnumExt",
};

// Classes of subsystems not built yet. Take a class off when its subsystem binds it.
const std::vector<std::string> kPending = {
    "Vantio.AdManager", "Vantio.AppsFlyerManager",
    "Vantio.InstallReferrerClient", "Vantio.ASAAManager", "Vantio.AiHelpManager", "Vantio.NotificationManager",
    "GraphicsDebugger", "Harbel.UI.UIParticleRenderer",
    "Harbel.UI.UIParticleRenderer2", "UIOutline", "ScreenFitter", "EaseSlider", "UIExtensions", "MultiImageButton",
};
// The length of kPending when it was last shortened: lower it with the list, never raise it.
constexpr std::size_t kPendingCeiling = 14;

// Platform classes of input, events and the selectable controls that scripts use directly.
const std::vector<std::string> kPlatformEventClasses = {
    "Engine.Input", "Engine.Touch", "Engine.PointerEventData", "Engine.EventSystems.EventSystem",
    "Engine.EventSystems.ExecuteEvents", "Engine.EventSystems.EventTriggerType", "Engine.EventSystems.RaycastResult",
    "Engine.EventSystems.BaseRaycaster", "Engine.EventSystems.BaseInputModule", "Engine.EventSystems.StandaloneInputModule",
    "Engine.UI.GraphicRaycaster", "Engine.UI.Selectable", "Engine.UI.Button", "Engine.UI.Toggle", "Engine.UI.ToggleGroup",
    "Engine.UI.Slider", "Engine.UI.Scrollbar",
};

class ScriptSurfaceCompletenessTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        startup::RegisterScriptBindings();
        lua::EnvOptions options;
        options.bindings.push_back(&BindLuaHost);
        env = std::make_unique<lua::LuaEnv>(options);
    }
    void TearDown() override {
        env.reset();
        EngineTest::TearDown();
    }
    // A class table or an enumeration at that dotted global name.
    bool Reachable(const std::string& name) {
        lua_State* L = env->state();
        const int top = lua_gettop(L);
        const bool found = lua::detail::PushGlobalPath(L, name) && lua_type(L, -1) == LUA_TTABLE;
        lua_settop(L, top);
        return found;
    }

    std::unique_ptr<lua::LuaEnv> env;
};

TEST_F(ScriptSurfaceCompletenessTest, EveryBuiltClassOfTheListIsReachableFromLua) {
    const std::set<std::string> listed(kClassList.begin(), kClassList.end());
    ASSERT_EQ(listed.size(), kClassList.size()) << "a name is listed twice";
    ASSERT_EQ(kClassList.size(), 82u);
    std::vector<std::string> missing, nowReachable;
    for (const std::string& name : kClassList) {
        const bool pending = std::find(kPending.begin(), kPending.end(), name) != kPending.end();
        const bool reachable = Reachable(name);
        if (!pending && !reachable) missing.push_back(name);
        if (pending && reachable) nowReachable.push_back(name);
    }
    EXPECT_TRUE(missing.empty()) << "listed classes that scripts cannot reach: " << ::testing::PrintToString(missing);
    EXPECT_TRUE(nowReachable.empty()) << "reachable now, take them off the pending list: " << ::testing::PrintToString(nowReachable);
}

TEST_F(ScriptSurfaceCompletenessTest, ThePlatformEventClassesAreReachable) {
    for (const std::string& name : kPlatformEventClasses) EXPECT_TRUE(Reachable(name)) << name;
}

TEST_F(ScriptSurfaceCompletenessTest, ThePendingListOnlyShrinks) {
    EXPECT_LE(kPending.size(), kPendingCeiling);
    for (const std::string& name : kPending)
        EXPECT_TRUE(std::find(kClassList.begin(), kClassList.end(), name) != kClassList.end()) << name << " is not a listed class";
}

// The check itself: a name the bindings lack is found missing, a bound one and a second name are
// found, and a table that only holds other tables (a namespace) counts as what it is.
TEST_F(ScriptSurfaceCompletenessTest, TheReachabilityCheckTellsBoundFromMissing) {
    struct Case {
        const char* name;
        bool reachable;
    } cases[] = {{"NetLib.NetLibManager", true}, {"NetLibManager", true}, {"Harbel.Channels", true},
                 {"Harbel.Profiling.TimeStamp", true}, {"NoSuchClass", false}, {"NetLib.NoSuchRequest", false},
                 {"Vantio.PlatformInterface.Nope", false}};
    for (const Case& c : cases) EXPECT_EQ(Reachable(c.name), c.reachable) << c.name;
}

// The editor annotations of the whole surface are Lua a language server can read (it parses
// them as Lua), and name every listed class that is reachable.
TEST_F(ScriptSurfaceCompletenessTest, TheAnnotationsOfTheWholeSurfaceAreLua) {
    const lua::BindingCatalog catalog = startup::DescribeScriptSurface();
    const std::string text = lua::FormatAnnotations(catalog);
    const auto compiled = env->Compile(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "=annotations");
    EXPECT_TRUE(compiled.ok) << compiled.error;
    for (const std::string& name : kClassList) {
        if (std::find(kPending.begin(), kPending.end(), name) != kPending.end()) continue;
        const bool declared = text.find("---@class " + name + "\n") != std::string::npos ||
                              text.find("---@class " + name + " :") != std::string::npos ||
                              text.find("---@enum " + name + "\n") != std::string::npos ||
                              text.find("\n" + name + " = ") != std::string::npos;
        EXPECT_TRUE(declared) << name;
    }
}

}  // namespace
