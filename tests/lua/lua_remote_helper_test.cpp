// Developer code through the test code storage (a loopback server): a good archive becomes the
// developer folder that the next host serves; every failed, cut or refused download leaves the
// previous folder as it was; the configuration fetch decodes Base64 + gzip and refuses a bomb.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>

#include "assets/zip_helper.h"
#include "lua/config_body_decoder.h"
#include "lua/lua_remote_helper.h"
#include "lua/lua_test_helper.h"
#include "lua_loading_fixture.h"
#include "platform/engine/preference_store.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/inflate.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpReply;

// An archive with the given entries, written with libzip directly so names such as "../x" can be
// made; entries are deflated.
std::string MakeZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    // ZIP_TRUNCATE starts from an empty archive even when the file exists, so no entries of an
    // earlier one remain.
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        // The last argument 0 leaves the buffer with the caller. libzip does not copy it and reads
        // it when the archive is closed, so `entries` must stay alive and unchanged until
        // zip_close.
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        const zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << name;
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    }
    // Closing is what writes the archive, so the file can be read back only after it.
    EXPECT_EQ(zip_close(z), 0);
    return testsupport::ReadFile(file);
}

std::string Base64(const std::string& data) {
    // Base64 turns every started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // terminating zero. For 10 bytes that is 4 * 4 + 1 = 17. The resize below cuts the zero off
    // again, as the returned 16 does not include it.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(data.data()),
                                  static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The scripts' test window records what it is told.
const std::string WINDOW_MAIN = std::string(luaload::MAIN) + R"lua(
window = {}
function HostCallLuaMethod(script, fn, argv)
  window[#window + 1] = script .. '.' .. fn .. ':' .. tostring(argv and argv[1])
end
)lua";

// Adds a loopback server and the code folder to the script loading fixture. Tests run as a test
// build unless they say otherwise, because a release build makes no requests.
class LuaRemoteHelperTest : public luaload::LuaLoadingTest {
protected:
    void SetUp() override {
        LuaLoadingTest::SetUp();
        // The helper and the configuration domain are process-wide, so they are reset before and
        // after each test.
        LuaRemoteHelper::ResetForTests();
        LuaTestHelper::SetConfigDomainForTests(std::nullopt);
        LuaManager::SetTestModeForTests(true);
    }
    void TearDown() override {
        LuaRemoteHelper::ResetForTests();
        LuaTestHelper::SetConfigDomainForTests(std::nullopt);
        LuaLoadingTest::TearDown();
    }
    // Where a downloaded archive ends up and where the next host looks for developer code.
    fs::path CodeFolder() const { return Persistent() / "Lua"; }
    // Downloads from the server's "/dev/alice/" and runs frames until the download ended.
    void Download() {
        LuaRemoteHelper* helper = LuaRemoteHelper::Instance();
        ASSERT_NE(helper, nullptr);
        // The helper gets the folder's address and adds "/Lua.zip" itself. In a release build no
        // download begins, so the wait below ends at once.
        helper->DownloadLuaCode(server.Url("/dev/alice"));
        ASSERT_TRUE(FramesUntil([&] { return !helper->IsDownloading(); }, 30));
    }
    // Serving the same path again replaces the reply, which lets a test loop over several answers.
    void ServeArchive(HttpReply reply) { server.Serve("/dev/alice/Lua.zip", std::move(reply)); }
    std::string GoodArchive() { return MakeZip(dir.path() / "good.zip", {{"a/b.lua", "return {v = 42}"}}); }

    testsupport::HttpServer server;
};

TEST_F(LuaRemoteHelperTest, InstanceIsOneKeptSceneObject) {
    LuaRemoteHelper* helper = LuaRemoteHelper::Instance();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->sceneObject().name(), "LuaRemoteHelper");
    EXPECT_EQ(LuaRemoteHelper::Instance(), helper);
}

// The archive's a/b.lua serves require "a.b" once the scripts restart with the developer switch.
TEST_F(LuaRemoteHelperTest, DownloadedArchiveServesItsModulesAfterTheRestart) {
    ServeArchive(HttpReply::Text(200, GoodArchive(), "application/zip"));
    LuaManager* host = StartHost(WINDOW_MAIN);
    Download();
    EXPECT_EQ(server.LastRequest().path, "/dev/alice/Lua.zip");
    EXPECT_EQ(testsupport::ReadFile(CodeFolder() / "a" / "b.lua"), "return {v = 42}");
    // The window hears about each stage in order, and success is announced once, after unpacking.
    // That last call passes no arguments, so the recording shows nil.
    EXPECT_EQ(Run(host, "return table.concat(window, '|')").front().As<std::string>(),
              "TestLuaRemoteWindow.SetInputText:正在下载Lua.zip代码，请勿关闭游戏|"
              "TestLuaRemoteWindow.SetInputText:下载Lua.zip完成,正在解压，请勿关闭游戏|"
              "TestLuaRemoteWindow.SetInputText:解压代码成功，点击启用远端代码，重启生效|"
              "TestLuaRemoteWindow.OnDownloadSuccessful:nil");

    // The switch and the old host's end both have to come before the new start, since the running
    // scripts keep the code they have.
    engine::PreferenceStore::Shared().SetInt("use_remote_code", 1);
    engine::DestroyImmediate(&host->sceneObject());
    LuaManager* restarted = StartHost(luaload::MAIN);
    EXPECT_EQ(Eval<int>(restarted, "require('a.b').v"), 42);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "Load远端代码(zip) ->a.b"));
}

// Whatever goes wrong, the folder the developer had stays as it was.
TEST_F(LuaRemoteHelperTest, FailedOrRefusedDownloadsLeaveThePreviousFolder) {
    // One MiB, so that a bomb of 4 MiB is enough to pass the limit and the test stays quick.
    LuaRemoteHelper::Limits().maxUnpackedBytes = 1 << 20;
    const std::string good = GoodArchive();
    HttpReply cut = HttpReply::Text(200, good);
    // The server breaks off after half of the body, so this fails as a transfer and never reaches
    // the unpacking.
    cut.cutAfterBodyBytes = static_cast<std::int64_t>(good.size() / 2);
    struct Case {
        const char* name;
        HttpReply reply;
        const char* notified;
    };
    // The first two fail in the transfer. The others arrive complete and are refused by their
    // content. Cutting 30 bytes off the archive removes its end record, which takes at least 22
    // bytes and without which a zip has no directory.
    const std::vector<Case> cases = {
        {"404", HttpReply::Status(404), "下载遇到错误, url:"},
        {"cut body", cut, "下载遇到错误, url:"},
        {"truncated archive", HttpReply::Text(200, good.substr(0, good.size() - 30)), "Lua.zip refused"},
        {"not a zip", HttpReply::Text(200, "<html>oops</html>"), "Lua.zip refused"},
        {"bomb", HttpReply::Text(200, MakeZip(dir.path() / "bomb.zip", {{"a/b.lua", std::string(4 << 20, ' ')}})),
         "inflates past 1048576 bytes"},
    };
    testsupport::WriteFile(CodeFolder() / "old.lua", "return 'old'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServeArchive(c.reply);
        Download();
        EXPECT_TRUE(LoggedContains(engine::LogType::Log, c.notified));
        EXPECT_EQ(testsupport::ReadFile(CodeFolder() / "old.lua"), "return 'old'");
        EXPECT_FALSE(fs::exists(CodeFolder() / "a"));
        // No half-finished staging folder may stay behind either, or it would be in the way of the
        // next download.
        EXPECT_FALSE(fs::exists(Persistent() / "Lua.incoming"));
    }
}

TEST_F(LuaRemoteHelperTest, EntriesOutsideTheCodeFolderAreRefused) {
    // Seen from the code folder, "a/../../evil2.lua" goes into a, back out and then one level up,
    // so it would land beside the folder just like "../evil.lua". Such entries are skipped one by
    // one, and the good entry is still unpacked.
    ServeArchive(HttpReply::Text(200, MakeZip(dir.path() / "evil.zip", {{"../evil.lua", "return 1"},
                                                                          {"a/../../evil2.lua", "return 2"},
                                                                          {"a/b.lua", "return {v = 7}"}})));
    Download();
    EXPECT_FALSE(fs::exists(Persistent() / "evil.lua"));
    EXPECT_FALSE(fs::exists(Persistent() / "evil2.lua"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "outside the target folder: ../evil.lua"));
    EXPECT_EQ(testsupport::ReadFile(CodeFolder() / "a" / "b.lua"), "return {v = 7}");
}

// An error inside the task (here: the script window raising) ends in a log line, not a fault.
TEST_F(LuaRemoteHelperTest, AFailingTestWindowDoesNotStopTheDownload) {
    ServeArchive(HttpReply::Text(200, GoodArchive()));
    StartHost(std::string(luaload::MAIN) + "function HostCallLuaMethod() error('window broken') end");
    Download();
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "window broken"));
    EXPECT_TRUE(fs::exists(CodeFolder() / "a" / "b.lua"));
}

TEST_F(LuaRemoteHelperTest, ReleaseBuildMakesNoRequest) {
    LuaManager::SetTestModeForTests(false);
    ServeArchive(HttpReply::Text(200, GoodArchive()));
    Download();
    bool called = false;
    LuaTestHelper::SetConfigDomainForTests("localhost:" + std::to_string(server.Port()));
    LuaTestHelper::GetAllServerConfigJson("dev", "", "cn", [&](const std::string&) { called = true; });
    std::optional<bool> uploaded;
    LuaRemoteHelper::UploadFile(server.Url("/up"), "x", [&](bool ok, const std::optional<std::string>&) { uploaded = ok; });
    Frames(10);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_FALSE(called);
    // The optional tells "answered with false" from "never answered": the upload has to report its
    // refusal, while the configuration callback above is not called at all.
    EXPECT_EQ(uploaded, false);
    EXPECT_FALSE(fs::exists(CodeFolder()));
}

TEST_F(LuaRemoteHelperTest, UploadFilePutsTheBytes) {
    server.Route("PUT", "/store/ok", [](const testsupport::RecordedRequest&) { return HttpReply::Text(200, ""); });
    server.Route("PUT", "/store/bad", [](const testsupport::RecordedRequest&) { return HttpReply::Status(500); });
    std::vector<std::pair<bool, std::optional<std::string>>> results;
    const auto record = [&](bool ok, const std::optional<std::string>& error) { results.emplace_back(ok, error); };
    // The length is given because the data contains a zero byte; built from the bare literal, the
    // string would end after "zip". The 9 is 3 + 1 + 5.
    LuaRemoteHelper::UploadFile(server.Url("/store/ok"), std::string("zip\0bytes", 9), record);
    LuaRemoteHelper::UploadFile(server.Url("/store/bad"), "x", record);
    ASSERT_TRUE(FramesUntil([&] { return results.size() == 2; }, 30));
    for (const testsupport::RecordedRequest& r : server.Requests())
        if (r.path == "/store/ok") {
            EXPECT_EQ(r.body, std::string("zip\0bytes", 9));
        }
    // A pair sorts by its first member and false comes before true, so the failed upload is at
    // index 0 whatever the order of arrival.
    std::sort(results.begin(), results.end());  // the two requests may end in either order
    EXPECT_FALSE(results[0].first);
    EXPECT_NE(results[0].second.value_or("").find("500"), std::string::npos);
    EXPECT_TRUE(results[1].first);
    EXPECT_FALSE(results[1].second.has_value());
}

// ---- the configuration service

TEST_F(LuaRemoteHelperTest, ConfigFetchDecodesBase64Gzip) {
    const std::string json = R"({"servers":[{"name":"测试服","port":9000}]})";
    server.Route("GET", "/server/get_all_config", [json](const testsupport::RecordedRequest&) {
        return HttpReply::Text(200, Base64(testsupport::Gzip(json)));
    });
    LuaTestHelper::SetConfigDomainForTests("localhost:" + std::to_string(server.Port()));
    // Stays empty until the callback has run, so an empty answer can be told from none.
    std::optional<std::string> got;
    LuaTestHelper::GetAllServerConfigJson("tamo-test-02", "a b&c", "cn", [&](const std::string& text) { got = text; });
    ASSERT_TRUE(FramesUntil([&] { return got.has_value(); }, 30));
    EXPECT_EQ(*got, json);
    const testsupport::RecordedRequest request = server.LastRequest();
    // The schema is percent-encoded: the space becomes %20 and the ampersand %26, which would
    // otherwise begin a new query parameter.
    EXPECT_EQ(request.target, "/server/get_all_config?schema=a%20b%26c");
    // The host name is built from the server, the region and the domain, joined by dots; the port
    // is part of the domain set above.
    EXPECT_EQ(request.Header("Host"), "tamo-test-02.cn.localhost:" + std::to_string(server.Port()));
}

TEST_F(LuaRemoteHelperTest, ConfigFetchRefusesBombsAndDamage) {
    // One byte over the limit once inflated, yet less than 200 KiB on the wire, so a check of the
    // body's size alone would not stop it. The limit has to hold while inflating.
    const std::string bomb = Base64(testsupport::Gzip(std::string(LuaTestHelper::MAX_CONFIG_JSON_BYTES + 1, '{')));
    ASSERT_LT(bomb.size(), 200u * 1024);
    struct Case {
        const char* name;
        HttpReply reply;
        const char* logged;
    };
    // Each failure still calls back, with an empty text, so a waiting script is never left
    // hanging. The cut gzip keeps 10 bytes, which is just the fixed header with no compressed data
    // after it.
    const std::vector<Case> cases = {
        {"bomb", HttpReply::Text(200, bomb), "inflates past 33554432 bytes"},
        {"500", HttpReply::Status(500), "GetAllServerConfigJson failed: HTTP/1.1 500"},
        {"not base64", HttpReply::Text(200, "{not base64}"), "answer refused"},
        {"cut gzip", HttpReply::Text(200, Base64(testsupport::Gzip("{\"a\":1}").substr(0, 10))), "truncated"},
    };
    LuaTestHelper::SetConfigDomainForTests("localhost:" + std::to_string(server.Port()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve("/server/get_all_config", c.reply);
        std::optional<std::string> got;
        LuaTestHelper::GetAllServerConfigJson("dev", "", "cn", [&](const std::string& text) { got = text; });
        ASSERT_TRUE(FramesUntil([&] { return got.has_value(); }, 30));
        EXPECT_EQ(*got, "");
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, c.logged));
    }
    // A server or region that is no host name label never becomes a request.
    std::optional<std::string> got;
    const std::size_t before = server.RequestCount();
    LuaTestHelper::GetAllServerConfigJson("evil.com/x", "", "cn", [&](const std::string& text) { got = text; });
    // Checked before another frame runs: a refused name is answered inside the call itself.
    EXPECT_EQ(got, "");
    Frames(5);
    EXPECT_EQ(server.RequestCount(), before);
}

TEST(ConfigBodyDecoder, Table) {
    const std::string gz = testsupport::Gzip("{\"k\":\"\xE6\xB5\x8B\"}");
    struct Row {
        std::string body;
        bool ok;
        std::string text;
    };
    // Bytes that follow the gzip stream spoil the whole answer, whereas a bad UTF-8 byte is merely
    // replaced: \xFF becomes EF BF BD, the replacement character U+FFFD. An empty body is an error
    // and not an empty configuration.
    const std::vector<Row> rows = {
        {Base64(gz), true, "{\"k\":\"\xE6\xB5\x8B\"}"},
        {Base64(gz).insert(8, "\r\n"), true, "{\"k\":\"\xE6\xB5\x8B\"}"},  // line breaks are allowed
        {Base64(gz + "junk"), false, ""},                                    // bytes after the stream
        {Base64(testsupport::Gzip("ab\xFF")), true, "ab\xEF\xBF\xBD"},                    // invalid UTF-8 replaced
        {"", false, ""},
    };
    for (const Row& r : rows) {
        const ConfigBodyDecodeResult result = DecodeConfigBody(r.body, 1024);
        EXPECT_EQ(result.ok, r.ok) << r.body << " " << result.error;
        EXPECT_EQ(result.text, r.text);
    }
    // The limit counts inflated bytes: 2000 equal characters compress to far less than 1024, but
    // are refused all the same.
    EXPECT_FALSE(DecodeConfigBody(Base64(testsupport::Gzip(std::string(2000, 'x'))), 1024).ok);
}

}  // namespace
