// A fresh engine and Lua environment per test, with helpers to run Lua and read results.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/lua/lua_env.h"
#include "support/engine_fixture.h"

namespace luatest {

class LuaTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        env = std::make_unique<lua::LuaEnv>(Options());
    }
    void TearDown() override {
        env.reset();
        EngineTest::TearDown();
    }
    virtual lua::EnvOptions Options() { return {}; }

    std::vector<lua::Value> Run(const std::string& code) { return env->DoString(code); }
    template <class T>
    T Eval(const std::string& expression) {
        auto results = env->DoString("return " + expression);
        return results.empty() ? T{} : results.front().As<T>();
    }
    // The error message of running `code` in a protected call ("" when it ran fine).
    std::string ErrorOf(const std::string& code) {
        auto results = env->DoString("local ok, e = pcall(function() " + code + " end) if ok then return '' end return tostring(e)");
        return results.front().As<std::string>();
    }

    std::unique_ptr<lua::LuaEnv> env;
};

}  // namespace luatest
