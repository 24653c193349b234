// harbel-pack --push from the command line: the Lua sources arrive at the storage as one zip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "assets/zip_helper.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the real executable against a local HTTP server that records its requests, then unpacks the
// received body to see what was sent.
TEST(CodePushTool, PutsTheLuaSourcesAsOneArchive) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.path() / "Lua" / "Main.lua", "return 1");
    testsupport::WriteFile(dir.path() / "Lua" / "ui" / "menu.lua", "return 2");
    testsupport::WriteFile(dir.path() / "Lua" / "readme.txt", "not code");
    testsupport::HttpServer server;
    // The tool is given the folder's URL and adds "/Lua.zip" itself, so the route has one more
    // part than the argument of push.
    server.Route("PUT", "/testlua/alice/Lua.zip", [](const testsupport::RecordedRequest&) { return testsupport::HttpReply::Text(200, "stored"); });
    server.Route("PUT", "/full/*", [](const testsupport::RecordedRequest&) { return testsupport::HttpReply::Status(507); });

    // Returns the tool's exit status, with 0 for success. Each call overwrites log.txt with both
    // output streams, so the log belongs to the latest push.
    const auto push = [&](const std::string& url) {
        const std::string cmd = std::string(HARBEL_PACK_EXE) + " --push '" + url + "' --lua '" + (dir.path() / "Lua").string() +
                                "' > '" + (dir.path() / "log.txt").string() + "' 2>&1";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(push(server.Url("/testlua/alice")), 0) << testsupport::ReadFile(dir.path() / "log.txt");
    // Both sources have to arrive in a single request, not one per file.
    ASSERT_EQ(server.RequestCount(), 1u);
    testsupport::WriteFile(dir.path() / "got.zip", server.LastRequest().body);
    ASSERT_TRUE(ZipHelper::UnZip((dir.path() / "got.zip").string(), (dir.path() / "unpacked").string()));
    // Entries are named relative to the Lua folder and keep their subfolders.
    EXPECT_EQ(testsupport::ReadFile(dir.path() / "unpacked" / "ui" / "menu.lua"), "return 2");
    EXPECT_EQ(testsupport::ReadFile(dir.path() / "unpacked" / "Main.lua"), "return 1");
    EXPECT_FALSE(fs::exists(dir.path() / "unpacked" / "readme.txt"));

    // The storage refuses this upload with 507. That has to show in the exit status, for scripts,
    // and in the log, for people.
    EXPECT_NE(push(server.Url("/full/bob")), 0);
    EXPECT_NE(testsupport::ReadFile(dir.path() / "log.txt").find("507"), std::string::npos);
    // Code that does not compile is not published.
    testsupport::WriteFile(dir.path() / "Lua" / "broken.lua", "return {");
    // The server also counts the earlier requests, so the number is compared before and after: the
    // compile check has to stop the push before anything is sent.
    const std::size_t before = server.RequestCount();
    EXPECT_NE(push(server.Url("/testlua/alice")), 0);
    EXPECT_NE(testsupport::ReadFile(dir.path() / "log.txt").find("broken"), std::string::npos) << testsupport::ReadFile(dir.path() / "log.txt");
    EXPECT_EQ(server.RequestCount(), before);
    EXPECT_NE(std::system((std::string(HARBEL_PACK_EXE) + " --push http://127.0.0.1:1/x > /dev/null 2>&1").c_str()), 0)
        << "--push needs --lua";
}

}  // namespace
