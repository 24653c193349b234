// Lua code loading on real content and a real loopback developer server: the three packs, the
// roads of the module loader in order, the compile check and dynamic configuration chunks.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "assets/crypt.h"
#include "lua/lua_loader.h"
#include "lua/lua_manager.h"
#include "lua_loading_fixture.h"
#include "platform/content/addressables.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene_object.h"
#include "storage/path_helper.h"
#include "support/closed_port.h"
#include "support/http_server.h"
#include "telemetry/cs_bi_manager.h"

namespace luaload {
namespace {

namespace fs = std::filesystem;

std::string Code(const LuaManager::CodeMap& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? std::string("<none>") : std::string(it->second.begin(), it->second.end());
}

// --- PrepareLuaFiles ------------------------------------------------------------------------------

class PrepareLuaFilesTest : public LuaLoadingTest {};

// Overlapping names tell the layers apart: game.shared is in main and config, game.patched in
// config and patch, game.hero in main and patch. Each source returns text naming its layer, so a
// wrong merge order shows up in the value and not just in the count.
TEST_F(PrepareLuaFilesTest, ConfigurationOverridesMainAndThePatchOverridesBoth) {
    LuaContent c;
    c.main = {{"Main", "return 'main'"}, {"game.hero", "return 'hero from main'"}, {"game.shared", "return 'shared from main'"},
              {"ui.deep.view", "return 'view'"}};
    c.config = {{"config.items", "return {1, 2}"}, {"game.shared", "return 'shared from config'"},
                {"game.patched", "return 'patched from config'"}};
    c.patch = {{"game.patched", "return 'patched from patch'"}, {"game.hero", "return 'hero from patch'"}, {"game.new", "return 'new'"}};
    ASSERT_TRUE(InitContent(c));
    const LuaManager::CodeMap map = RunTask(LuaLoader::PrepareLuaFiles());
    // Main brings 4 names, config adds config.items and game.patched, and the patch adds game.new:
    // 4 + 2 + 1 = 7. An overridden name replaces its entry and is not counted twice.
    EXPECT_EQ(map.size(), 7u);
    EXPECT_EQ(Code(map, "Main"), "return 'main'");
    EXPECT_EQ(Code(map, "ui.deep.view"), "return 'view'");
    EXPECT_EQ(Code(map, "config.items"), "return {1, 2}");
    EXPECT_EQ(Code(map, "game.shared"), "return 'shared from config'");
    EXPECT_EQ(Code(map, "game.patched"), "return 'patched from patch'");
    EXPECT_EQ(Code(map, "game.hero"), "return 'hero from patch'");
    EXPECT_EQ(Code(map, "game.new"), "return 'new'");
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, " load Lua Files 7"));
    // The loader released what it loaded.
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

// LuaContent.patch stays empty, which gives a 0-byte patch asset. That is a valid state and
// differs from an asset that does not exist, which the next test expects to fault.
TEST_F(PrepareLuaFilesTest, AnEmptyPatchChangesNothing) {
    LuaContent c;
    c.main = {{"Main", "return 1"}, {"a", "return 'a'"}};
    c.config = {{"a", "return 'config a'"}};
    ASSERT_TRUE(InitContent(c));
    const LuaManager::CodeMap map = RunTask(LuaLoader::PrepareLuaFiles());
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(Code(map, "a"), "return 'config a'");
    // Main and the overridden "a" make 2 modules, and the summary has to be the last line of the
    // Log type.
    EXPECT_EQ(Logged(engine::LogType::Log).back(), " load Lua Files 2");
}

TEST_F(PrepareLuaFilesTest, AMissingPackOrADamagedPackFaultsTheTask) {
    {
        LuaContent c;
        c.main = {{"Main", "return 1"}};
        // Leaves LuaUpdate.bytes out of the content altogether, so loading it fails where an empty
        // one would pass.
        c.withPatch = false;
        ASSERT_TRUE(InitContent(c));
        try {
            // RunTask rethrows the fault of the task, so the line after it is reached only if the
            // load wrongly succeeds.
            RunTask(LuaLoader::PrepareLuaFiles());
            ADD_FAILURE() << "a missing patch pack must fault";
        } catch (const std::runtime_error& e) {
            // The text has to be checked as well as the type, because RunTask throws
            // std::runtime_error too when a task does not finish in time.
            EXPECT_NE(std::string(e.what()).find("Assets/Scripts/Lua/LuaUpdate.bytes"), std::string::npos) << e.what();
        }
    }
    {
        LuaContent c;
        c.main = {{"Main", "return 1"}};
        c.rawConfig = "\x01\x00";  // 2 bytes: a damaged pack once deciphered
        ASSERT_TRUE(InitContent(c));
        try {
            RunTask(LuaLoader::PrepareLuaFiles());
            ADD_FAILURE() << "a damaged pack must fault";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("LuaConfig.bytes is damaged"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[File]FilePack unpack failed"));
        // The summary line is logged for a completed load only, so a faulted one must not leave it
        // behind.
        EXPECT_FALSE(LoggedContains(engine::LogType::Log, " load Lua Files"));
    }
    // The failing loads must give back their asset handles too, including those of packs that had
    // loaded before the fault.
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

// --- the module loader's roads ----------------------------------------------------------------------

// Each source of the module "game.hero" returns its own name, so the result tells the road.
struct Road {
    // Shown by SCOPED_TRACE, so a failing check names its row.
    const char* name;
    bool testBuild = true;
    // Written to the use_remote_code preference as 1 or 0. A release build ignores it.
    bool remoteSwitch = false;
    // What the developer side offers. The three Http kinds also set an address preference, which
    // sends the loader to the test server; the other kinds leave it empty, which selects the
    // folder under the persistent path. FolderMissing writes no file.
    enum class Dev { None, Folder, FolderMissing, Http200, Http404, HttpEmpty } dev = Dev::None;
    // Whether the enciphered file exists in the CDN folder. It is independent of cdnListed,
    // because the loader takes the CDN road only when the file is both listed and present.
    bool cdnFile = false;
    bool cdnListed = false;
    const char* result;     // what require returns
    const char* info;       // the info line the road logs ("" none); "{url}" and "{cdn}" are filled in
    const char* error;      // the error line ("" none)
};

class LoaderRoadsTest : public LuaLoadingTest {
protected:
    // Packs the content once and keeps the resulting map, so each test can start several hosts
    // without loading the assets again. The server gets a good answer for game.hero here; rows
    // that need another answer replace it.
    void SetUp() override {
        LuaLoadingTest::SetUp();
        LuaContent c;
        c.main = {{"Main", MAIN}, {"game.hero", "return 'pack'"}};
        ASSERT_TRUE(InitContent(c));
        packed = RunTask(LuaLoader::PrepareLuaFiles());
        server.Serve("/game/hero.lua", testsupport::HttpReply::Text(200, "return 'url'"));
    }
    // A host as the boot makes it, on the packed code (the developer switch is read at creation).
    LuaManager* Host() {
        // Build mode, port, preferences and developer folders have to be set before this call.
        // Changing them afterwards does not give the existing host the developer switch it would
        // have been created with.
        LuaManager* host = MakeHost();
        host->Initialize(packed);
        return host;
    }
    // Replaces the first occurrence of each placeholder and leaves other text alone. The server
    // port and the CDN folder are known only at run time, so the table cannot hold the finished
    // lines.
    std::string Fill(std::string text) const {
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/game/hero.lua";
        const std::string cdn = PathHelper::GetCdnPath() + "game/hero.lua.bytes";
        for (auto [key, value] : {std::pair<std::string, std::string>{"{url}", url}, {"{cdn}", cdn}})
            if (auto at = text.find(key); at != std::string::npos) text.replace(at, key.size(), value);
        return text;
    }

    // Code handed to each new host. Rows of one test expect "pack" again after an earlier host
    // consumed its entry, so a host's consumption must not drain this map.
    LuaManager::CodeMap packed;
    testsupport::HttpServer server;
};

// Each row sets up its sources from nothing, makes a fresh host and requires game.hero once. The
// returned word names the road taken; the logs, the remaining packed entry and the last HTTP
// request confirm it.
TEST_F(LoaderRoadsTest, PrecedenceTable) {
    using Dev = Road::Dev;
    // The columns follow the fields of Road. In the last row the pack, the developer folder and a
    // listed CDN file could all answer, and "cdn" shows that the CDN is asked first. In the row
    // before it the switch is on and the folder holds a file, yet testBuild is false, so the pack
    // answers.
    const Road roads[] = {
        {"pack only", true, false, Dev::None, false, false, "pack", "", ""},
        {"cdn listed and present", true, false, Dev::None, true, true, "cdn", "[CDN]文件使用CDN路径{cdn}", ""},
        {"cdn present, not listed", true, false, Dev::None, true, false, "pack", "", ""},
        {"cdn listed, file missing", true, false, Dev::None, false, true, "pack", "", ""},
        {"developer folder", true, true, Dev::Folder, false, false, "dev", "Load远端代码(zip) ->game.hero", ""},
        {"developer folder without the file", true, true, Dev::FolderMissing, false, false, "pack", "",
         "error: Load远端代码(zip) ->game.hero"},
        {"developer http 200", true, true, Dev::Http200, false, false, "url", "Load远端代码(url) ->{url}", ""},
        {"developer http 404 (valid Lua body is never run)", true, true, Dev::Http404, false, false, "pack", "",
         "error: Load远端代码(url) ->{url}"},
        {"developer http 200 empty", true, true, Dev::HttpEmpty, false, false, "pack", "", "error: Load远端代码(url) ->{url}"},
        {"switch off: developer folder ignored", true, false, Dev::Folder, false, false, "pack", "", ""},
        {"release build: developer settings ignored", false, true, Dev::Folder, false, false, "pack", "", ""},
        {"cdn before the developer folder", true, true, Dev::Folder, true, true, "cdn", "[CDN]文件使用CDN路径{cdn}", ""},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Lines and files of the previous row would otherwise count for this one: a leftover
        // hero.lua, for example, would turn the "developer folder without the file" row from
        // "pack" into "dev".
        log_.clear();
        fs::remove_all(Persistent() / "Lua");
        fs::remove_all(Persistent() / "cdn");
        LuaManager::SetTestModeForTests(road.testBuild);
        LuaManager::SetDeveloperPortForTests(server.Port());
        auto& prefs = engine::PreferenceStore::Shared();
        prefs.SetInt("use_remote_code", road.remoteSwitch ? 1 : 0);
        const bool http = road.dev == Dev::Http200 || road.dev == Dev::Http404 || road.dev == Dev::HttpEmpty;
        // A non-empty address selects the HTTP road and an empty one the folder road, so it must
        // be reset for the folder rows that follow an HTTP row.
        prefs.SetString("use_remote_code_ip", http ? "127.0.0.1" : "");
        // The file starts with a UTF-8 byte order mark. The expected result "dev" therefore also
        // requires that the mark does not reach the Lua compiler as source text.
        if (road.dev == Dev::Folder) testsupport::WriteFile(Persistent() / "Lua/game/hero.lua", "\xEF\xBB\xBFreturn 'dev'");
        // The body is valid Lua returning 'url'. If the loader ignored the status code, the row
        // would yield "url" instead of "pack".
        if (road.dev == Dev::Http404) server.Serve("/game/hero.lua", testsupport::HttpReply::Text(404, "return 'url'"));
        if (road.dev == Dev::HttpEmpty) server.Serve("/game/hero.lua", testsupport::HttpReply::Text(200, ""));
        // Set again although SetUp already served it, so that the row does not depend on its place
        // after a 404 or empty row.
        if (road.dev == Dev::Http200) server.Serve("/game/hero.lua", testsupport::HttpReply::Text(200, "return 'url'"));
        if (road.cdnFile) PutCdnCode("game/hero", "return 'cdn'");

        LuaManager* host = Host();
        // The list belongs to the host, so it can be filled only once the host exists. The call
        // returns the live map, and the require below sees the new entry.
        if (road.cdnListed) host->ResetCdnConfigFileVersionMap()["game/hero.lua.bytes"] = true;
        EXPECT_EQ(Eval<std::string>(host, "require('game.hero')"), road.result);
        if (*road.info) {
            EXPECT_TRUE(LoggedContains(engine::LogType::Log, Fill(road.info))) << Fill(road.info);
        }
        // (The developer road is asked for the entry module and the debugger module too; their
        // misses are not this row's business.)
        std::vector<std::string> errors;
        for (const auto& line : Logged(engine::LogType::Error))
            if (line.find("->Main") == std::string::npos && line.find("/Main.lua") == std::string::npos &&
                line.find("LuaPanda") == std::string::npos)
                errors.push_back(line);
        if (*road.error) {
            // Stops the test on a wrong count, since the next line reads errors[0].
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], Fill(road.error));
        } else {
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
        // The packed entry is consumed only when the pack served the module.
        EXPECT_EQ(host->luaAssetsMap().contains("game.hero"), std::string(road.result) != "pack");
        if (http) {
            // Starting the host already sent requests for other modules, so the last request is
            // the one made by the require above.
            const auto request = server.LastRequest();
            EXPECT_EQ(request.path, "/game/hero.lua");
            EXPECT_EQ(request.Header("Content-Type"), "text/html;charset=UTF-8");
        }
        // Ends the host before the next row changes the settings. A new host also has its own
        // package.loaded; in a reused one the second require would return the cached value without
        // asking the loader.
        engine::DestroyImmediate(&host->sceneObject());
    }
}

// The host program's developer folder (harbel-client --lua-dir): it switches developer code on for
// every new host of a test build, wins over the address preference, and a release build ignores it.
TEST_F(LoaderRoadsTest, TheHostProgramsDeveloperFolderServesModulesWithoutThePreferences) {
    // Both folders hold game/hero.lua with different results, but only the second has
    // game/settings.lua. This separates the order of the search from the fallback to the next
    // folder.
    const fs::path folder = Persistent() / "my-lua", config = Persistent() / "my-config";
    testsupport::WriteFile(folder / "game/hero.lua", "return 'lua-dir'");
    testsupport::WriteFile(config / "game/hero.lua", "return 'second folder'");
    testsupport::WriteFile(config / "game/settings.lua", "return 'settings'");
    auto& prefs = engine::PreferenceStore::Shared();
    prefs.SetInt("use_remote_code", 0);
    prefs.SetString("use_remote_code_ip", "127.0.0.1");  // would send the loader to a machine
    // A static setting that outlasts the hosts, so the end of the test clears it again.
    LuaManager::SetDeveloperCodeFolders({folder.string(), config.string()});
    for (const bool testBuild : {true, false}) {
        SCOPED_TRACE(testBuild ? "test build" : "release build");
        LuaManager::SetTestModeForTests(testBuild);
        LuaManager* host = Host();
        EXPECT_EQ(host->USE_REMOTE_CODE(), testBuild);
        // In the test build "lua-dir" rules out the second folder, the pack and the HTTP address
        // at once. In the release build the same settings leave only the packed code.
        EXPECT_EQ(Eval<std::string>(host, "require('game.hero')"), testBuild ? "lua-dir" : "pack");  // the first folder wins
        if (testBuild) {
            EXPECT_EQ(Eval<std::string>(host, "require('game.settings')"), "settings");
        }
        engine::DestroyImmediate(&host->sceneObject());
    }
    LuaManager::SetDeveloperCodeFolders({});
    // The loop ended in release mode, where the switch is off anyway. Going back to a test build
    // makes the next check prove that clearing the folders turned it off.
    LuaManager::SetTestModeForTests(true);
    LuaManager* host = Host();
    EXPECT_FALSE(host->USE_REMOTE_CODE());
    EXPECT_EQ(Eval<std::string>(host, "require('game.hero')"), "pack");
    engine::DestroyImmediate(&host->sceneObject());
}

// A module found nowhere by the host's loader: a release build stops there; a test build looks
// in the developer folders only, never in the working directory or the system's Lua paths.
TEST_F(LoaderRoadsTest, ModulesMissingFromThePacksAreSearchedOnlyInTheDeveloperFolders) {
    testsupport::WriteFile(Persistent() / "Lua" / "tools" / "devonly.lua", "return 'developer folder'");
    const fs::path cwd = Persistent() / "cwd";
    testsupport::WriteFile(cwd / "stray.lua", "return 'working directory'");
    // Lua's usual library path on Unix includes the working directory, so a require could try to
    // open this file. The empty package.cpath checked below keeps it out of the search.
    testsupport::WriteFile(cwd / "stray.so", "not a library");
    const fs::path previous = fs::current_path();
    // The working directory belongs to the whole process, so it is saved first and put back at the
    // end; later tests would otherwise run inside this test's temp folder.
    fs::current_path(cwd);
    for (const bool testBuild : {true, false}) {
        SCOPED_TRACE(testBuild ? "test build" : "release build");
        LuaManager::SetTestModeForTests(testBuild);
        LuaManager* host = Host();
        lua::LuaEnv& env = *host->luaEnv();
        EXPECT_EQ(env.DoString("return package.cpath").front().As<std::string>(), "");
        EXPECT_EQ(env.DoString("return package.path").front().As<std::string>(), LuaManager::ModuleSearchPath());
        // pcall returns its status first and front() takes that value, so false means that neither
        // stray file was loaded.
        EXPECT_EQ(env.DoString("return select(1, pcall(require, 'stray'))").front().As<bool>(), false);
        // Yields the module's value on success and a fixed word on failure, so one string covers
        // both builds.
        const auto dev = env.DoString("local ok, v = pcall(require, 'tools.devonly') return ok and v or 'not found'");
        EXPECT_EQ(dev.front().As<std::string>(), testBuild ? "developer folder" : "not found");
    }
    fs::current_path(previous);
}

// Follows game.hero through three states: served from the pack, gone after that single use, then
// served repeatedly from the CDN. package.loaded is cleared before each repeat, since Lua would
// otherwise answer from its cache.
TEST_F(LoaderRoadsTest, APackedModuleIsHandedOutOnceUnlessTheCdnServesIt) {
    LuaManager* host = Host();
    EXPECT_EQ(Eval<std::string>(host, "require('game.hero')"), "pack");
    EXPECT_FALSE(host->luaAssetsMap().contains("game.hero"));
    // Required again after the scripts dropped it: the packed entry is gone.
    const std::string error = ErrorOf(host, "package.loaded['game.hero'] = nil; require('game.hero')");
    EXPECT_NE(error.find("module 'game.hero' not found"), std::string::npos) << error;
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[LuaManager]CustomLoader found no code for module game.hero"));
    // Once the CDN file is listed it serves every require.
    PutCdnCode("game/hero", "return 'cdn'");
    host->ResetCdnConfigFileVersionMap()["game/hero.lua.bytes"] = true;
    // Eval puts "return " in front of its text, so the assignment has to sit inside a function
    // that is called on the spot. The same line runs twice to show that a CDN file, unlike a
    // packed entry, is not used up.
    EXPECT_EQ(Eval<std::string>(host, "(function() package.loaded['game.hero'] = nil return require('game.hero') end)()"), "cdn");
    EXPECT_EQ(Eval<std::string>(host, "(function() package.loaded['game.hero'] = nil return require('game.hero') end)()"), "cdn");
    // Scripts fill the live list through the binding as well.
    Run(host, "local m = LuaManager.Instance:ResetCdnConfigFileVersionMap() m:Add('x/y.lua.bytes', true) m['set_Item'](m, 'z.lua.bytes', false)");
    // ResetCdnConfigFileVersionMap empties the map before returning it, so the game/hero entry
    // listed above is gone and the two new names make 2, not 3.
    EXPECT_EQ(host->cdnConfigFileVersionMap().size(), 2u);
    // A name stored with the value false is still present as a key.
    EXPECT_TRUE(host->cdnConfigFileVersionMap().contains("z.lua.bytes"));
    EXPECT_TRUE(Eval<bool>(host, "LuaManager.Instance:ResetCdnConfigFileVersionMap().Count == 0"));
}

// The error line is left out for the exact name TestCodeExecuter and for names beginning with
// "perf.". The loud names sit just outside that rule: "perf" and "perfx" lack the dot, and
// TestCodeExecuter2 is not an exact match.
TEST_F(LoaderRoadsTest, QuietNamesAndTheErrorLine) {
    LuaManager* host = Host();
    for (const char* quiet : {"TestCodeExecuter", "perf.tool", "perf.a.b"}) {
        log_.clear();
        // Quiet concerns the log only; the require itself still fails.
        EXPECT_NE(ErrorOf(host, std::string("require('") + quiet + "')"), "");
        EXPECT_EQ(ErrorsLogged(), 0) << quiet;
    }
    for (const char* loud : {"perfx", "perf", "TestCodeExecuter2", "missing.module"}) {
        log_.clear();
        EXPECT_NE(ErrorOf(host, std::string("require('") + loud + "')"), "");
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, std::string("[LuaManager]CustomLoader found no code for module ") + loud)) << loud;
    }
}

TEST_F(LoaderRoadsTest, CdnAndDeveloperCodeIsSourceTextOnly) {
    LuaManager::SetTestModeForTests(true);
    engine::PreferenceStore::Shared().SetInt("use_remote_code", 1);
    // An empty address selects the developer folder, so game.other below is read from a file and
    // not over HTTP.
    engine::PreferenceStore::Shared().SetString("use_remote_code_ip", "");
    // A precompiled chunk starts with the escape byte of Lua's signature.
    const std::string binary = std::string("\x1bLuaT\x00\x19\x93\r\n\x1a\n", 12) + "whatever";
    PutCdnCode("game/hero", binary);
    testsupport::WriteFile(Persistent() / "Lua/game/other.lua", binary);
    LuaManager* host = Host();
    host->ResetCdnConfigFileVersionMap()["game/hero.lua.bytes"] = true;
    // game.hero takes the CDN road and game.other, which is not listed, the developer folder, so
    // the refusal is checked on both.
    std::string error = ErrorOf(host, "require('game.hero')");
    EXPECT_NE(error.find("is a precompiled chunk"), std::string::npos) << error;
    error = ErrorOf(host, "require('game.other')");
    EXPECT_NE(error.find("is a precompiled chunk"), std::string::npos) << error;
    // A CDN file that does not decipher into Lua is still handed over; the require reports the
    // compile error.
    PutCdnCode("game/broken", "return {");
    // Listing this file starts from an emptied map, so game/hero.lua.bytes is no longer listed
    // from here on.
    host->ResetCdnConfigFileVersionMap()["game/broken.lua.bytes"] = true;
    error = ErrorOf(host, "require('game.broken')");
    EXPECT_NE(error.find("error loading module 'game.broken'"), std::string::npos) << error;
}

// Separates two failures: an HTTP answer such as 404 lets the loader go on to the pack, while a
// connection that fails raises an error out of the require, even though the pack holds the module.
TEST_F(LoaderRoadsTest, AFailedTransferToTheDeveloperMachineEndsTheRequire) {
    LuaManager::SetTestModeForTests(true);
    LuaManager::SetDeveloperPortForTests(server.Port());  // the entry module still comes from the pack (404)
    engine::PreferenceStore::Shared().SetInt("use_remote_code", 1);
    engine::PreferenceStore::Shared().SetString("use_remote_code_ip", "127.0.0.1");
    // The host must start while the port still belongs to the running server. Switching to the
    // closed port earlier would make the request for the entry module fail as well.
    LuaManager* host = Host();
    testsupport::ClosedPort closed;
    LuaManager::SetDeveloperPortForTests(closed.Port());
    const std::string error = ErrorOf(host, "require('game.hero')");
    EXPECT_NE(error.find("HttpGet http://127.0.0.1:" + std::to_string(closed.Port()) + "/game/hero.lua failed"), std::string::npos) << error;
    EXPECT_TRUE(host->luaAssetsMap().contains("game.hero"));  // the packed entry was not consumed
}

// The same failure has two forms: C++ callers get a std::runtime_error, while a script gets nil
// and an error line naming the address and the status.
TEST_F(LoaderRoadsTest, HttpGetForTheScripts) {
    server.Serve("/text", testsupport::HttpReply::Text(200, "héllo"));
    server.Serve("/gone", testsupport::HttpReply::Text(404, "not here"));
    EXPECT_EQ(LuaManager::HttpGet(server.Url("/text")), "héllo");
    EXPECT_THROW(LuaManager::HttpGet(server.Url("/gone")), std::runtime_error);
    EXPECT_THROW(LuaManager::HttpGet("file:///etc/passwd"), std::runtime_error);
    LuaManager* host = Host();
    EXPECT_EQ(Eval<std::string>(host, "LuaManager.HttpGet('" + server.Url("/text") + "')"), "héllo");
    EXPECT_TRUE(Eval<bool>(host, "LuaManager.HttpGet('" + server.Url("/gone") + "') == nil"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[LuaManager]HttpGet " + server.Url("/gone") + " answered 404"));
}

// --- CheckLuaValid ------------------------------------------------------------------------------------

class CheckLuaValidTest : public LuaLoadingTest {
protected:
    // The BI component needs the engine that the base set-up prepares. Its cache goes into the
    // temp folder, so records are not shared with other tests.
    void SetUp() override {
        LuaLoadingTest::SetUp();
        bi = engine::SceneObject::Create("bi")->AddComponent<CSBIManager>();
        CSBIManager::Options options;
        options.cacheFile = dir.path() / "bi_cache.json";
        bi->SetOptions(options);
        host = StartHost(MAIN);
    }
    // Flattens the messages of the entries into one list in order, so that an index matches the
    // order of the failed checks.
    std::vector<std::string> Records() {
        std::vector<std::string> out;
        for (const auto& entry : bi->Entries())
            for (const auto& record : entry.messageList) out.push_back(record);
        return out;
    }
    // Not owned here: the component goes away with its scene object, so neither this pointer nor
    // Records() may be used after that object is destroyed.
    CSBIManager* bi = nullptr;
    LuaManager* host = nullptr;
};

TEST_F(CheckLuaValidTest, ValidInvalidMissingAndPrecompiled) {
    const std::string good = PutCdnCode("ok", "local t = {} return t");
    const std::string bad = PutCdnCode("bad", "local t = {");
    // The explicit length of 6 keeps the trailing zero byte in the chunk.
    const std::string binary = PutCdnCode("bin", std::string("\x1bLua\x54\x00", 6));
    const std::string missing = PathHelper::GetCdnPath() + "missing.lua.bytes";
    const std::string plain = PathHelper::GetCdnPath() + "plain.lua.bytes";
    testsupport::WriteFile(plain, "return 1");  // not enciphered: deciphers into garbage

    EXPECT_TRUE(host->CheckLuaValid(good));
    EXPECT_TRUE(Records().empty());
    EXPECT_FALSE(host->CheckLuaValid(missing));
    EXPECT_TRUE(Records().empty());  // a missing file sends nothing
    EXPECT_FALSE(host->CheckLuaValid(bad));
    EXPECT_FALSE(host->CheckLuaValid(binary));
    EXPECT_FALSE(host->CheckLuaValid(plain));
    const auto records = Records();
    // The bad, precompiled and unenciphered files send one record each; the good and the missing
    // file send none. The assertion also guards the indexing below.
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(records[i].find("\"event\":\"net\",\"action\":\"lua_ck_f\""), std::string::npos) << records[i];
        EXPECT_EQ(records[i].find("\"scene\""), std::string::npos) << records[i];
    }
    // The message carries the full path that was checked, in the order of the calls: bad first,
    // then binary.
    EXPECT_NE(records[0].find("\"msg\":\"" + bad + "\""), std::string::npos) << records[0];
    EXPECT_NE(records[1].find("\"msg\":\"" + binary + "\""), std::string::npos) << records[1];
    // Scripts call it too; nothing ran in the host's environment.
    EXPECT_TRUE(Eval<bool>(host, "LuaManager.Instance:CheckLuaValid('" + good + "')"));
    EXPECT_TRUE(Eval<bool>(host, "t == nil"));
}

TEST_F(CheckLuaValidTest, WithoutTheBILoggerNothingIsSentAndNothingFails) {
    // Without the BI logger nothing is sent, and nothing fails.
    const std::string good = PutCdnCode("ok", "return 1");
    // Only the logger goes; the host stays. The verdicts of CheckLuaValid must be the same with
    // and without somewhere to report.
    engine::DestroyImmediate(&bi->sceneObject());
    EXPECT_FALSE(host->CheckLuaValid(PutCdnCode("bad", "return {")));
    EXPECT_TRUE(host->CheckLuaValid(good));
}

// --- dynamic configuration ----------------------------------------------------------------------------

class DynamicConfigTest : public LuaLoadingTest {
protected:
    // The assets are stored enciphered, as the third field says. A dotted name maps to an address,
    // so cfg.items is looked up as Assets/cfg/items.lua.bytes. The content must be initialised
    // before the host can load from it.
    void SetUp() override {
        LuaLoadingTest::SetUp();
        LuaContent c;
        c.main = {{"Main", MAIN}};
        c.assets = {{"Assets/cfg/items.lua.bytes", "return {name = 'items', count = 3}", true},
                    {"Assets/cfg/number.lua.bytes", "return 42", true},
                    {"Assets/cfg/broken.lua.bytes", "return {", true}};
        ASSERT_TRUE(InitContent(c));
        host = StartHost(MAIN);
    }
    struct Result {
        // Counting calls tells a callback that never came from one that came with no table, and it
        // also reveals a second call.
        int calls = 0;
        lua::Table table;
    };
    // The callback keeps a reference to result, so the Result must live until the load has ended
    // or been dropped.
    void Load(const std::string& require, Result& result) {
        host->LoadDynamicConfigAsync(require, [&result](const lua::Table& table) {
            ++result.calls;
            result.table = table;
        });
    }
    LuaManager* host = nullptr;
};

TEST_F(DynamicConfigTest, FromTheAssetPackageInALaterFrame) {
    Result r;
    Load("cfg.items", r);
    // Loading from the package takes frames, and none has run since the request, so the callback
    // cannot have come yet.
    EXPECT_EQ(r.calls, 0);
    EXPECT_TRUE(host->IsLoadingDynamicConfig());
    ASSERT_TRUE(RunUntil([&] { return r.calls > 0; }));
    EXPECT_FALSE(host->IsLoadingDynamicConfig());
    EXPECT_EQ(r.calls, 1);
    // Stops here on a missing table, since the reads below need a real one.
    ASSERT_FALSE(r.table.IsNil());
    EXPECT_EQ(r.table.Get<std::string>("name"), "items");
    EXPECT_EQ(r.table.Get<int>("count"), 3);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);  // the asset was released
}

// The callback comes exactly once even when there is no table to deliver. A chunk returning 42 is
// not treated as an error, so that row expects a silent log; the other two expect an error line.
TEST_F(DynamicConfigTest, NonTablesMissingAssetsAndBrokenChunksCallBackOnceWithNone) {
    struct Row {
        const char* require;
        const char* error;  // fragment of the error line ("" none)
    };
    const Row rows[] = {
        {"cfg.number", ""},
        {"cfg.missing", "DynamicConfig asset not found: Assets/cfg/missing.lua.bytes"},
        {"cfg.broken", "DynamicConfig 动态配置加载失败，路径：cfg.broken\nError: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.require);
        log_.clear();
        Result r;
        Load(row.require, r);
        ASSERT_TRUE(RunUntil([&] { return r.calls > 0 && !host->IsLoadingDynamicConfig(); }));
        // Gives a mistaken second callback three more frames to show up before the count is
        // checked.
        Frames(3);
        EXPECT_EQ(r.calls, 1);
        EXPECT_TRUE(r.table.IsNil());
        if (*row.error) {
            EXPECT_TRUE(LoggedContains(engine::LogType::Error, row.error));
        } else {
            EXPECT_EQ(ErrorsLogged(), 0);
        }
    }
}

TEST_F(DynamicConfigTest, TheCdnOverrideRunsBeforeReturning) {
    PutCdnCode("cfg/items", "return {name = 'from cdn'}");
    host->ResetCdnConfigFileVersionMap()["cfg/items.lua.bytes"] = true;
    Result r;
    Load("cfg.items", r);
    // No frame has run since Load, so a count of 1 proves that the CDN road finishes inside the
    // call itself.
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(host->IsLoadingDynamicConfig());
    EXPECT_EQ(r.table.Get<std::string>("name"), "from cdn");
    // A CDN chunk that fails is caught and reported; the callback still comes once.
    PutCdnCode("cfg/bad", "error('boom')");
    host->ResetCdnConfigFileVersionMap()["cfg/bad.lua.bytes"] = true;
    Result bad;
    Load("cfg.bad", bad);
    EXPECT_EQ(bad.calls, 1);
    EXPECT_TRUE(bad.table.IsNil());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "DynamicConfig 动态配置加载失败，路径：cfg.bad\nError: "));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "boom"));
}

// An error thrown by the callback is kept apart from an error of the load. If it were taken for a
// failed load, the callback would be called again with no table and calls would reach 2.
TEST_F(DynamicConfigTest, ACallbackThatFailsIsNotCalledAgain) {
    PutCdnCode("cfg/items", "return {name = 'from cdn'}");
    host->ResetCdnConfigFileVersionMap()["cfg/items.lua.bytes"] = true;
    // The counter goes up before the error is raised, so a call that fails is still counted.
    Run(host, "calls = 0 LuaManager.Instance:LoadDynamicConfigAsync('cfg.items', function(t) calls = calls + 1 error('script broke') end)");
    EXPECT_EQ(Eval<int>(host, "calls"), 1);
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "script broke"));
    EXPECT_FALSE(LoggedContains(engine::LogType::Error, "DynamicConfig 动态配置加载失败"));
    // The same from the package, in a later frame.
    Run(host, "calls = 0 got = nil LuaManager.Instance:LoadDynamicConfigAsync('cfg.number', function(t) calls = calls + 1 got = t error('again') end)");
    ASSERT_TRUE(RunUntil([&] { return Eval<int>(host, "calls") > 0; }));
    Frames(3);
    EXPECT_EQ(Eval<int>(host, "calls"), 1);
    EXPECT_TRUE(Eval<bool>(host, "got == nil"));
}

TEST_F(DynamicConfigTest, AnAssetArrivingAfterTheHostIsGoneIsDropped) {
    Result r;
    Load("cfg.items", r);
    EXPECT_TRUE(host->IsLoadingDynamicConfig());
    // Disables the host while the asset is still on its way. The object itself stays alive, so its
    // loading flag can be polled until the load has ended.
    host->OnDisable();
    ASSERT_TRUE(RunUntil([&] { return !host->IsLoadingDynamicConfig(); }));
    EXPECT_EQ(r.calls, 0);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "arrived after the Lua host was disabled"));
    // Destroyed while the load waits: the task never resumes.
    LuaManager* second = StartHost(MAIN);
    Result r2;
    second->LoadDynamicConfigAsync("cfg.items", [&r2](const lua::Table&) { ++r2.calls; });
    // Here the host is destroyed, so there is no flag left to poll; a fixed run of frames gives a
    // late callback the chance to appear.
    engine::DestroyImmediate(&second->sceneObject());
    Frames(20);
    EXPECT_EQ(r2.calls, 0);
    // The handles must be released on both paths, although the second task never gets to run its
    // remaining code.
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

TEST_F(DynamicConfigTest, AHostWithoutEnvironmentCallsBackWithNone) {
    // MakeHost without Initialize leaves the host with no Lua environment. The Load helper cannot
    // be used here because it works on the fixture's own host.
    LuaManager* bare = MakeHost();
    Result r;
    bare->LoadDynamicConfigAsync("cfg.items", [&r](const lua::Table& t) {
        ++r.calls;
        r.table = t;
    });
    // The failure is reported inside the call, without waiting for a frame, so a caller still gets
    // its single callback.
    EXPECT_EQ(r.calls, 1);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "DynamicConfig 动态配置加载失败，路径：cfg.items\nError: the Lua host has no environment"));
}

}  // namespace
}  // namespace luaload
