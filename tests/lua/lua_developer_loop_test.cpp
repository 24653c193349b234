// The developer loop end to end: harbel-pack --push publishes a Lua folder on the dev server, a
// test-build client downloads it and runs it from its next restart; edit, push, restart again.
// The dev server's configuration service answers what LuaTestHelper decodes.
#include <gtest/gtest.h>

#include <atomic>

#include "code_push.h"
#include "dev_server.h"
#include "lua/lua_remote_helper.h"
#include "lua/lua_test_helper.h"
#include "lua_loading_fixture.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/web_request.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class LuaDeveloperLoopTest : public luaload::LuaLoadingTest {
protected:
    void SetUp() override {
        LuaLoadingTest::SetUp();
        LuaRemoteHelper::ResetForTests();
        LuaManager::SetTestModeForTests(true);
        devserver::Options options;
        options.root = dir.path() / "cdn";
        options.out = dir.path() / "server-out";
        options.maxSeconds = 120;
        fs::create_directories(options.root);
        server = std::make_unique<devserver::DevServer>(options);
        ASSERT_TRUE(server->Start());
        origin = "http://127.0.0.1:" + std::to_string(server->httpPort());
        LuaRemoteHelper::cdnUrl = origin + "/testlua/";
    }
    void TearDown() override {
        engine::WebRequests::ShutdownForTests();  // closes kept-alive connections, so the server stops at once
        server.reset();
        LuaRemoteHelper::ResetForTests();
        LuaTestHelper::SetConfigDomainForTests(std::nullopt);
        LuaLoadingTest::TearDown();
    }
    // The scripts' side: download, switch developer code on, restart (a new host).
    LuaManager* DownloadAndRestart(LuaManager* host) {
        LuaRemoteHelper* helper = LuaRemoteHelper::Instance();
        helper->DownloadLuaCode(LuaRemoteHelper::cdnUrl + "alice");
        EXPECT_TRUE(FramesUntil([&] { return !helper->IsDownloading(); }, 30));
        engine::PreferenceStore::Shared().SetInt("use_remote_code", 1);
        if (host) engine::DestroyImmediate(&host->sceneObject());
        return StartHost(luaload::MAIN);
    }

    std::unique_ptr<devserver::DevServer> server;
    std::string origin;
};

TEST_F(LuaDeveloperLoopTest, PushedCodeRunsAfterTheNextRestart) {
    const fs::path sources = dir.path() / "LuaRaw";
    testsupport::WriteFile(sources / "a" / "b.lua", "return {v = 1}");
    testsupport::WriteFile(sources / "notes.txt", "not code");
    pack::PushReport report;
    std::string error;
    ASSERT_TRUE(pack::PushLuaCode(sources.string(), origin + "/testlua/alice", report, error)) << error;
    EXPECT_EQ(report.url, origin + "/testlua/alice/Lua.zip");

    LuaManager* host = DownloadAndRestart(nullptr);
    EXPECT_EQ(Eval<int>(host, "require('a.b').v"), 1);
    EXPECT_FALSE(fs::exists(Persistent() / "Lua" / "notes.txt")) << "only Lua sources are pushed";

    // Edit, push again; this time the scripts download and switch the developer code on.
    testsupport::WriteFile(sources / "a" / "b.lua", "return {v = 2}");
    ASSERT_TRUE(pack::PushLuaCode(sources.string(), origin + "/testlua/alice/", report, error)) << error;
    engine::PreferenceStore::Shared().SetInt("use_remote_code", 0);
    Run(host, "LuaRemoteHelper.Instance:DownloadLuaCode(LuaRemoteHelper.cdnUrl .. 'alice')");
    EXPECT_TRUE(Eval<bool>(host, "LuaRemoteHelper.Instance.IsDownloading"));
    ASSERT_TRUE(FramesUntil([&] { return !LuaRemoteHelper::Instance()->IsDownloading(); }, 30));
    Run(host, "LuaRemoteHelper.UseRemoteCode = true");
    engine::DestroyImmediate(&host->sceneObject());
    host = StartHost(luaload::MAIN);
    EXPECT_EQ(Eval<int>(host, "require('a.b').v"), 2);
    EXPECT_EQ(Eval<std::string>(host, "LuaRemoteHelper.LUA_ZIP_NAME"), "Lua.zip");
    EXPECT_NE(server->Summary().find("code upload=2"), std::string::npos) << server->Summary();
}

// The editor's way: the project's raw sources below the data folder, uploaded from the client.
TEST_F(LuaDeveloperLoopTest, UploadLuaFileStoresTheRawSources) {
    engine::Paths::SetDataPath(dir.path() / "Assets");
    testsupport::WriteFile(dir.path() / "Assets/Scripts/LuaRaw/ui/menu.lua", "return 'menu'");
    std::optional<std::pair<bool, std::optional<std::string>>> result;
    LuaRemoteHelper::UploadLuaFile([&](bool ok, const std::optional<std::string>& error) { result.emplace(ok, error); }, "bob");
    ASSERT_TRUE(FramesUntil([&] { return result.has_value(); }, 30));
    EXPECT_TRUE(result->first);
    EXPECT_EQ(result->second, "");
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "创建 Lua.zip 成功"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "上传Lua.zip成功"));
    EXPECT_FALSE(fs::exists(dir.path() / "Assets/Scripts/Lua.zip")) << "the local archive goes after the upload";
    EXPECT_TRUE(fs::exists(dir.path() / "server-out/testlua/bob/Lua.zip"));

    LuaRemoteHelper::cdnUrl = origin + "/nowhere/";
    result.reset();
    LuaRemoteHelper::UploadLuaFile([&](bool ok, const std::optional<std::string>& error) { result.emplace(ok, error); }, "bob");
    ASSERT_TRUE(FramesUntil([&] { return result.has_value(); }, 30));
    EXPECT_FALSE(result->first);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "上传失败，error:"));
}

TEST_F(LuaDeveloperLoopTest, PushFailuresAreReported) {
    pack::PushReport report;
    std::string error;
    EXPECT_FALSE(pack::PushLuaCode((dir.path() / "missing").string(), origin + "/testlua/alice", report, error));
    EXPECT_NE(error.find("no Lua folder"), std::string::npos);
    testsupport::WriteFile(dir.path() / "src" / "x.lua", "return 1");
    EXPECT_FALSE(pack::PushLuaCode((dir.path() / "src").string(), origin + "/testlua/../x", report, error));
    EXPECT_NE(error.find("failed"), std::string::npos) << error;
}

TEST_F(LuaDeveloperLoopTest, ConfigServiceAnswersWhatTheHelperDecodes) {
    LuaTestHelper::SetConfigDomainForTests("localhost:" + std::to_string(server->httpPort()));
    std::optional<std::string> json;
    LuaTestHelper::GetAllServerConfigJson("tamo-test-02", "s1", "cn", [&](const std::string& text) { json = text; });
    ASSERT_TRUE(FramesUntil([&] { return json.has_value(); }, 30));
    EXPECT_EQ(*json, R"({"environment":"tamo-test-02","schema":"s1","servers":[]})");

    testsupport::WriteFile(dir.path() / "cdn" / "server_config.json", R"({"servers":["测试"]})");
    json.reset();
    LuaManager* host = StartHost(luaload::MAIN);
    Run(host, "LuaTestHelper.GetAllServerConfigJson('tamo-test-02', '', 'cn', function(t) got = t end)");
    ASSERT_TRUE(FramesUntil([&] { return !Run(host, "return got").front().IsNil(); }, 30));
    EXPECT_EQ(Eval<std::string>(host, "got"), R"({"servers":["测试"]})");
}

}  // namespace
