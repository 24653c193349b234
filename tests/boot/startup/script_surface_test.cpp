// The scripts' view of the framework, from a real boot: an entry module (lua/SurfaceProbe.lua)
// touches each class the scripts reach through the subsystems' bindings, with a checked result
// and a wrong-argument call that must fail with a Lua error naming the class and the member.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "boot_fixture.h"
#include "boot/url_config_initializer.h"
#include "profiling/harbel_profiler.h"
#include "telemetry/in_game_profiler.h"

namespace {

using namespace boottest;

fs::path SourceDir() {
    const char* dir = std::getenv("HARBEL_SOURCE_DIR");
    return dir ? dir : ".";
}

class ScriptSurfaceTest : public BootTest {
protected:
    void SetUp() override {
        BootTest::SetUp();
        UrlConfigInitializer::SetLoopbackOverride(9, 9);  // nothing answers; the boot needs no server
    }
};

TEST_F(ScriptSurfaceTest, TheEntryModuleReachesEachClassAndWrongArgumentsFailClearly) {
    const std::string probe = testsupport::ReadFile(SourceDir() / "tests" / "boot" / "startup" / "lua" / "SurfaceProbe.lua");
    ASSERT_FALSE(probe.empty());
    const ContentVersion v1 = BuildVersion(dir.path() / "v1", "v1", true, probe);
    BuildScene(v1);
    ASSERT_TRUE(RunUntilScripts());
    Frames(2);  // the profiler samples the Lua heap from the frame after the scripts started

    LuaManager* host = LuaManager::Instance();
    host->HostCallLuaMethod("Probe", "Run");
    const auto lines = host->luaEnv()->DoString(
        "local out = {}\n"
        "for i, r in ipairs(probe) do out[i] = r.class .. ' ' .. r.member .. ' | ' .. r.run .. ' | ' .. r.bad end\n"
        "return table.concat(out, '\\n'), #probe");
    std::istringstream results(lines.at(0).As<std::string>());
    int count = 0;
    for (std::string line; std::getline(results, line); ++count) EXPECT_NE(line.find(" | ok | ok"), std::string::npos) << line;
    EXPECT_EQ(count, lines.at(1).As<int>());
    EXPECT_GE(count, 25);
    EXPECT_TRUE(Exceptions().empty());
    EXPECT_TRUE(ScriptsRunning());  // the failing calls hurt nothing
}

// The Lua host's steps reach the profiler (and from there the launch report), and the heap
// figure is watched while the scripts run.
TEST_F(ScriptSurfaceTest, TheLuaLaunchStepsAndHeapReachTheProfiler) {
    BuildScene(BuildVersion(dir.path() / "v1", "v1", true));
    ASSERT_TRUE(RunUntilScripts());
    Frames(2);
    auto* profiler = Harbel::Profiling::HarbelProfiler::Instance();
    ASSERT_NE(profiler, nullptr);
    std::vector<std::string> steps;
    for (int i = 0; i < profiler->launchTimeProfiler().launchStepCount(); ++i)
        steps.push_back(profiler->launchTimeProfiler().GetLaunchStepAt(i)->name());
    EXPECT_EQ(steps, (std::vector<std::string>{"setup", "addr", "localization", "loaddata", "loadlua", "luaEngine", "luaInit", "luaStart"}));
    EXPECT_GT(profiler->GetMemorySize("Lua"), 0);
    EXPECT_EQ(Count("[LaunchStep]"), 0);  // the stand-in's lines are gone
    EXPECT_NE(engine::FindObjectsOfType<InGameProfiler>(true).size(), 0u);
}

// The models' multi-step operations run as tasks on the model's object and call the script back.
TEST_F(ScriptSurfaceTest, LocalizationTasksCallTheScriptsBack) {
    BuildScene(BuildVersion(dir.path() / "v1", "v1", true));
    ASSERT_TRUE(RunUntilScripts());
    lua::LuaEnv& env = *LuaManager::Instance()->luaEnv();
    env.DoString("GameTextModel.Instance:Clear()\n"
                 "GameTextModel.Instance:ReloadLocalText(function(ok) reloaded = ok end)\n"
                 "LocalizationModel.Instance:TryUpdateLanguage(function() updated = true end)\n"
                 "GameTextModel.Instance:LoadLocalTextAsync(function(ok) loadedAgain = ok end)");
    ASSERT_TRUE(RunUntil([&] { return env.DoString("return reloaded ~= nil and updated == true and loadedAgain ~= nil").front().As<bool>(); }, 30));
    EXPECT_TRUE(env.DoString("return reloaded and loadedAgain").front().As<bool>());
    EXPECT_EQ(env.DoString("return GameTextModel.Instance:GetText('title')").front().As<std::string>(), "Boot test v1");
    EXPECT_TRUE(Exceptions().empty());
}

}  // namespace
