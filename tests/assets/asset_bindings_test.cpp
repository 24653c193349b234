// The asset layer from Lua: a real Lua host with the asset bindings, real packaged content (a
// template with a script component, texts, an enciphered data file, an audio clip, the data
// lists), and the restart case where the environment goes away while loads are still running.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/addressable_loader.h"
#include "assets/addressable_manager.h"
#include "assets/asset_bindings.h"
#include "assets/crypt.h"
#include "assets/data_resource.h"
#include "assets/game_object_pool.h"
#include "assets/res_config.h"
#include "lua/lua_component.h"
#include "lua/lua_manager.h"
#include "packaged_content.h"
#include "platform/content/assets.h"
#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"
#include "support/http_server.h"
#include "util/singleton_registry.h"

namespace {

namespace fs = std::filesystem;
using packtest::Entry;

const char* TICKER = "Assets/Prefabs/Ticker.template.json";
const char* POOLED = "Assets/Prefabs/Pooled.template.json";

// Entry functions of the host, and component classes by name in `classes`.
const char* MAIN = R"lua(
ticks = 0
classes = {}
function Awake() end
function LuaUpdate(dt) end
function LuaLateUpdate() end
function LuaDestroy() end
function OnLowMemory() end
function LuaOnApplicationFocus(f) end
function LuaOnApplicationPause(p) end
function HostCallLuaMethod(script, fn, argv) end
function CreateLuaComponentByName(go, name)
  local cls = classes[name]
  if not cls then return nil end
  return setmetatable({gameObject = go}, {__index = cls})
end
-- Pool hooks note "<hook>:<object name>" in poolTrace.
poolTrace = {}
local function hook(name) return function(self) poolTrace[#poolTrace + 1] = name .. ':' .. self.gameObject.name end end
-- "Hidden" switches itself off once awake: an inactive child that has its script table.
classes.Pooled = {ReinitFromPool = hook('ReinitFromPool'), OnDestroy = hook('OnDestroy'),
                  Awake = function(self) if self.gameObject.name == 'Hidden' then self.gameObject:SetActive(false) end end}
classes.Ticker = {
  Update = function(self, dt) ticks = ticks + 1; self.count = (self.count or 0) + 1 end,
}
)lua";

// Builds a mono 16-bit PCM file at 8000 Hz filled with silence. Each sample takes two bytes, so
// 800 samples give 1600 data bytes and a RIFF size of 36 + 1600 = 1636.
std::string Wav(int samples) {
    // Writes the lowest byte first, as RIFF wants it; the cast to char keeps only the low eight
    // bits of each shifted value.
    auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const std::uint32_t data = static_cast<std::uint32_t>(samples) * 2;
    // The format fields must agree with each other: 8000 samples of 2 bytes make 16000 bytes per
    // second, with a block of 2 bytes and 16 bits per sample.
    return "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16) +
           "data" + u32(data) + std::string(data, '\0');
}

// CryptBytes works in place, so the text is taken by value and the caller's copy stays plain.
// Applying it twice gives the input back, which is why the same call serves for enciphering here.
std::string Enciphered(std::string text) {
    Crypt::CryptBytes(text);
    return text;
}

// Builds the JSON of one data list in which each entry points to the same template, by key and by
// guid. Names go in unescaped and must not contain quotes or backslashes.
std::string List(const std::vector<std::string>& names) {
    std::string entries;
    for (const std::string& name : names) {
        // A comma goes before each entry but the first, so an empty list of names still gives
        // valid JSON.
        if (!entries.empty()) entries += ",";
        entries += R"({"shortName":")" + name + R"(","fileKey":")" + TICKER + R"(","assetReference":")" +
                   packtest::GuidOf(TICKER) + "\"}";
    }
    return R"({"resConfigList":[)" + entries + "]}";
}

// Makes a single-coloured RGBA image, four bytes per pixel and w * 4 bytes per row.
std::string Png(int w, int h) {
    const std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h * 4), 200);
    std::string png;
    // stb takes a plain function pointer, so the lambda captures nothing and reaches the string
    // through the context pointer. It appends, so the result is right however many pieces arrive.
    stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), static_cast<std::size_t>(size)); },
                           &png, w, h, 4, pixels.data(), w * 4);
    return png;
}

const char* BATTLE = "Assets/Scenes/Battle.scene.json";

const char* DEMO_JSON = R"({"title":"Demo","levels":[1,2,3]})";

std::vector<Entry> Content() {
    std::vector<Entry> entries = {
        {TICKER, "template", R"({"name":"Ticker","components":[{"type":"LuaComponent","script":"Ticker"}],
                                "children":[{"name":"Body"}]})"},
        {POOLED, "template", R"({"name":"Pooled","components":[{"type":"LuaComponent","script":"Pooled"}],
                                "children":[{"name":"Hidden",
                                             "components":[{"type":"LuaComponent","script":"Pooled"}]},
                                            {"name":"Plain"}]})"},
        {"Assets/Data/Readme.txt", "text", "plain words"},
        {"Assets/Data/Demo.bytes", "text", Enciphered(DEMO_JSON)},
        {"Assets/Data/Plain.bytes", "text", "  {\"plain\":true}"},
        {"Assets/Other/Demo.bytes", "text", Enciphered(DEMO_JSON)},
        {"Assets/Audio/Beep.wav", "audio", Wav(800)},
        {"Assets/Art/Icon.png", "sprite", Png(4, 2)},
        {BATTLE, "scene", R"({"name":"Battle","roots":[{"name":"Arena"}]})"},
    };
    for (const char* name : DataResource::LIST_NAMES)
        entries.push_back({std::string(DataResource::ADDRESS_PREFIX) + name + DataResource::ADDRESS_SUFFIX, "data",
                           List({std::string(name) + "Ticker", "HeroView"})});
    return entries;
}

// Gives each test a fresh engine with packaged content and a running Lua host. Tests drive the
// host through Run and Eval and let frames pass with the RunUntil helpers, since loads only end in
// later frames.
class AssetBindingsTest : public packtest::PackagedContentTest {
protected:
    // The order matters: static loader state is cleared first, then the component factories, the
    // list decoder and the bindings are registered, then the content is packaged. The host comes
    // last, when everything its scripts may call or load is in place.
    void SetUp() override {
        PackagedContentTest::SetUp();
        AddressableLoader::ResetForTests();
        LuaManager::SetTestModeForTests(std::nullopt);
        LuaComponent::RegisterComponentFactories();
        ResConfigList::RegisterDecoder();
        RegisterAssetBindings();
        Package(Content());
        host = StartHost();
    }
    // The engine goes down before the loader state and the singletons are reset, so objects that
    // are still alive can use them while they are destroyed. The bindings leave the registry last,
    // so the next test can register them again.
    void TearDown() override {
        DataResource::Clear();
        engine_.reset();
        AddressableLoader::ResetForTests();
        SingletonRegistry::ResetAllForTests();
        lua::Bindings::Unregister("assets");
        PackagedContentTest::TearDown();
    }

    // The returned pointer does not own the host; it belongs to its scene object and dangles once
    // that is destroyed.
    LuaManager* StartHost() {
        LuaManager* h = engine::SceneObject::Create("LuaManager")->AddComponent<LuaManager>();
        // The length comes from string_view, so the closing zero byte of the literal stays out of
        // the chunk.
        h->Initialize({{"Main", std::vector<std::uint8_t>(MAIN, MAIN + std::string_view(MAIN).size())}});
        return h;
    }
    // Needs a live host. Between a restart and the next StartHost, neither this nor Eval may be
    // called.
    void Run(const std::string& code) { host->luaEnv()->DoString(code); }
    template <class T>
    T Eval(const std::string& expression) {
        // The text is placed behind "return ", so it must be an expression and not a statement.
        // Only the first result is read, and there must be at least one: a call that returns
        // nothing would leave front() without an element.
        return host->luaEnv()->DoString("return " + expression).front().As<T>();
    }
    // The error of running `code` protected ("" when it ran fine).
    std::string ErrorOf(const std::string& code) {
        // Statements are not expressions, so the code is wrapped in a function that is called on
        // the spot. tostring makes error values that are no strings readable too.
        return Eval<std::string>("(function() local ok, e = pcall(function() " + code +
                                 " end) if ok then return '' end return tostring(e) end)()");
    }
    bool LoadsDone() {
        // Waits on the loader's own count, so it also works for loads without a callback and after
        // the Lua environment is gone.
        return RunUntil([] { return AddressableLoader::assetLoadingCount() == 0; });
    }
    // Frames until the Lua expression is true.
    bool RunUntilLua(const std::string& expression) {
        // The expression is evaluated anew on each check, so it should have no side effects.
        return RunUntil([&] { return Eval<bool>(expression); });
    }

    LuaManager* host = nullptr;
};

// ------------------------------------------------------------------ templates with script components

struct PrefabCase {
    const char* name;
    // KEY and REF stand for the quoted template key and an AssetReference built from its guid; the
    // test fills them in before the call.
    const char* call;  // Lua; `stage` is the parent, the callback stores the instance in `loaded`
    engine::Vector3 position;
};

// Runs the same life cycle for each way to call LoadPrefab: load, check parent and position, count
// ticks, destroy, and make sure that the ticking stops and nothing stays held.
TEST_F(AssetBindingsTest, TemplatesLoadedFromLuaTickTheirScriptComponentEveryFrame) {
    const std::string key = std::string("'") + TICKER + "'";
    const std::string ref = "AssetReference('" + packtest::GuidOf(TICKER) + "')";
    const std::vector<PrefabCase> cases = {
        {"short form", "AddressableLoader.LoadPrefab(KEY, nil, stage, function(go) loaded = go end)", {}},
        {"placed, releasable", "AddressableLoader.LoadPrefab(KEY, nil, stage, Engine.Vector3(1, 2, 3), Engine.Quaternion.identity, "
                               "function(go) loaded = go end, true)", {1, 2, 3}},
        {"by reference", "AddressableLoader.LoadPrefab('no/such/key', REF, stage, Engine.Vector3(0, 5, 0), nil, function(go) loaded = go end)",
         {0, 5, 0}},
        {"key without Assets/", "AddressableLoader.LoadPrefab('Prefabs/Ticker.template.json', nil, stage, function(go) loaded = go end)", {}},
    };
    for (const PrefabCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string call = c.call;
        // Replaces the first match only, which is enough as each call holds a placeholder at most
        // once. The search is case-sensitive, so 'no/such/key' in the reference row stays as it
        // is.
        if (const auto at = call.find("KEY"); at != std::string::npos) call.replace(at, 3, key);
        if (const auto at = call.find("REF"); at != std::string::npos) call.replace(at, 3, ref);
        // Clears what the previous case left behind. With `loaded` still set, the wait below would
        // end at once with the old instance.
        Run("loaded = nil; ticks = 0; stage = Engine.SceneObject.Create('Stage')");
        Run(call);
        // The load has only been started here: no callback may run inside the call itself.
        EXPECT_EQ(AddressableLoader::assetLoadingCount(), 1);
        ASSERT_TRUE(RunUntilLua("loaded ~= nil"));
        EXPECT_EQ(AddressableLoader::assetLoadingCount(), 0);
        // Safe to read only after the wait above succeeded, which is why that is an ASSERT and not
        // an EXPECT.
        auto* go = Eval<engine::SceneObject*>("loaded");
        ASSERT_NE(go, nullptr);
        EXPECT_TRUE(Eval<bool>("loaded.node.parent == stage.node"));
        EXPECT_TRUE(go->activeInHierarchy());
        const engine::Vector3 p = go->node().localPosition();
        EXPECT_FLOAT_EQ(p.x, c.position.x);
        EXPECT_FLOAT_EQ(p.y, c.position.y);
        EXPECT_FLOAT_EQ(p.z, c.position.z);
        ASSERT_NE(go->GetComponent<LuaComponent>(), nullptr);

        // The component may already have ticked in the frames of the wait, so the difference is
        // checked: three frames must add exactly three.
        const int before = Eval<int>("ticks");
        Frames(3);
        EXPECT_EQ(Eval<int>("ticks") - before, 3);
        lua::Table table = go->GetComponent<LuaComponent>()->GetLuaTable();
        // `ticks` was set to 0 before the load and `count` starts with the instance, so they are
        // equal only if this one component made all the ticks.
        EXPECT_EQ(table.Get<int>("count"), Eval<int>("ticks"));  // the component's own table is ticked

        // Destroy gives the instance back: no more ticks, nothing tracked.
        Run("AddressableLoader.Destroy(loaded)");
        // One frame passes before the count is read, so a tick in the frame of the destruction
        // does not matter; the two frames after it must add none.
        Frames(1);
        const int after = Eval<int>("ticks");
        Frames(2);
        EXPECT_EQ(Eval<int>("ticks"), after);
        EXPECT_EQ(AddressableLoader::releasableGameObjectCount(), 0u);
        Run("Engine.Object.DestroyImmediate(stage)");
    }
    // Checked after all the cases, so a handle leaked by any one of the call forms shows up here.
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);
}

// ------------------------------------------------------------------ texts and assets

struct TextCase {
    const char* key;
    const char* expected;  // nullptr: nil
};

// Loads each text through Lua and tells three results apart: deciphered or plain text, the
// untouched bytes of a file outside Assets/Data/, and nil for a missing key.
TEST_F(AssetBindingsTest, LoadTextDeciphersGameDataAndReportsMissingKeysAsNil) {
    const std::vector<TextCase> cases = {
        {"Assets/Data/Readme.txt", "plain words"},
        {"Assets/Data/Demo.bytes", DEMO_JSON},          // enciphered data file
        {"Data/Demo.bytes", DEMO_JSON},                 // the key gets its "Assets/" start
        {"Assets/Data/Plain.bytes", "  {\"plain\":true}"},
        {"Assets/Other/Demo.bytes", nullptr},           // outside Assets/Data/: never deciphered
        {"Assets/Data/Missing.json", nullptr},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.key);
        // The log is emptied for each case, so an error line found below comes from this load.
        log_.clear();
        // `text` starts as 'unset' so that a callback with nil differs from no callback. The wait
        // needs `done` for the same reason: nil in `text` could not signal the end.
        Run(std::string("done = false; text = 'unset'; AddressableLoader.LoadText('") + c.key +
            "', nil, function(t) done = true; text = t end)");
        ASSERT_TRUE(RunUntilLua("done"));
        // This row also has nullptr as its expected value, but its text is not nil: the enciphered
        // bytes arrive unchanged. Without this branch it would be checked as a missing key.
        if (std::string(c.key) == "Assets/Other/Demo.bytes") {
            EXPECT_EQ(Eval<std::string>("text"), Enciphered(DEMO_JSON));
        } else if (c.expected) {
            EXPECT_EQ(Eval<std::string>("text"), c.expected);
        } else {
            EXPECT_TRUE(Eval<bool>("text == nil"));
            EXPECT_TRUE(LoggedContains(engine::LogType::Error, "InvalidKeyException: no location for key Assets/Data/Missing.json"))
                << "no log line for the missing key";
        }
        EXPECT_EQ(AddressableLoader::assetLoadingCount(), 0);
    }
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);  // texts give their asset back
}

// Checks who owns a loaded asset: the script holds it from the callback until it calls Release,
// while a failed load or one without a callback leaves no hold behind.
TEST_F(AssetBindingsTest, LoadedAssetsAreHeldUntilTheScriptReleasesThem) {
    Run("clip = nil; done = false; AddressableLoader.LoadAudioClip('Assets/Audio/Beep.wav', nil, function(c) clip = c; done = true end)");
    ASSERT_TRUE(RunUntilLua("done"));
    EXPECT_EQ(Eval<std::string>("clip.typeName"), "AudioClip");
    // Both numbers come from the header written by Wav(800), so they show that the clip was really
    // decoded.
    EXPECT_EQ(Eval<int>("clip.frequency"), 8000);
    EXPECT_EQ(Eval<int>("clip.samples"), 800);
    EXPECT_GT(content::Addressables::ActiveOperationCount(), baselineOperations);  // held by the load
    EXPECT_TRUE(Eval<bool>("AddressableLoader.Release(clip)"));
    // The first Release used up the only hold, so a second one reports false and must not push the
    // operation count below the baseline.
    EXPECT_FALSE(Eval<bool>("AddressableLoader.Release(clip)"));  // one hold per load
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);

    // A missing asset calls back with nil and holds nothing; a load without callback holds nothing.
    Run("done = false; AddressableLoader.LoadSprite('Assets/None.png', nil, function(s) done = (s == nil) end)");
    ASSERT_TRUE(RunUntilLua("done"));
    Run("AddressableLoader.LoadAudioClip('Assets/Audio/Beep.wav', nil)");
    // There is no callback to wait for here, so the loading count shows the end.
    ASSERT_TRUE(LoadsDone());
    Frames(1);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);
}

TEST_F(AssetBindingsTest, SpritesTexturesAndScenesFromLua) {
    // A sprite tracked for an owner is given back once the owner is gone.
    Run("s = nil; AddressableLoader.LoadSprite('Assets/Art/Icon.png', nil, function(x) s = x end)");
    ASSERT_TRUE(RunUntilLua("s ~= nil"));
    // Packs both sizes into one number: 4 * 10 + 2 = 42. Swapped sides would give 24.
    EXPECT_EQ(Eval<int>("s.texture.width * 10 + s.texture.height"), 42);
    EXPECT_FLOAT_EQ(Eval<float>("s.pivot.x"), 0.5f);
    EXPECT_GT(content::Addressables::ActiveOperationCount(), baselineOperations);
    // From here the tracker holds the sprite for the owner, so the script makes no Release call of
    // its own.
    Run("owner = Engine.SceneObject.Create('Owner'); AddressableLoader.TrackSprite(owner, s)");
    EXPECT_EQ(AddressableLoader::imageTrackerCount(), 1u);
    Run("AddressableLoader.ClearSprites()");
    EXPECT_EQ(AddressableLoader::imageTrackerCount(), 1u);  // the owner still lives
    // The destroyed owner alone gives nothing back; the next ClearSprites call notices it and
    // drops the hold.
    Run("Engine.Object.DestroyImmediate(owner); AddressableLoader.ClearSprites()");
    EXPECT_EQ(AddressableLoader::imageTrackerCount(), 0u);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);

    // Loads the same picture as a texture, with a key that lacks its "Assets/" start.
    Run("t = nil; AddressableLoader.LoadTexture('Art/Icon.png', nil, function(x) t = x end)");
    ASSERT_TRUE(RunUntilLua("t ~= nil"));
    EXPECT_EQ(Eval<std::string>("t.typeName"), "Texture2D");
    EXPECT_TRUE(Eval<bool>("AddressableLoader.Release(t)"));
    EXPECT_TRUE(Eval<bool>("AddressableLoader.LoadSpriteByBase64('no comma here') == nil"));

    Run("scene = nil; AddressableLoader.LoadScene(AssetReference('" + packtest::GuidOf(BATTLE) +
        "'), Engine.LoadSceneMode.Additive, function(x) scene = x end)");
    // The flag must be up as soon as the call returns, before a frame has passed.
    EXPECT_TRUE(Eval<bool>("AddressableLoader.isLoadingScene"));
    ASSERT_TRUE(RunUntilLua("scene ~= nil"));
    EXPECT_EQ(Eval<std::string>("scene.name"), "Battle");
    EXPECT_TRUE(Eval<bool>("scene:IsValid()"));
    EXPECT_EQ(AddressableLoader::loadedSceneCount(), 1u);
    // Unloading goes by the scene's name, "Battle" from its JSON, and the callback gets that name
    // back.
    Run("unloaded = nil; AddressableLoader.UnloadScene('Battle', function(name) unloaded = name end)");
    ASSERT_TRUE(RunUntilLua("unloaded == 'Battle'"));
    EXPECT_EQ(AddressableLoader::loadedSceneCount(), 0u);
    EXPECT_FALSE(Eval<bool>("AddressableLoader.isLoadingScene or AddressableLoader.isUnloadingScene"));
}

TEST_F(AssetBindingsTest, ACallbackThatRaisesIsLoggedAndTheLoaderGoesOn) {
    Run("AddressableLoader.LoadText('Assets/Data/Readme.txt', nil, function(t) error('boom in callback') end)");
    ASSERT_TRUE(LoadsDone());
    Frames(1);
    bool found = false;
    // Lua puts the chunk and line in front of the message, so the check takes only the start of
    // the line and the message, not the full text.
    for (const std::string& line : Logged(engine::LogType::Error))
        found = found || (line.starts_with("LuaException: ") && line.find("boom in callback") != std::string::npos);
    EXPECT_TRUE(found) << "no \"LuaException: ...boom in callback\" line";
    // A second load of the same key shows that the error left neither the loader nor the
    // environment stuck.
    Run("done = false; AddressableLoader.LoadText('Assets/Data/Readme.txt', nil, function(t) done = t end)");
    ASSERT_TRUE(RunUntilLua("done == 'plain words'"));
}

// ------------------------------------------------------------------ restarts

TEST_F(AssetBindingsTest, LoadsThatEndAfterTheEnvironmentIsGoneCallNothingAndGiveEverythingBack) {
    Run("Engine.Debug.Log('probe line')");
    ASSERT_TRUE(LoggedContains(engine::LogType::Log, "probe line"));  // the check below can see a call
    // Starts five loads of different kinds: both template forms, a clip, an enciphered text and a
    // missing key. Each has the same callback, so a single log line would betray a late call from
    // any of them.
    Run("stage = nil\n"
        "local function told() Engine.Debug.Log('called back after restart') end\n"
        "AddressableLoader.LoadPrefab('" + std::string(TICKER) + "', nil, nil, told)\n"
        "AddressableLoader.LoadPrefab('" + std::string(TICKER) + "', nil, nil, Engine.Vector3(1, 1, 1), nil, told)\n"
        "AddressableLoader.LoadAudioClip('Assets/Audio/Beep.wav', nil, told)\n"
        "AddressableLoader.LoadText('Assets/Data/Demo.bytes', nil, told)\n"
        "AddressableLoader.LoadText('Assets/Data/Missing.json', nil, told)");
    // Guards the scenario: had a load already ended here, the restart would no longer meet it
    // while running.
    ASSERT_EQ(AddressableLoader::assetLoadingCount(), 5);  // none has ended yet
    // The restart: the host and its environment go away before any load ended.
    host->SetDisposeLuaEnvWhenDestroy(true);
    engine::DestroyImmediate(&host->sceneObject());
    // The pointer dangles after the destruction. Clearing it makes a forgotten Run or Eval fail at
    // once instead of touching freed memory.
    host = nullptr;

    // From here until the new host starts, only checks on the C++ side are possible.
    ASSERT_TRUE(LoadsDone());
    Frames(2);
    EXPECT_FALSE(LoggedContains(engine::LogType::Log, "called back after restart"));
    // The two template loads still finish and make instances that no script will ever receive, so
    // the loader itself must release them.
    EXPECT_EQ(AddressableLoader::releasableGameObjectCount(), 0u);  // the instances were released
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);
    EXPECT_TRUE(engine::FindObjectsOfType<LuaComponent>(true).empty());  // no orphan instance stays

    // A new environment loads as before.
    host = StartHost();
    Run("loaded = nil; AddressableLoader.LoadPrefab('" + std::string(TICKER) + "', nil, nil, function(go) loaded = go end)");
    ASSERT_TRUE(RunUntilLua("loaded ~= nil"));
}

// ------------------------------------------------------------------ bad arguments

TEST_F(AssetBindingsTest, BadArgumentsRaiseLuaErrorsNamingTheArgument) {
    // The Lua variable still refers to the object after its destruction. That gives the
    // "destroyed" row an argument of the right type but no longer usable.
    Run("gone = Engine.SceneObject.Create('Gone'); Engine.Object.DestroyImmediate(gone)");
    // Pairs a call with a part of its error text; some parts stop early where the rest is of no
    // interest. The two rows with a fifth argument after the callback show the order of checks:
    // the number fails on its type, the valid quaternion because nothing may follow the callback.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"AddressableLoader.LoadText(42, nil, nil)", "bad argument #1 to 'AddressableLoader.LoadText' (string expected, got number)"},
        {"AddressableLoader.LoadText('a', 'guid', nil)", "bad argument #2 to 'AddressableLoader.LoadText' (AssetReference expected"},
        {"AddressableLoader.LoadText('a', nil, 5)", "bad argument #3 to 'AddressableLoader.LoadText' (function expected, got number)"},
        {"AddressableLoader.LoadPrefab('a', nil, nil, 5)", "bad argument #4 to 'AddressableLoader.LoadPrefab' (Engine.Vector3 or function expected, got number)"},
        {"AddressableLoader.LoadPrefab('a', nil, nil, function() end, 1)", "bad argument #5 to 'AddressableLoader.LoadPrefab' (Engine.Quaternion expected, got number)"},
        {"AddressableLoader.LoadPrefab('a', nil, nil, function() end, Engine.Quaternion.identity)",
         "bad argument #5 to 'AddressableLoader.LoadPrefab' (no value expected after the callback)"},
        {"AddressableLoader.LoadPrefab('a', nil, gone)", "bad argument #3 to 'AddressableLoader.LoadPrefab' (attempt to use a destroyed Engine.SceneObject)"},
        {"AddressableLoader.LoadPrefab('a', nil, nil, Engine.Vector3(), 'x')", "bad argument #5 to 'AddressableLoader.LoadPrefab'"},
        {"AddressableLoader.LoadScene(AssetReference('x'), 7, nil)", "bad argument #2 to 'AddressableLoader.LoadScene' (Engine.LoadSceneMode expected"},
        {"AddressableLoader.TrackSprite(Engine.SceneObject.Create('o'), 3)", "bad argument #2 to 'AddressableLoader.TrackSprite'"},
        {"AddressableLoader.Release('clip')", "bad argument #1 to 'AddressableLoader.Release'"},
        {"AddressableManager.GetDownloadSize('Default', nil)", "bad argument #1 to 'AddressableManager.GetDownloadSize' (table expected, got string)"},
        {"AddressableManager.GetDownloadSize({'Default', 3}, nil)", "element 2"},
        {"Crypt.CryptBytes(nil)", "bad argument #1 to 'Crypt.CryptBytes' (string expected, got nil)"},
        {"DataResource.LoadDataConfig(true)", "bad argument #1 to 'DataResource.LoadDataConfig' (function expected, got boolean)"},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        // A call that raises nothing gives "", which contains none of the expected parts, so it
        // fails too. The second ErrorOf runs only to print the message of a failed check.
        EXPECT_NE(ErrorOf(code).find(expected), std::string::npos) << ErrorOf(code);
    }
    // Nothing was started by the refused calls, and the environment works on.
    EXPECT_EQ(AddressableLoader::assetLoadingCount(), 0);
    // The refusal must come before an asset is requested, or an operation would stay open here.
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);
    Run("done = false; AddressableLoader.LoadText('Assets/Data/Readme.txt', nil, function(t) done = t end)");
    EXPECT_TRUE(RunUntilLua("done == 'plain words'"));
}

// ------------------------------------------------------------------ data lists, pool, services

TEST_F(AssetBindingsTest, DataListsFeedThePoolFromLua) {
    GameObjectPool* pool = engine::SceneObject::Create("GameObjectPool")->AddComponent<GameObjectPool>();
    pool->Init();
    // `ok` starts as nil so that the wait ends for success and failure alike; the next check then
    // demands true.
    Run("ok = nil; DataResource.LoadDataConfig(function(r) ok = r end)");
    ASSERT_TRUE(RunUntilLua("ok ~= nil"));
    ASSERT_TRUE(Eval<bool>("ok"));
    EXPECT_EQ(Eval<int>("DataResource.GetList('UIPrefabConfig').Count"), 2);
    EXPECT_TRUE(Eval<bool>("DataResource.ConfigMap.AudioFileConfig:HasConfig('heroview')"));
    // The index counts from 0, also seen from Lua: HeroView is the second entry, hence 1. The
    // lookup ignores case, as in the check above.
    EXPECT_EQ(Eval<int>("DataResource.GetList('UIPrefabConfig'):TryGetResConfigListIndexByShortName('HEROVIEW')"), 1);
    EXPECT_TRUE(Eval<bool>("DataResource.GetList('UIPrefabConfig'):GetConfig('nothing') == nil"));
    EXPECT_TRUE(Eval<bool>("DataResource.GetList('nothing') == nil"));

    // `cfg` stays a global because the later steps use it again, for the count by guid and for the
    // second load.
    Run("cfg = DataResource.GetList('UIPrefabConfig'):GetConfig('HeroView'); go = nil\n"
        "GameObjectPool.Instance:LoadPrefab(cfg, nil, Engine.Vector3(0, 1, 0), function(o) go = o end)");
    ASSERT_TRUE(RunUntilLua("go ~= nil"));
    EXPECT_EQ(Eval<std::string>("cfg.fileKey"), TICKER);
    const int before = Eval<int>("ticks");
    Frames(2);
    EXPECT_EQ(Eval<int>("ticks") - before, 2);

    // Recycled: dormant below the pool root, no ticks; the next load hands out the same instance.
    Run("GameObjectPool.Instance:Recycle(go)");
    EXPECT_EQ(Eval<int>("GameObjectPool.Instance:PooledCount()"), 1);
    // Counts by the guid of the asset, which here must equal the total, as only one instance is
    // pooled.
    EXPECT_EQ(Eval<int>("GameObjectPool.Instance:PooledCount(cfg.assetReference.AssetGUID)"), 1);
    const int pooled = Eval<int>("ticks");
    Frames(2);
    EXPECT_EQ(Eval<int>("ticks"), pooled);
    Run("again = nil; GameObjectPool.Instance:LoadPrefab(cfg, nil, nil, function(o) again = o end)");
    ASSERT_TRUE(RunUntilLua("again ~= nil"));
    // Compares identity, not content: the pool must return the recycled instance and not make a
    // second one.
    EXPECT_TRUE(Eval<bool>("again == go"));
    EXPECT_EQ(pool->PooledCount(), 0u);
    // The instance was dormant in the pool, so this shows that handing it out wakes its script
    // component again.
    const int out = Eval<int>("ticks");
    Frames(2);
    EXPECT_EQ(Eval<int>("ticks") - out, 2);
    // With recycling off, Recycle destroys the instance instead of keeping it. The frame after it
    // lets the destruction finish before IsNull is asked.
    Run("GameObjectPool.Instance.recycleEnabled = false; GameObjectPool.Instance:Recycle(again)");
    Frames(1);
    EXPECT_TRUE(Eval<bool>("IsNull(again)"));
}

// The pool tells every script component of an instance, the inactive child's too, when the
// instance goes in and comes out; a hook that raises does not stop the others.
TEST_F(AssetBindingsTest, PoolHooksReachEveryScriptComponentOnRecycleAndReuse) {
    engine::SceneObject::Create("GameObjectPool")->AddComponent<GameObjectPool>()->Init();
    Run(std::string("key = '") + POOLED + "'; ref = AssetReference('" + packtest::GuidOf(POOLED) + "')\n" +
        "go = nil; GameObjectPool.Instance:LoadPrefab(key, ref, nil, Engine.Vector3(0, 0, 0), function(o) go = o end)");
    ASSERT_TRUE(RunUntilLua("go ~= nil"));
    Run("poolTrace = {}; GameObjectPool.Instance:Recycle(go)");
    EXPECT_EQ(Eval<std::string>("table.concat(poolTrace, ',')"), "OnDestroy:Pooled(Clone),OnDestroy:Hidden");
    Run("poolTrace = {}; again = nil; GameObjectPool.Instance:LoadPrefab(key, ref, nil, nil, function(o) again = o end)");
    ASSERT_TRUE(RunUntilLua("again ~= nil"));
    EXPECT_TRUE(Eval<bool>("again == go"));
    EXPECT_EQ(Eval<std::string>("table.concat(poolTrace, ',')"), "ReinitFromPool:Pooled(Clone),ReinitFromPool:Hidden");

    Run("classes.Pooled.OnDestroy = function(self) poolTrace[#poolTrace + 1] = 'raised'; error('hook fault') end\n"
        "poolTrace = {}; GameObjectPool.Instance:Recycle(go)");
    EXPECT_EQ(Eval<std::string>("table.concat(poolTrace, ',')"), "raised,raised");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "hook fault"));
    EXPECT_EQ(Eval<int>("GameObjectPool.Instance:PooledCount()"), 1);

    // Many cycles: one pooled instance, one object, one set of hooks per cycle.
    Run("classes.Pooled.OnDestroy = nil; poolTrace = {}\n"
        "for i = 1, 100 do\n"
        "  local o = GameObjectPool.Instance:GetFromPool(ref); o.node:SetParent(nil, false); GameObjectPool.Instance:Recycle(o)\n"
        "end");
    EXPECT_EQ(Eval<int>("#poolTrace"), 200);
    EXPECT_EQ(Eval<int>("GameObjectPool.Instance:PooledCount()"), 1);
    EXPECT_EQ(Eval<int>("GameObjectPool.Instance.poolRoot.node.childCount"), 1);
}

TEST_F(AssetBindingsTest, UrlImagesFromLua) {
    testsupport::HttpServer server;
    server.Serve("/banner.png", testsupport::HttpReply::Text(200, Png(4, 2), "image/png"));
    server.Serve("/gone.png", testsupport::HttpReply::Status(404));
    Run("answers = {}\n"
        "local function keep(ok, sprite, code) answers[#answers + 1] = tostring(ok) .. ' ' .. tostring(sprite ~= nil) .. ' ' .. code end\n"
        "LoadUrlImage.LoadSprite('" + server.Url("/banner.png") + "', keep, true)\n"
        "LoadUrlImage.LoadSprite('" + server.Url("/gone.png") + "', keep)");
    ASSERT_TRUE(RunUntilLua("#answers == 2"));
    Frames(2);
    Run("table.sort(answers)");  // the two end in either order
    EXPECT_EQ(Eval<std::string>("table.concat(answers, ',')"), "false false 404,true true 0");
    EXPECT_EQ(server.RequestCount(), 2u);
}

// Walks through the smaller services in one go, with real files in the test's own folder.
TEST_F(AssetBindingsTest, FileServicesAndHelpersFromLua) {
    const fs::path root = dir.path() / "files";
    fs::create_directories(root / "src" / "Data");
    testsupport::WriteFile(root / "src" / "Data" / "Demo.bytes", Enciphered(DEMO_JSON));
    testsupport::WriteFile(root / "src" / "note.txt", "note");
    // The path is pasted into a Lua string in single quotes, so it must not contain a quote or a
    // backslash. The closing slash lets the scripts append names directly.
    Run("root = '" + root.string() + "/'");

    // Lua strings may hold zero bytes. The round trip shows that the binding passes the full
    // length and does not stop at the first one.
    EXPECT_TRUE(Eval<bool>("Crypt.CryptBytes(Crypt.CryptBytes('abc\\0def')) == 'abc\\0def'"));
    // The parallel form must give the same bytes as the serial one, so that either can read what
    // the other wrote.
    EXPECT_TRUE(Eval<bool>("Crypt.CryptBytesParallel('" + std::string(DEMO_JSON) + "') == Crypt.CryptBytes('" + DEMO_JSON + "')"));
    // An opening brace marks plain JSON, also behind a blank, and nil counts as not enciphered.
    EXPECT_TRUE(Eval<bool>("Crypt.IsEncrypted(Crypt.CryptBytes('{}')) and not Crypt.IsEncrypted(' {}') and not Crypt.IsEncrypted(nil)"));
    EXPECT_TRUE(Eval<bool>("Crypt.CryptCurrency(Crypt.CryptCurrency('123')) == '123' and Crypt.CryptCurrency(nil) == ''"));
    EXPECT_EQ(Eval<std::string>("CDNLoader.LoadText(root .. 'src/Data/Demo.bytes')"), DEMO_JSON);
    EXPECT_TRUE(Eval<bool>("CDNLoader.LoadText(root .. 'src/none.txt') == nil"));
    // `got` is returned straight after the call, so the callback must run before LoadImage
    // returns. A file that is no image gives nil.
    EXPECT_TRUE(Eval<bool>("(function() local got = 'unset' CDNLoader.LoadImage(root .. 'src/note.txt', function(s) got = s end) return got == nil end)()"));

    EXPECT_TRUE(Eval<bool>("ZipHelper.CreateZip(root .. 'src', root .. 'out.zip')"));
    EXPECT_TRUE(Eval<bool>("ZipHelper.UnZip(root .. 'out.zip', root .. 'unzipped')"));
    // Reading the file back from the unpacked folder also shows that names in the archive are
    // relative to 'src'.
    EXPECT_EQ(testsupport::ReadFile(root / "unzipped" / "note.txt"), "note");
    EXPECT_FALSE(Eval<bool>("ZipHelper.UnZip(root .. 'missing.zip')"));

    // Download sizes of the packaged content (nothing remote): through the class and the instance.
    engine::SceneObject::Create("AddressableManager")->AddComponent<AddressableManager>();
    // The first call goes through the class with a dot, the second through the instance with a
    // colon, which passes the instance as an extra first argument. Both forms must find the label
    // table.
    Run("sizes = {}\n"
        "AddressableManager.GetDownloadSize({AddressableLabel.Default}, function(b) sizes[1] = b end)\n"
        "AddressableManager.Instance:GetDownloadSize({AddressableLabel.Default}, function(b) sizes[2] = b end)");
    ASSERT_TRUE(RunUntilLua("sizes[1] ~= nil and sizes[2] ~= nil"));
    EXPECT_EQ(Eval<double>("sizes[1] + sizes[2]"), 0.0);
    EXPECT_EQ(Eval<double>("AddressableManager.GetDownloadSizeSync({'Default', 'Lua'})"), 0.0);
    EXPECT_FALSE(Eval<bool>("AddressableManager.IsDownloading"));

    // The parts are compared as numbers: 10 is greater than 9, while as text "10" would come
    // before "9".
    EXPECT_EQ(Eval<int>("AddressableManager.CompareVersion('1.2.10', '1.2.9')"), 1);
    // The function returns more than one value, and select(2, ...) picks the unit: 3 * 1024 * 1024
    // bytes are given in MB.
    EXPECT_EQ(Eval<std::string>("select(2, AddressableManager.GetFormattedDownloadSize(3 * 1024 * 1024))"), "MB");
    EXPECT_EQ(Eval<std::string>("AddressableLabel.Default .. AddressableLabel.Lua"), "DefaultLua");
    EXPECT_EQ(Eval<std::string>("AddressableLoader.ValidateFileKey('Data/x')"), "Assets/Data/x");
}

}  // namespace
