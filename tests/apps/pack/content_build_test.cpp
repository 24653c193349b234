/*
 * Builds small content versions from a source tree in a temporary folder and checks them from the
 * reader's side: bundles are loaded through Addressables, packs are deciphered and unpacked, and
 * the command-line tool is run as a separate process. The fixture's options take their paths from
 * src_ and dir_, so a test has to set src_ before it asks for them. A load follows a fixed order:
 * initialize from the built catalog, finish the operation, copy what is needed out of the result,
 * release the handle. Refused manifests are tried against the same kind of tree and must leave no
 * catalog behind.
 */
#include "content_build.h"
#include "boot_check.h"
#include "build_settings_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "assets/crypt.h"
#include "assets/data_resource.h"
#include "assets/file_pack.h"
#include "platform/content/addressables.h"
#include "platform/content/content_fixture.h"
#include "platform/content/digest.h"

namespace fs = std::filesystem;
using namespace content;

namespace {

// Adds a source tree and build options to the content fixture, which supplies dir_, the CDN hookup
// and the helpers that finish operations.
class ContentBuildTest : public contenttest::ContentTest {
protected:
    // Writes one file for each rule under test. README.txt lies in a Lua folder to show that only
    // .lua files are packed, and ui/View.lua exists under both Lua and Config so that the two
    // packs share the module name ui.View.
    void MakeContent() {
        src_ = dir_ / "src";
        testsupport::WriteFile(src_ / "Lua" / "Main.lua", "return 'main'");
        testsupport::WriteFile(src_ / "Lua" / "ui" / "View.lua", "return 'view'");
        testsupport::WriteFile(src_ / "Lua" / "README.txt", "not code");
        testsupport::WriteFile(src_ / "Config" / "ui" / "View.lua", "return 'config view'");
        testsupport::WriteFile(src_ / "Data" / "Hero.json", "{\"name\": \"Aria\"}");
        testsupport::WriteFile(src_ / "Text" / "GameText" / "en.json", "{\"hello\": \"Hello\"}");
        testsupport::WriteFile(src_ / "Art" / "icon.png", contenttest::MakePng(4, 4));
        testsupport::WriteFile(src_ / "Prefabs" / "Hero.template.json", "{\"name\": \"Hero\"}");
        // The bundle "lua" is local and "default" is remote, so both ways of loading are used.
        // LuaUpdate names no folder, which is allowed and gives an empty pack.
        testsupport::WriteFile(dir_ / "manifest.json", R"({
          "bundles": [{"name": "lua", "remote": false}, {"name": "default", "remote": true}],
          "assets": [
            {"address": "Assets/Data/Hero.bytes", "file": "Data/Hero.json", "bundle": "lua", "labels": ["Lua"], "encrypt": true},
            {"folder": "Text", "addressPrefix": "Assets/Text/", "bundle": "default", "labels": ["Default"], "extensions": [".json"]},
            {"address": "Assets/Art/icon.png", "file": "Art/icon.png", "bundle": "default", "labels": ["Default"]},
            {"address": "Assets/Prefabs/Hero.prefab", "file": "Prefabs/Hero.template.json", "bundle": "default",
             "labels": ["Default"], "dependencies": ["Assets/Art/icon.png"]}
          ],
          "luaPacks": [
            {"address": "Assets/Scripts/Lua/Lua.bytes", "folder": "Lua", "bundle": "lua", "labels": ["Lua"]},
            {"address": "Assets/Scripts/Lua/LuaConfig.bytes", "folder": "Config", "bundle": "lua", "labels": ["Lua"]},
            {"address": "Assets/Scripts/Lua/LuaUpdate.bytes", "bundle": "lua", "labels": ["Lua"]}
          ]
        })");
    }

    // Returns a new object on each call, so a test may spoil one option without affecting the next
    // build.
    pack::BuildOptions Options() const {
        pack::BuildOptions o;
        o.contentDir = src_;
        o.manifest = dir_ / "manifest.json";
        o.outDir = dir_ / "out";
        o.version = "1.45.1";
        // Needed because the manifest of MakeContent declares a remote bundle; without this path
        // the build is refused.
        o.remoteLoadPath = contenttest::REMOTE;
        return o;
    }

    // Loads a pack by address and returns its files by module name. A pack without content gives
    // an empty map.
    FilePack::FileMap LoadPack(const std::string& address) {
        auto h = Addressables::LoadAssetAsync<TextAsset>(address);
        EXPECT_TRUE(Finish(h));
        FilePack::FileMap map;
        if (!h.Result()) return map;
        // This is a copy, so the bytes outlive the release of the handle and can be deciphered in
        // place without touching the loaded asset.
        auto bytes = h.Result()->bytes();
        h.Release();
        // The empty patch pack ends here: there is nothing to decipher or unpack.
        if (bytes.empty()) return map;
        auto task = Crypt::CryptBytesParallel(bytes);
        EXPECT_TRUE(FilePack::Unpack(bytes, map));
        return map;
    }

    // The manifest is refused with `reason` in the error, and nothing is written.
    void ExpectRefused(const char* what, const std::string& manifest, const char* reason) {
        testsupport::WriteFile(dir_ / "bad.json", manifest);
        auto o = Options();
        o.manifest = dir_ / "bad.json";
        // A separate output folder, so that a catalog from a good build in the same test cannot be
        // mistaken for one written by the refused build.
        o.outDir = dir_ / "bad-out";
        pack::BuildReport report;
        std::string error;
        EXPECT_FALSE(pack::BuildContent(o, report, error)) << what;
        EXPECT_NE(error.find(reason), std::string::npos) << what << ": " << error;
        EXPECT_FALSE(fs::exists(dir_ / "bad-out" / "catalog_1.45.1.json")) << what;
    }

    fs::path src_;
};

// Turns bytes into a string, so they can be compared with literals and a failure prints readable
// text.
std::string S(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Follows one version from the sources to the loaded assets: build report, hash file, code packs,
// enciphered data, remote content and finally the count of open operations.
TEST_F(ContentBuildTest, BuildsAVersionThatThePackageLoads) {
    MakeContent();
    pack::BuildReport report;
    std::string error;
    ASSERT_TRUE(pack::BuildContent(Options(), report, error)) << error;
    // Main and ui.View from Lua plus ui.View from Config. Modules are counted per pack, so the
    // shared name counts twice.
    EXPECT_EQ(report.luaModules, 3);
    // Four assets (the data file, the one text in the folder, the icon and the prefab) and three
    // Lua packs. The empty pack counts as well.
    EXPECT_EQ(report.assets, 7);
    ASSERT_EQ(report.bundles.size(), 2u);
    // The hash file holds the MD5 of the catalog exactly as written, so even a change of
    // whitespace in the catalog changes it.
    EXPECT_EQ(testsupport::ReadFile(dir_ / "out" / "catalog_1.45.1.hash"), Md5Hex(testsupport::ReadFile(dir_ / "out" / "catalog_1.45.1.json")));

    // Serves the output folder itself, so the files are fetched under the names the build gave
    // them. It has to be in place before the first load from the remote bundle.
    contenttest::Cdn cdn(dir_ / "out");
    UseCdn(cdn);
    auto init = Addressables::InitializeAsync(SettingsFor(contenttest::BuiltVersion{.catalogPath = dir_ / "out" / "catalog_1.45.1.json"}));
    ASSERT_TRUE(Finish(init));
    ASSERT_EQ(init.Status(), OperationStatus::Succeeded);
    init.Release();

    // Lua packs: deciphered and unpacked, later packs override earlier names.
    FilePack::FileMap code = LoadPack("Assets/Scripts/Lua/Lua.bytes");
    ASSERT_EQ(code.size(), 2u);
    EXPECT_EQ(S(code.at("Main")), "return 'main'");
    EXPECT_EQ(S(code.at("ui.View")), "return 'view'");
    // Unpacks into the map that already holds the first pack: Main stays, and ui.View is replaced
    // by the version from Config. The order of unpacking therefore decides which module wins.
    ASSERT_TRUE(FilePack::Unpack([&] {
        auto h = Addressables::LoadAssetAsync<TextAsset>("Assets/Scripts/Lua/LuaConfig.bytes");
        EXPECT_TRUE(Finish(h));
        auto b = h.Result()->bytes();
        h.Release();
        Crypt::CryptBytes(b);
        return b;
    }(), code));
    EXPECT_EQ(S(code.at("ui.View")), "return 'config view'");
    // A pack without a folder still has an address that loads; it merely holds no modules.
    EXPECT_TRUE(LoadPack("Assets/Scripts/Lua/LuaUpdate.bytes").empty());

    // A data file stays enciphered in the content and deciphers to its JSON.
    auto hero = Addressables::LoadAssetAsync<TextAsset>("Assets/Data/Hero.bytes");
    ASSERT_TRUE(Finish(hero));
    auto heroBytes = hero.Result()->bytes();
    hero.Release();
    // Checked before deciphering: loading does not remove the cipher, so whoever reads such an
    // asset has to do it.
    EXPECT_TRUE(Crypt::IsEncrypted(heroBytes));
    Crypt::CryptBytes(heroBytes);
    EXPECT_EQ(S(heroBytes), "{\"name\": \"Aria\"}");

    // Remote content comes through the CDN.
    auto size = Addressables::GetDownloadSizeAsync({"Default"});
    ASSERT_TRUE(Finish(size));
    // Nothing of the remote bundle has been loaded at this point, so its size still counts as to
    // be downloaded.
    EXPECT_GT(size.Result(), 0);
    size.Release();
    auto texture = Addressables::LoadAssetAsync<Texture2D>("Assets/Art/icon.png");
    auto text = Addressables::LoadAssetAsync<TextAsset>("Assets/Text/GameText/en.json");
    // Both loads are started before either is finished, so two operations on the same remote
    // bundle are open at once.
    ASSERT_TRUE(Finish(texture));
    ASSERT_TRUE(Finish(text));
    ASSERT_TRUE(texture.Result());
    EXPECT_EQ(texture.Result()->width(), 4);
    EXPECT_EQ(text.Result()->text(), "{\"hello\": \"Hello\"}");
    texture.Release();
    text.Release();
    auto locations = Addressables::LoadResourceLocationsAsync({"Assets/Prefabs/Hero.prefab"});
    ASSERT_TRUE(Finish(locations));
    ASSERT_EQ(locations.Result().size(), 1u);
    // The type follows from the double extension .template.json; by .json alone the file would
    // look like the text asset above. Only the catalog entry is examined, the prefab is not
    // loaded.
    EXPECT_EQ(locations.Result()[0]->resourceType, "template");
    locations.Release();
    // A handle that some step forgot to release would show up here as an operation still active.
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
}

// Files are typed by their extension, whatever its case.
TEST_F(ContentBuildTest, FontAndMaterialFilesArePackedWithTheirKinds) {
    struct Case {
        const char* file;
        std::string bytes;
        const char* type;
    };
    // Each kind appears once in lower case and once in upper case. The font files hold plain text,
    // so the build has to go by the name without looking into the contents.
    const Case cases[] = {
        {"Main.ttf", "font bytes", "font"},
        {"Cjk.TTC", "collection bytes", "font"},
        {"Outline.mat", R"({"shader": "UI/Default"})", "material"},
        {"Title.MAT", R"({"shader": "UI/Default"})", "material"},
    };
    // Set by hand because this test does not use MakeContent, and Options needs the path.
    src_ = dir_ / "src";
    for (const Case& c : cases) testsupport::WriteFile(src_ / "Fonts" / c.file, c.bytes);
    // No "extensions" filter here, so each file of the folder becomes an asset.
    testsupport::WriteFile(dir_ / "manifest.json", R"({
      "bundles": [{"name": "fonts", "remote": false}],
      "assets": [{"folder": "Fonts", "addressPrefix": "Assets/Fonts/", "bundle": "fonts", "labels": ["Default"]}]
    })");
    pack::BuildReport report;
    std::string error;
    ASSERT_TRUE(pack::BuildContent(Options(), report, error)) << error;
    auto init = Addressables::InitializeAsync(SettingsFor(contenttest::BuiltVersion{.catalogPath = dir_ / "out" / "catalog_1.45.1.json"}));
    ASSERT_TRUE(Finish(init));
    init.Release();
    for (const Case& c : cases) {
        // The address is the prefix plus the file name with its case unchanged; only the choice of
        // the type ignores case.
        auto locations = Addressables::LoadResourceLocationsAsync({std::string("Assets/Fonts/") + c.file});
        ASSERT_TRUE(Finish(locations)) << c.file;
        ASSERT_EQ(locations.Result().size(), 1u) << c.file;
        EXPECT_EQ(locations.Result().front()->resourceType, c.type) << c.file;
        locations.Release();
    }
}

TEST_F(ContentBuildTest, BuildsAreDeterministic) {
    MakeContent();
    pack::BuildReport a, b;
    std::string error;
    ASSERT_TRUE(pack::BuildContent(Options(), a, error)) << error;
    // The second build writes to the same path, so the first catalog has to be read before it is
    // overwritten.
    const std::string first = testsupport::ReadFile(a.catalogPath);
    ASSERT_TRUE(pack::BuildContent(Options(), b, error)) << error;
    EXPECT_EQ(testsupport::ReadFile(b.catalogPath), first);
    // Equal input has to give an equal hash, since the hash is what tells one catalog from
    // another.
    EXPECT_EQ(a.catalogHash, b.catalogHash);
}

TEST_F(ContentBuildTest, BadManifestsAreRefused) {
    MakeContent();
    struct Case {
        const char* what;
        std::string manifest;
        const char* reason;
    };
    // Each manifest has a single mistake and refers to files that otherwise exist.
    // "../manifest.json" is a real file next to src_, so it is refused for its location and not
    // for being absent.
    const Case cases[] = {
        {"outside", R"({"bundles": [{"name": "b"}], "assets": [{"address": "A", "file": "../manifest.json", "bundle": "b"}]})", "leaves the content folder"},
        {"absolute", R"({"bundles": [{"name": "b"}], "assets": [{"address": "A", "file": "/etc/hostname", "bundle": "b"}]})", "must be a relative path"},
        {"undeclared bundle", R"({"bundles": [{"name": "b"}], "assets": [{"address": "A", "file": "Data/Hero.json", "bundle": "c"}]})", "is not declared"},
        {"duplicate address", R"({"bundles": [{"name": "b"}], "assets": [{"address": "A", "file": "Data/Hero.json", "bundle": "b"},
                                 {"address": "A", "file": "Data/Hero.json", "bundle": "b"}]})", "appears twice"},
        {"missing file", R"({"bundles": [{"name": "b"}], "assets": [{"address": "A", "file": "Data/None.json", "bundle": "b"}]})", "cannot read"},
        {"unknown dependency", R"({"bundles": [{"name": "b"}], "assets": [{"address": "A", "file": "Data/Hero.json", "bundle": "b", "dependencies": ["Z"]}]})", "dependency Z"},
        {"bad bundle name", R"({"bundles": [{"name": "a/b"}]})", "without path separators"},
        {"not json", "{", "manifest is not JSON"},
    };
    for (const auto& c : cases) ExpectRefused(c.what, c.manifest, c.reason);
    auto o = Options();
    // A version has three parts; "1.45" is refused although the manifest and the content are in
    // order.
    o.version = "1.45";
    pack::BuildReport report;
    std::string error;
    EXPECT_FALSE(pack::BuildContent(o, report, error));
    // Starts from good options again, so the missing load path is the one thing wrong in the next
    // build.
    o = Options();
    o.remoteLoadPath.clear();
    EXPECT_FALSE(pack::BuildContent(o, report, error));
    EXPECT_NE(error.find("remote bundles need a remote load path"), std::string::npos);
}

// Content that would pack cleanly and fail only on a device is refused at build time.
TEST_F(ContentBuildTest, CodeThatDoesNotCompileAndMisspeltKeysAreRefused) {
    MakeContent();
    struct Case {
        const char* what;
        std::string manifest;
        const char* reason;
    };
    // Kept apart because the last case joins it to a raw string; it is the one case that packs the
    // Lua folder.
    const std::string lua = R"("luaPacks": [{"address": "Assets/Scripts/Lua/Lua.bytes", "folder": "Lua", "bundle": "b"}])";
    // A misspelt key is an error and not ignored, and the message says where it is: bundles by
    // name, assets and packs by their index from 0. A key that is valid elsewhere is refused too,
    // such as "address" on a folder asset.
    const Case cases[] = {
        {"top level", R"({"bundles": [{"name": "b"}], "luapacks": []})", "manifest: unknown key \"luapacks\""},
        {"bundle", R"({"bundles": [{"name": "b", "remtoe": false}]})", "bundle b: unknown key \"remtoe\""},
        {"file asset", R"({"bundles": [{"name": "b"}], "assets": [{"address": "A", "file": "Data/Hero.json", "bundle": "b", "lables": ["L"]}]})",
         "asset 0: unknown key \"lables\""},
        {"folder asset", R"({"bundles": [{"name": "b"}], "assets": [{"folder": "Text", "bundle": "b", "address": "A"}]})",
         "asset 0: unknown key \"address\""},
        {"lua pack", R"({"bundles": [{"name": "b"}], "luaPacks": [{"address": "L", "folders": "Lua", "bundle": "b"}]})",
         "luaPack 0: unknown key \"folders\""},
        {"syntax error", R"({"bundles": [{"name": "b"}], )" + lua + "}", "Broken.lua does not compile: "},
    };
    // The broken file is present in each case, but the first five never read it, so they still
    // report the misspelt key.
    testsupport::WriteFile(src_ / "Lua" / "game" / "Broken.lua", "local x = = 1\n");
    for (const auto& c : cases) ExpectRefused(c.what, c.manifest, c.reason);
    // The single-pack command refuses it too, with the compiler's line.
    std::vector<std::uint8_t> bytes;
    int modules = 0;
    std::string error;
    EXPECT_FALSE(pack::BuildLuaPack(src_ / "Lua", bytes, modules, error));
    // The file name is followed by the line number, here 1, so the author can go straight to the
    // error.
    EXPECT_NE(error.find("Broken.lua:1:"), std::string::npos) << error;
}

TEST_F(ContentBuildTest, EmptyBundlesFoldersAndPacksAreWarnedAbout) {
    MakeContent();
    // The folder has to exist: the warning is about a folder with nothing in it.
    fs::create_directories(src_ / "Empty");
    // Mixes empty and filled parts. "b" receives a real asset and "nothing" receives none; one
    // pack points to the empty folder and the other names no folder at all.
    testsupport::WriteFile(dir_ / "empty.json", R"({
      "bundles": [{"name": "b", "remote": false}, {"name": "nothing", "remote": false}],
      "assets": [{"folder": "Empty", "addressPrefix": "Assets/E/", "bundle": "b"},
                 {"address": "A", "file": "Data/Hero.json", "bundle": "b"}],
      "luaPacks": [{"address": "Assets/Scripts/Lua/Lua.bytes", "folder": "Empty", "bundle": "b"},
                   {"address": "Assets/Scripts/Lua/LuaUpdate.bytes", "bundle": "b"}]})");
    auto o = Options();
    o.manifest = dir_ / "empty.json";
    pack::BuildReport report;
    std::string error;
    ASSERT_TRUE(pack::BuildContent(o, report, error)) << error;
    // The whole list is compared, so wording and order count: assets, then packs, then bundles. It
    // also shows what gets no warning: a pack without a folder, which is empty on purpose, and
    // bundle "b".
    EXPECT_EQ(report.warnings, (std::vector<std::string>{"asset 0: folder Empty gives no assets",
                                                         "luaPack 0: folder Empty holds no .lua file; the pack is empty",
                                                         "bundle nothing: no asset goes into it; it is empty"}));
}

// First checks a build that lacks several things, then a report made complete by hand from which
// each row takes one thing away, and last the same check through the tool.
TEST_F(ContentBuildTest, TheCheckReportsWhatTheBootNeedsAndTheContentLacks) {
    MakeContent();
    pack::BuildReport report;
    std::string error;
    ASSERT_TRUE(pack::BuildContent(Options(), report, error)) << error;
    pack::BootCheck check = pack::CheckBootNeeds(report);
    // No data lists, no localization configuration, and Main defines no Awake.
    EXPECT_NE(std::find(check.missing.begin(), check.missing.end(), "game data list Assets/DataConfig/UIPrefabConfig.asset"), check.missing.end());
    EXPECT_NE(std::find(check.missing.begin(), check.missing.end(),
                        "localization configuration Assets/Localization/LocalizationConfig.json"), check.missing.end());
    EXPECT_NE(std::find(check.missing.begin(), check.missing.end(), "global function Awake of the entry module"), check.missing.end());
    // The test rfind(..., 0) == 0 asks whether the text starts with "code pack". None does, since
    // the manifest declares all three packs, the empty one included.
    EXPECT_EQ(std::count_if(check.missing.begin(), check.missing.end(), [](const std::string& m) { return m.rfind("code pack", 0) == 0; }), 0);

    struct Row {
        const char* what;
        std::function<void(pack::BuildReport&)> change;
        const char* missing;  // "" nothing
    };
    pack::BuildReport complete = report;
    // Takes the names from the loader's own list, so a data list added there is covered here
    // without a change.
    for (const char* list : DataResource::LIST_NAMES) complete.addresses.push_back(std::string("Assets/DataConfig/") + list + ".asset");
    complete.addresses.push_back("Assets/Localization/LocalizationConfig.json");
    // One global is defined by a function statement and the other by assignment; both forms have
    // to count as a definition.
    complete.luaSources["Main"] = "function Awake() end\nCreateLuaComponentByName = function(o, t) end\n";
    // Each row makes one change to the complete report. The comment row hides Awake in a line
    // comment and in a block comment, so a plain text search would wrongly find it.
    const std::vector<Row> rows = {
        {"complete", [](pack::BuildReport&) {}, ""},
        {"no entry module", [](pack::BuildReport& r) { r.luaSources.erase("Main"); }, "entry module Main in the code packs"},
        {"Awake only in comments",
         [](pack::BuildReport& r) { r.luaSources["Main"] = "-- function Awake()\n--[[ function Awake() end ]]\nfunction CreateLuaComponentByName() end"; },
         "global function Awake of the entry module"},
        {"method of a table is no global", [](pack::BuildReport& r) { r.luaSources["Main"] = "function M.Awake() end\nfunction CreateLuaComponentByName() end"; },
         "global function Awake of the entry module"},
        {"no patch pack", [](pack::BuildReport& r) { std::erase(r.addresses, std::string("Assets/Scripts/Lua/LuaUpdate.bytes")); },
         "code pack Assets/Scripts/Lua/LuaUpdate.bytes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new copy for each row, so that one row's change does not carry over to the next.
        pack::BuildReport r = complete;
        row.change(r);
        const pack::BootCheck c = pack::CheckBootNeeds(r);
        // The list has to hold exactly this one entry. Without Main, for example, only the module
        // is reported and not also the two functions it would have defined.
        if (*row.missing) EXPECT_EQ(c.missing, std::vector<std::string>{row.missing});
        else EXPECT_TRUE(c.missing.empty()) << c.missing.front();
    }
    // The tool: --check exits 1 and names what is missing; the demo content passes.
    const std::string cmd = std::string(HARBEL_PACK_EXE) + " --check --content '" + src_.string() + "' --manifest '" +
                            (dir_ / "manifest.json").string() + "' --out '" + (dir_ / "cli").string() + "' --content-version 1.45.1 > '" +
                            (dir_ / "check.txt").string() + "' 2>&1";
    // The Main.lua on disk is still the one that merely returns a string; the completed source
    // existed only in the copied report.
    EXPECT_NE(std::system(cmd.c_str()), 0);
    EXPECT_NE(testsupport::ReadFile(dir_ / "check.txt").find("check: missing: global function Awake of the entry module"), std::string::npos)
        << testsupport::ReadFile(dir_ / "check.txt");
}

// Runs the executable with a version different from the other tests' and reads its output back
// with the library, first a whole build and then a single pack.
TEST_F(ContentBuildTest, TheCommandLineToolBuildsToo) {
    MakeContent();
    const std::string cmd = std::string(HARBEL_PACK_EXE) + " --content '" + src_.string() + "' --manifest '" + (dir_ / "manifest.json").string() +
                            "' --out '" + (dir_ / "cli").string() + "' --content-version 2.0.0 > '" + (dir_ / "log.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << testsupport::ReadFile(dir_ / "log.txt");
    Catalog catalog;
    std::string error;
    ASSERT_TRUE(ParseCatalog(testsupport::ReadFile(dir_ / "cli" / "catalog_2.0.0.json"), catalog, &error)) << error;
    // No load path is given on the command line, so the catalog has to contain the one built into
    // the tool, followed by the hash file named after the version.
    EXPECT_EQ(catalog.remoteHashUrl, std::string(HARBEL_REMOTE_LOAD_PATH_PREFIX) + "/remoteLoadFolder/catalog_2.0.0.hash");
    // Writes one pack straight to a file, with no manifest and no catalog.
    const std::string lua = std::string(HARBEL_PACK_EXE) + " --lua-pack '" + (src_ / "Lua").string() + "' --out-file '" + (dir_ / "Lua.bytes").string() + "' > /dev/null";
    ASSERT_EQ(std::system(lua.c_str()), 0);
    auto bytes = testsupport::ReadFile(dir_ / "Lua.bytes");
    // The single pack is enciphered like those in a bundle, so it has to be deciphered before it
    // can be unpacked.
    Crypt::CryptBytes(bytes);
    FilePack::FileMap map;
    ASSERT_TRUE(FilePack::Unpack(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), map));
    // Main and ui.View; README.txt is left out here as well.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_NE(std::system((std::string(HARBEL_PACK_EXE) + " --content-version 1 > /dev/null 2>&1").c_str()), 0);
}

}  // namespace
