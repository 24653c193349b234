// harbel-pack inspect, diff and update builds (--base) on the demo's two versions and on the
// starter of --init, with figures checked by hand against the built files.
#include "inspect.h"
#include "content_build.h"
#include "boot_check.h"
#include "starter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>

#include "platform/content/content_fixture.h"

namespace fs = std::filesystem;

namespace {

class InspectTest : public contenttest::ContentTest {
protected:
    fs::path Source() const {
        const char* source = std::getenv("HARBEL_SOURCE_DIR");  // set by CTest
        return source ? fs::path(source) : fs::current_path();
    }

    pack::BuildReport Build(const fs::path& content, const fs::path& manifest, const std::string& out, const fs::path& base = {}) {
        pack::BuildOptions o;
        o.contentDir = content;
        o.manifest = manifest;
        o.outDir = dir_ / out;
        o.version = "1.45.1";
        o.remoteLoadPath = pack::DefaultRemoteLoadPath();
        o.base = base;
        pack::BuildReport report;
        std::string error;
        EXPECT_TRUE(pack::BuildContent(o, report, error)) << error;
        return report;
    }
    static std::int64_t FileBytes(const pack::BuildReport& r, const std::string& bundle) {
        for (const auto& b : r.bundles)
            if (b.name == bundle) return b.size;
        return -1;
    }
};

// The demo: v1 packages both bundles; v2 (new template, new and changed Lua modules) publishes both
// as remote bundles. Hand-checked: `ls -l` of v2's bundles/ gives 1146 (builtin) and 6058 (lua)
// bytes, the sum the client logs as its hot-update size.
TEST_F(InspectTest, DemoVersionsInspectAndDiffToTheirBundleBytes) {
    const auto v1 = Build(Source() / "demo/v1", Source() / "demo/v1/manifest.json", "v1");
    const auto v2 = Build(Source() / "demo", Source() / "demo/v2/manifest.json", "v2");
    std::string listing, error;
    ASSERT_TRUE(pack::InspectContent(dir_ / "v1", listing, error)) << error;
    for (const char* line : {"bundle builtin: packaged, 971 bytes, 10 assets", "  Assets/DataConfig/AudioFileConfig.asset  text  [Default]  21 bytes",
                             "    code pack: 1 module\n      Main  2643 bytes", "      DemoConfig  94 bytes",
                             "  Assets/Scripts/Lua/LuaUpdate.bytes  text  [Lua]  0 bytes\n    code pack: 0 modules",
                             "  Lua: 3 assets in lua, 2889 bytes (0 remote)"})
        EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
    ASSERT_TRUE(pack::InspectContent(dir_ / "v2", listing, error)) << error;
    for (const char* line : {"bundle lua: remote, 6058 bytes, 3 assets, https://", "    code pack: 2 modules\n      DemoTicker  499 bytes\n      Main  5297 bytes",
                             "  Assets/Prefabs/Ticker.template.json  template  [Default]  134 bytes"})
        EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;

    pack::ContentDiff diff;
    ASSERT_TRUE(pack::DiffContent(dir_ / "v1", dir_ / "v2", diff, error)) << error;
    EXPECT_EQ(diff.downloadBytes, 1146 + 6058);
    EXPECT_EQ(diff.downloadBytes, FileBytes(v2, "builtin") + FileBytes(v2, "lua"));
    EXPECT_EQ(diff.addedAssets, std::vector<std::string>{"Assets/Prefabs/Ticker.template.json"});
    EXPECT_EQ(diff.changedLuaModules,
              (std::vector<std::string>{"Assets/Scripts/Lua/Lua.bytes:DemoTicker (new)", "Assets/Scripts/Lua/Lua.bytes:Main"}));
    EXPECT_TRUE(diff.problems.empty());
    // The broken publish: v2 with its changed code bundle marked packaged, which no v1 app holds.
    std::string manifest = testsupport::ReadFile(Source() / "demo/v2/manifest.json");
    const auto lua = manifest.find("\"remote\": true", manifest.find("\"name\": \"lua\""));
    ASSERT_NE(lua, std::string::npos);
    manifest.replace(lua, 14, "\"remote\": false");
    testsupport::WriteFile(dir_ / "broken.json", manifest);
    Build(Source() / "demo", dir_ / "broken.json", "broken");
    ASSERT_TRUE(pack::DiffContent(dir_ / "v1", dir_ / "broken", diff, error)) << error;
    EXPECT_EQ(diff.downloadBytes, 1146);
    ASSERT_EQ(diff.problems.size(), 1u);
    EXPECT_NE(diff.problems[0].find("bundle lua is marked packaged"), std::string::npos) << diff.problems[0];
    // A version against itself downloads nothing.
    ASSERT_TRUE(pack::DiffContent(dir_ / "v2", dir_ / "v2", diff, error)) << error;
    EXPECT_EQ(diff.downloadBytes, 0);
    EXPECT_EQ(diff.bundles[0].why, "unchanged (cached)");
    (void)v1;
}

// The own-game path: the starter boots as built; an update build over it keeps the unchanged data
// bundle packaged and publishes only the changed code.
TEST_F(InspectTest, AnUpdateBuildKeepsIdenticalBundlesPackagedAndPublishesChangedOnes) {
    pack::StarterReport starter;
    std::string error;
    ASSERT_TRUE(pack::WriteStarter(dir_ / "game", starter, error)) << error;
    const auto v1 = Build(dir_ / "game", dir_ / "game/manifest.json", "v1");
    EXPECT_TRUE(pack::CheckBootNeeds(v1).missing.empty());
    EXPECT_TRUE(pack::CheckBootNeeds(v1).notes.empty()) << pack::CheckBootNeeds(v1).notes.front();
    std::string main = testsupport::ReadFile(dir_ / "game/Lua/Main.lua");
    main.replace(main.find("\"1.0.0\""), 7, "\"1.0.1\"");
    testsupport::WriteFile(dir_ / "game/Lua/Main.lua", main);
    const auto v2 = Build(dir_ / "game", dir_ / "game/manifest.json", "v2", dir_ / "v1");
    ASSERT_EQ(v2.bundles.size(), 2u);
    EXPECT_FALSE(v2.bundles[0].remote);  // data: byte-identical to the base
    EXPECT_TRUE(v2.bundles[1].remote);   // lua: changed
    EXPECT_TRUE(v2.bundles[1].changedFromBase);
    pack::ContentDiff diff;
    ASSERT_TRUE(pack::DiffContent(dir_ / "v1", dir_ / "v2", diff, error)) << error;
    EXPECT_EQ(diff.bundles[0].why, "unchanged (packaged)");
    EXPECT_EQ(diff.downloadBytes, v2.bundles[1].size);
    EXPECT_EQ(diff.changedLuaModules, std::vector<std::string>{"Assets/Scripts/Lua/Lua.bytes:Main"});

    // Refused: a packaged bundle the base lacks; a changed one without a remote load path; --init
    // over a folder with something in it; a base folder that is no built content.
    testsupport::WriteFile(dir_ / "m-new.json", R"({"bundles": [{"name": "extra", "remote": false}]})");
    pack::BuildOptions o{.contentDir = dir_ / "game", .manifest = dir_ / "m-new.json", .outDir = dir_ / "x", .version = "1.45.1",
                         .remoteLoadPath = pack::DefaultRemoteLoadPath(), .base = dir_ / "v1"};
    pack::BuildReport r;
    EXPECT_FALSE(pack::BuildContent(o, r, error));
    EXPECT_NE(error.find("bundle extra: marked packaged, but the base"), std::string::npos) << error;
    o.manifest = dir_ / "game/manifest.json";
    o.remoteLoadPath.clear();
    EXPECT_FALSE(pack::BuildContent(o, r, error));
    EXPECT_NE(error.find("bundle lua: changed from the base"), std::string::npos) << error;
    o.base = dir_ / "game";
    EXPECT_FALSE(pack::BuildContent(o, r, error));
    EXPECT_NE(error.find("holds no catalog_<version>.json"), std::string::npos) << error;
    const std::string before = testsupport::ReadFile(dir_ / "game/Lua/Main.lua");
    EXPECT_FALSE(pack::WriteStarter(dir_ / "game", starter, error));
    EXPECT_EQ(testsupport::ReadFile(dir_ / "game/Lua/Main.lua"), before);
    // A damaged bundle is an error naming it, never a crash: one byte changed, then cut short.
    std::string listing;
    for (const bool cut : {false, true}) {
        for (const auto& b : v1.bundles) {
            std::string bytes = testsupport::ReadFile(dir_ / "v1" / b.file);
            if (cut) bytes.resize(5);
            else bytes[bytes.size() / 2] ^= 0x20;
            testsupport::WriteFile(dir_ / "v1" / b.file, bytes);
        }
        EXPECT_FALSE(pack::InspectContent(dir_ / "v1", listing, error));
        EXPECT_NE(error.find("bundle data"), std::string::npos) << error;
        EXPECT_NE(error.find("does not match the catalog's size and MD5"), std::string::npos) << error;
    }
}

// The commands as the tool runs them: output on stdout, usage faults with status 2.
TEST_F(InspectTest, TheToolsCommandsAndTheirUsageFaults) {
    pack::StarterReport starter;
    std::string error;
    ASSERT_TRUE(pack::WriteStarter(dir_ / "game", starter, error)) << error;
    Build(dir_ / "game", dir_ / "game/manifest.json", "v1");
    const std::string exe = HARBEL_PACK_EXE;
    auto run = [&](const std::string& args) {
        const int rc = std::system((exe + " " + args + " > '" + (dir_ / "out.txt").string() + "' 2>&1").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    const std::string v1 = "'" + (dir_ / "v1").string() + "'";
    EXPECT_EQ(run("inspect " + v1), 0);
    EXPECT_NE(testsupport::ReadFile(dir_ / "out.txt").find("    code pack: 1 module\n      Main  "), std::string::npos)
        << testsupport::ReadFile(dir_ / "out.txt");
    EXPECT_EQ(run("diff " + v1 + " " + v1), 0);
    EXPECT_NE(testsupport::ReadFile(dir_ / "out.txt").find("download: 0 bytes"), std::string::npos);
    const struct {
        const char* args;
        int status;
        const char* says;
    } rows[] = {
        {"inspect", 2, "inspect takes one folder"},
        {"diff /tmp", 2, "diff takes two folders"},
        {"frobnicate", 2, "unknown command frobnicate"},
        {"inspect /nonexistent-folder", 1, "harbel-pack: inspect: "},
        {"--init", 2, "bad or missing value for --init"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(run(row.args), row.status) << row.args;
        EXPECT_NE(testsupport::ReadFile(dir_ / "out.txt").find(row.says), std::string::npos) << row.args << ": " << testsupport::ReadFile(dir_ / "out.txt");
    }
}

}  // namespace
