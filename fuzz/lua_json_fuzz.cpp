// The scripts' JSON module: any text decodes or fails with a message, never a crash; and what
// decodes re-encodes to a text that decodes and encodes to the same text again (idempotence).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/engine/log.h"
#include "platform/lua/json_module.h"
#include "platform/lua/lua_env.h"

namespace {

lua::LuaEnv& Env() {
    static std::unique_ptr<lua::LuaEnv> env = [] {
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        lua::EnvOptions options;
        options.engineBindings = false;
        options.registeredBindings = false;
        auto e = std::make_unique<lua::LuaEnv>(options);
        e->AddBuiltin("rapidjson", &lua::OpenJson);
        e->DoString(R"(
            json = require 'rapidjson'
            function roundtrip(text)
                local value, err = json.decode(text)
                if err then return 'refused' end
                local ok, once = pcall(json.encode, value, {sort_keys = true})
                if not ok then return 'unencodable: ' .. tostring(once) end
                local again, err2 = json.decode(once)
                if err2 then return 'encoded text does not decode: ' .. err2 .. ' in ' .. once end
                local twice = json.encode(again, {sort_keys = true})
                if twice ~= once then return 'not idempotent: ' .. once .. ' then ' .. twice end
                return 'ok'
            end)");
        return e;
    }();
    return *env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    lua::LuaEnv& env = Env();
    env.SetGlobal("text", std::string(reinterpret_cast<const char*>(data), size));
    const auto result = env.DoString("return roundtrip(text)");
    const std::string verdict = result.empty() ? "" : result.front().As<std::string>();
    // A decoded value that cannot be encoded again is a fault of the module (the encoder refuses
    // only what the decoder never produces), and so is a second encoding that differs.
    if (verdict != "ok" && verdict != "refused") {
        std::fprintf(stderr, "%s\n", verdict.c_str());
        std::abort();
    }
    env.DoString("text = nil");
    return 0;
}
