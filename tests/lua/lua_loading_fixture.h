// Shared set-up of the code-loading and script-component tests: a fresh engine, the persistent
// folder and preference store in a temp folder, the asset package reset, and helpers to build
// real content with the three Lua code packs (harbel-pack's library), to start a Lua host, and to
// place enciphered code files in the CDN cache.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lua/lua_manager.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace luaload {

// Module name ("game.hero") to source.
using Modules = std::map<std::string, std::string>;

struct ExtraAsset {
    std::string address;
    std::string data;
    bool encrypt = false;
};

struct LuaContent {
    Modules main;
    Modules config;
    Modules patch;               // empty: a 0-byte patch pack
    std::vector<ExtraAsset> assets;
    bool withPatch = true;       // false: no LuaUpdate.bytes asset at all
    // Non-empty: LuaConfig.bytes is this raw content instead of a pack (damage tests).
    std::string rawConfig;
};

std::vector<std::uint8_t> Bytes(const std::string& s);

class LuaLoadingTest : public testsupport::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the content and initialises the asset package on it; fails the test on error.
    bool InitContent(const LuaContent& content);
    // Runs frames until pred() holds; false after `seconds` of real time.
    bool RunUntil(const std::function<bool()>& pred, double seconds = 30);
    // Starts a task and runs frames until it ends; its result (rethrows its fault).
    template <class T>
    T RunTask(engine::Task<T> task);

    // A host on a new scene object (created, not initialised).
    LuaManager* MakeHost();
    // A host initialised with `main` as the entry module plus `modules`.
    LuaManager* StartHost(const std::string& main, LuaManager::CodeMap modules = {});
    std::vector<lua::Value> Run(LuaManager* host, const std::string& code) { return host->luaEnv()->DoString(code); }
    template <class T>
    T Eval(LuaManager* host, const std::string& expression) {
        return host->luaEnv()->DoString("return " + expression).front().As<T>();
    }
    // The error of running `code` protected in the host ("" when it ran fine).
    std::string ErrorOf(LuaManager* host, const std::string& code);

    // Writes `source` enciphered as the CDN code file of module path `path` ("game/hero").
    std::string PutCdnCode(const std::string& path, const std::string& source);
    std::filesystem::path Persistent() const { return dir.path() / "persistent"; }
    int ErrorsLogged() const;

    testsupport::TempDir dir;
    int contentBuilds = 0;
};

// An entry module that defines every entry global, records component creations and lets tests
// define component classes in the global `classes`.
extern const char* MAIN;

template <class T>
T LuaLoadingTest::RunTask(engine::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr fault;
    bool done = false;
    auto wrapper = [](engine::Task<T> inner, std::optional<T>& out, std::exception_ptr& error, bool& finished) -> engine::Task<void> {
        try {
            out.emplace(co_await inner);
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    };
    engine::StartTask(wrapper(std::move(task), result, fault, done));
    if (!RunUntil([&] { return done; })) throw std::runtime_error("the task did not finish in time");
    if (fault) std::rethrow_exception(fault);
    return std::move(*result);
}

}  // namespace luaload
