// The developer helpers as scripts see them:
//   LuaDebugHelper: GetCurLuaDebugger(), SelectDebugger(n), AddDefaultDebugger(), AddDebugger()
//     (both on the calling host's environment; true when a debugger started), IsEmmyWaitForIDE(),
//     SetEmmyWaitForIDE(b), the key constants; LuaDebugHelper.LuaDebugger {Null, EmmyLua, LuaPanda}
//   LuaRemoteHelper: Instance, LUA_ZIP_NAME, cdnUrl (settable), DownloadLuaCode(dir), IsDownloading,
//     UseRemoteCode (the developer switch "use_remote_code", settable), UploadLuaFile(callback(ok,
//     err), dir), UploadFile(url, bytes, callback(ok, err))
//   LuaTestHelper: GetAllServerConfigJson(server, schema, region, callback(json)), GetMD5(text),
//     GetDeviceModel(), GetDeviceName()
//   LuaDebugTool: checkIsValue(v), getHostValue(obj, key), getInsType(obj | typeName | {names}),
//     getUserDataInfo(obj), getListValues(t), getDictionaryValues(t), SearchDataInfo(obj, key),
//     convertLuaValueInfos({SearchValueInfo}); records LuaValueInfo, SearchValueInfo and the
//     enumeration LuaIdeDebugInsTypeEnum {KeyValue, List, None}
#include "lua/lua_host_bindings.h"

#include "lua/lua_debug_helper.h"
#include "lua/lua_debug_tool.h"
#include "lua/lua_manager.h"
#include "lua/lua_remote_helper.h"
#include "lua/lua_test_helper.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/stack.h"

namespace {

using OptFn = std::optional<lua::Function>;

// The environment of the calling script: the running host's.
lua::LuaEnv* CallingEnvironment() {
    LuaManager* host = LuaManager::Instance();
    return host ? host->luaEnv() : nullptr;
}

LuaRemoteHelper::UploadCallback ToUploadCallback(OptFn fn) {
    if (!fn) return nullptr;
    return [fn = std::move(*fn)](bool ok, const std::optional<std::string>& error) { fn.Call(ok, error); };
}

int GetHostValue(lua_State* L) {
    lua_settop(L, 2);
    LuaDebugTool::PushHostValue(L, 1, 2);
    return 1;
}

int CheckIsValue(lua_State* L) {
    lua_pushboolean(L, LuaDebugTool::checkIsValue(L, 1));
    return 1;
}

int GetInsType(lua_State* L) {
    std::vector<std::string> chain;
    if (lua_type(L, 1) == LUA_TSTRING) {
        chain.emplace_back(lua_tostring(L, 1));
    } else if (lua_istable(L, 1)) {
        const lua_Unsigned n = lua_rawlen(L, 1);
        for (lua_Unsigned i = 1; i <= n; ++i) {
            lua_rawgeti(L, 1, static_cast<lua_Integer>(i));
            if (lua_type(L, -1) == LUA_TSTRING) chain.emplace_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
    } else {
        chain = LuaDebugTool::TypeChainAt(L, 1);
    }
    lua_pushinteger(L, static_cast<lua_Integer>(LuaDebugTool::getInsType(chain)));
    return 1;
}

int GetListValues(lua_State* L) {
    const std::vector<LuaValueInfo> infos = LuaDebugTool::getListValues(L, 1);
    lua::PushValue(L, infos);
    return 1;
}

int GetDictionaryValues(lua_State* L) {
    const std::vector<LuaValueInfo> infos = LuaDebugTool::getDictionaryValues(L, 1);
    lua::PushValue(L, infos);
    return 1;
}

int GetUserDataInfo(lua_State* L) {
    const std::vector<LuaValueInfo> infos = LuaDebugTool::getUserDataInfo(L, 1);
    lua::PushValue(L, infos);
    return 1;
}

int SearchDataInfo(lua_State* L) {
    lua_settop(L, 2);
    const std::string key = luaL_checkstring(L, 2);
    LuaDebugTool::PushHostValue(L, 1, 2);
    SearchValueInfo info{lua::Value::FromStack(L, -1), key, LuaDebugTool::DescribeAt(L, -1, key)};
    lua::PushValue(L, info);
    return 1;
}

}  // namespace

void BindLuaDevHelpers(lua::Binder& b) {
    using H = LuaDebugHelper;
    b.Class<LuaDebugHelper>("LuaDebugHelper")
        .Constant("KEY_LUA_DEBUGGER", std::string(H::KEY_LUA_DEBUGGER))
        .Constant("KEY_EMMY_WAITIDE_ENABLE", std::string(H::KEY_EMMY_WAITIDE_ENABLE))
        .StaticFunction("GetCurLuaDebugger", &H::GetCurLuaDebugger)
        .StaticFunction("SelectDebugger", [](int debugger) { H::SelectDebugger(static_cast<H::LuaDebugger>(debugger)); })
        .StaticFunction("AddDefaultDebugger", [] {
            lua::LuaEnv* env = CallingEnvironment();
            return env && H::AddDefaultDebugger(*env);
        })
        .StaticFunction("AddDebugger", [] {
            lua::LuaEnv* env = CallingEnvironment();
            return env && H::AddDebugger(*env);
        })
        .StaticFunction("IsEmmyWaitForIDE", &H::IsEmmyWaitForIDE)
        .StaticFunction("SetEmmyWaitForIDE", &H::SetEmmyWaitForIDE);
    b.Enum<H::LuaDebugger>("LuaDebugHelper.LuaDebugger")
        .Value("Null", H::LuaDebugger::Null)
        .Value("EmmyLua", H::LuaDebugger::EmmyLua)
        .Value("LuaPanda", H::LuaDebugger::LuaPanda);

    b.Class<LuaRemoteHelper>("LuaRemoteHelper")
        .Base<engine::Behaviour>()
        .StaticProperty("Instance", &LuaRemoteHelper::Instance)
        .Constant("LUA_ZIP_NAME", std::string(LuaRemoteHelper::LUA_ZIP_NAME))
        .StaticProperty("cdnUrl", [] { return LuaRemoteHelper::cdnUrl; }, [](std::string url) { LuaRemoteHelper::cdnUrl = std::move(url); })
        .Method("DownloadLuaCode", &LuaRemoteHelper::DownloadLuaCode)
        .Property("IsDownloading", &LuaRemoteHelper::IsDownloading)
        .StaticProperty("UseRemoteCode", &LuaRemoteHelper::IsUsingRemoteCode, &LuaRemoteHelper::SetUseRemoteCode)
        .StaticFunction("UploadLuaFile", [](OptFn callback, const std::string& dir) { LuaRemoteHelper::UploadLuaFile(ToUploadCallback(std::move(callback)), dir); })
        .StaticFunction("UploadFile", [](const std::string& url, std::string bytes, OptFn callback) {
            LuaRemoteHelper::UploadFile(url, std::move(bytes), ToUploadCallback(std::move(callback)));
        });

    b.Class<LuaTestHelper>("LuaTestHelper")
        .StaticFunction("GetAllServerConfigJson", [](const std::string& server, const std::string& schema, const std::string& region, OptFn callback) {
            LuaTestHelper::ConfigCallback deliver;
            if (callback) deliver = [fn = std::move(*callback)](const std::string& json) { fn.Call(json); };
            LuaTestHelper::GetAllServerConfigJson(server, schema, region, std::move(deliver));
        })
        .StaticFunction("GetMD5", &LuaTestHelper::GetMD5)
        .StaticFunction("GetDeviceModel", &LuaTestHelper::GetDeviceModel)
        .StaticFunction("GetDeviceName", &LuaTestHelper::GetDeviceName);

    b.Class<LuaValueInfo>("LuaValueInfo")
        .ValueType()
        .Constructor<>()
        .Field("name", &LuaValueInfo::name)
        .Field("valueType", &LuaValueInfo::valueType)
        .Field("valueStr", &LuaValueInfo::valueStr)
        .Field("isValue", &LuaValueInfo::isValue);
    b.Class<SearchValueInfo>("SearchValueInfo")
        .ValueType()
        .Constructor<>()
        .Field("value", &SearchValueInfo::value)
        .Field("key", &SearchValueInfo::key)
        .Field("luaValueInfo", &SearchValueInfo::luaValueInfo);
    b.Enum<LuaIdeDebugInsTypeEnum>("LuaIdeDebugInsTypeEnum")
        .Value("KeyValue", LuaIdeDebugInsTypeEnum::KeyValue)
        .Value("List", LuaIdeDebugInsTypeEnum::List)
        .Value("None", LuaIdeDebugInsTypeEnum::None);
    b.RawFunction("LuaDebugTool.checkIsValue", &CheckIsValue)
        .RawFunction("LuaDebugTool.getHostValue", &GetHostValue)
        .RawFunction("LuaDebugTool.getInsType", &GetInsType)
        .RawFunction("LuaDebugTool.getUserDataInfo", &GetUserDataInfo)
        .RawFunction("LuaDebugTool.getListValues", &GetListValues)
        .RawFunction("LuaDebugTool.getDictionaryValues", &GetDictionaryValues)
        .RawFunction("LuaDebugTool.SearchDataInfo", &SearchDataInfo)
        .Function("LuaDebugTool.convertLuaValueInfos", [](const std::vector<SearchValueInfo>& found) {
            std::vector<LuaValueInfo> infos;
            for (const SearchValueInfo& f : found) infos.push_back(f.luaValueInfo);
            return infos;
        });
}
