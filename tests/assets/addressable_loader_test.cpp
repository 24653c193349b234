// AddressableLoader against content built by the content build: templates, scenes, texts with the
// deciphering rule, sprites, textures, audio, Base64 sprites, tracking and release, counters.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "assets/addressable_loader.h"
#include "assets/crypt.h"
#include "boot/project_config.h"
#include "hotfix_fixture.h"
#include "support/fixture_file.h"
#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "sdk/firebase_manager.h"

namespace hotfixtest {
namespace {

// Taken from ProjectConfig, not spelled out, so the pack that SetUp builds follows that constant
// when it changes.
const std::string PACKAGED = ProjectConfig::CLIENT_INPACK_VERSION;

// Low byte first, the order RIFF fields need whatever the host's own byte order: 16 becomes 10 00
// in hex.
void Put16(std::string& s, int v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Same order as Put16 over four bytes: 8000 is 0x1F40 and becomes 40 1F 00 00. Bits above the low
// 32 of `v` are dropped.
void Put32(std::string& s, std::int64_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Write callback in the form stb asks for. `context` is the string given to
// stbi_write_png_to_func, and appending keeps the result right even if the output comes in several
// pieces.
void AppendTo(void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size)); }

// A PNG of w x h pixels.
std::string MakePng(int w, int h) {
    // Four bytes a pixel, row after row without padding. The x * 40 and y * 40 shades stay
    // distinct up to index 6 (240); from 7 on the cast to a byte wraps.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rgba.insert(rgba.end(), {200, static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 40), 255});
    std::string s;
    // The last argument is the row stride in bytes and must match the packing above: a 3 x 2 image
    // has rows of 12 bytes, 24 in all.
    stbi_write_png_to_func(AppendTo, &s, w, h, 4, rgba.data(), w * 4);
    return s;
}

// A 16-bit mono WAV of `samples` samples at 8000 Hz.
std::string MakeWav(int samples) {
    std::string s = "RIFF";
    // The RIFF size counts everything after its own field: 4 for "WAVE", 8 + 16 for the fmt chunk,
    // 8 for the data header, then the samples. 800 samples give 36 + 1600 = 1636 in a file of 1644
    // bytes.
    Put32(s, 36 + samples * 2);
    s += "WAVEfmt ";
    // Length of the fmt body that follows, 16 bytes for plain PCM; the six fields below must add
    // up to it (2 + 2 + 4 + 4 + 2 + 2).
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, 1);
    Put32(s, 8000);
    // Bytes per second, derived from the other fields: 8000 samples x 1 channel x 2 bytes. Change
    // the rate, channels or sample width and this and the block size below must change too.
    Put32(s, 16000);
    Put16(s, 2);
    Put16(s, 16);
    s += "data";
    Put32(s, samples * 2);
    // Two bytes of 01 a sample, so each one reads as 0x0101 = 257.
    s.append(static_cast<std::size_t>(samples * 2), '\x01');
    return s;
}

// Standard Base64 with padding, to build the data URLs for LoadSpriteByBase64. Three bytes become
// four letters of six bits each: "ABC" is 0x414243, which splits into 16, 20, 9, 3 and gives
// "QUJD".
std::string Base64(const std::string& in) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for inputs of 0 or 1 bytes, the
    // size being unsigned.
    for (; i + 2 < in.size(); i += 3) {
        // The casts to unsigned char matter: where char is signed, a byte of 0x80 or more would be
        // sign-extended, and v >> 18 would then index far outside the 64 letters. PNG data holds
        // such bytes from its first one on.
        const std::uint32_t v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) | static_cast<unsigned char>(in[i + 2]);
        out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], abc[v & 63]};
    }
    // One byte left over: its 8 bits fill two letters, the low bits zero, and two '=' complete the
    // group. "A" gives "QQ==".
    if (in.size() - i == 1) {
        const std::uint32_t v = static_cast<unsigned char>(in[i]) << 16;
        out += {abc[v >> 18], abc[(v >> 12) & 63], '=', '='};
    } else if (in.size() - i == 2) {
        // Two bytes left over fill three letters and need one '=': "AB" gives "QUI=".
        const std::uint32_t v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
        out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
    }
    return out;
}

// Holds characters beyond ASCII on purpose, so the enciphering round trip is also tried on bytes
// of 0x80 and above. The tests compare whole strings, so a single altered byte shows.
const std::string SECRET = "{\"secret\":\"日本\"}";

// Content for the loader tests, plus helpers that turn its callback style into plain return
// values: each starts a load, runs frames until the callback has set a flag, then hands back what
// it received.
class LoaderTest : public HotfixTest {
protected:
    // The assertion at the end is fatal on purpose: when SetUp fails that way, googletest skips
    // the test body, so no test runs against content that did not initialise.
    void SetUp() override {
        HotfixTest::SetUp();
        // Tests rely on details here: the icon is 3 x 2, the clip is 8000 Hz, Plain.bytes starts
        // with blanks, and both Secret.bytes hold the same text and differ only in folder. The
        // trailing `true` has a text stored enciphered. Far.txt is alone in the remote bundle, so
        // it is the one asset not on the device at the start.
        version_ = BuildPack(dir_.path() / "content", PACKAGED, {{"local", false}, {"remote", true}},
                             {{"Assets/Data/Plain.bytes", "local", "  \n{\"a\":1}", {"Default"}},
                              {"Assets/Data/Secret.bytes", "local", SECRET, {"Default"}, "", true},
                              {"Assets/Other/Secret.bytes", "local", SECRET, {"Default"}, "", true},
                              {"Assets/Prefabs/Hero.template.json", "local", R"({"name":"Hero","children":[{"name":"Body"}]})", {"Default"}},
                              {"Assets/Scenes/Battle.scene.json", "local", R"({"name":"Battle","roots":[{"name":"Arena"}]})", {"Default"}},
                              {"Assets/Images/Icon.png", "local", MakePng(3, 2), {"Default"}},
                              {"Assets/Audio/Click.wav", "local", MakeWav(800), {"Default"}},
                              {"Assets/Remote/Far.txt", "remote", "far", {"Remote"}}});
        ASSERT_TRUE(InitContent(version_));
    }

    // `start` gets the callback to pass on to the loader. T has to be named at the call, since it
    // can't be deduced from a lambda. A null result means the load failed or never called back;
    // the second case also fails the EXPECT.
    template <class T>
    std::shared_ptr<T> Wait(std::function<void(std::function<void(std::shared_ptr<T>)>)> start) {
        std::shared_ptr<T> result;
        bool done = false;
        start([&](std::shared_ptr<T> r) {
            result = std::move(r);
            done = true;
        });
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return result;
    }
    // nullopt is a valid answer here, for a text that can't be loaded, so the separate `done` flag
    // is what tells an answer from no answer yet.
    std::optional<std::string> Text(const std::string& key, std::optional<AssetReference> ref = std::nullopt) {
        std::optional<std::string> text;
        bool done = false;
        AddressableLoader::LoadText(key, std::move(ref), [&](const std::optional<std::string>& t) {
            text = t;
            done = true;
        });
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return text;
    }
    // The placement is fixed at position (1, 2, 3) with a quarter turn about Y; the prefab test
    // checks for these very numbers, so change them together.
    engine::SceneObject* Prefab(const std::string& key, engine::SceneObject* parent, std::optional<AssetReference> ref = std::nullopt) {
        engine::SceneObject* instance = nullptr;
        bool done = false;
        AddressableLoader::LoadPrefab(key, std::move(ref), parent, {1, 2, 3}, engine::Quaternion::Euler({0, 90, 0}),
                                      [&](engine::SceneObject* o) {
                                          instance = o;
                                          done = true;
                                      },
                                      true);
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return instance;
    }
    // Frames until released operations are gone (destroys take effect at the end of a frame).
    void Settle() { Frames(2); }

    // Result of BuildPack. Its `guid` map leads from a full asset key to the GUID an
    // AssetReference needs, so tests need no GUIDs written into them.
    PackedVersion version_;
};

// The prefix is added unless the key already starts with exactly "Assets/". The comparison minds
// case, so "assets/x" is taken for a relative key and ends up below Assets/.
TEST(ValidateFileKey, Table) {
    EXPECT_EQ(AddressableLoader::ValidateFileKey("Data/Hero.bytes"), "Assets/Data/Hero.bytes");
    EXPECT_EQ(AddressableLoader::ValidateFileKey("Assets/Data/Hero.bytes"), "Assets/Data/Hero.bytes");
    EXPECT_EQ(AddressableLoader::ValidateFileKey(""), "Assets/");
    EXPECT_EQ(AddressableLoader::ValidateFileKey("assets/x"), "Assets/assets/x");
}

TEST_F(LoaderTest, TextsFollowTheDecipheringRule) {
    std::string enciphered = SECRET;
    // Works in place, which is why SECRET is copied first. The result is what a caller must see
    // when the loader leaves an enciphered file alone.
    Crypt::CryptBytes(enciphered);
    struct Case {
        std::string key;
        std::optional<std::string> expected;
    };
    // Keys without "Assets/" are completed before the rule is applied: "Data/Plain.bytes" and
    // "Assets/Data/Secret.bytes" both count as lying under Assets/Data. A missing file gives
    // nullopt, not an empty text.
    const std::vector<Case> cases = {
        {"Data/Plain.bytes", "  \n{\"a\":1}"},               // JSON (after blanks): as it is
        {"Assets/Data/Secret.bytes", SECRET},                 // enciphered under Assets/Data: deciphered
        {"Other/Secret.bytes", enciphered},                   // the same file elsewhere: untouched
        {"Data/Missing.bytes", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.key), c.expected) << c.key;
    // Through a reference; the key still decides the rule.
    EXPECT_EQ(Text("Data/Secret.bytes", AssetReference(version_.guid.at("Assets/Data/Secret.bytes"))), SECRET);
    // A text is a copy: nothing stays referenced, nothing counts as loading.
    Settle();
    // No Release call comes before this: LoadText has to give back its own reference once the text
    // is copied out, and the failed load must not leave one behind either.
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
    EXPECT_EQ(AddressableLoader::assetLoadingCount(), 0);
}

TEST_F(LoaderTest, PrefabsAreInstantiatedDormantThenPlacedBelowTheirParent) {
    engine::SceneObject* parent = engine::SceneObject::Create("Parent");
    // A turned and moved parent: the placement is local to it, not in the world.
    parent->node().SetLocalPosition({10, 0, 0});
    // Position and turn both make a world placement show up. From the move alone, world x = 1
    // would read as local 1 - 10 = -9 and fail the exact comparison below.
    parent->node().SetLocalRotation(engine::Quaternion::Euler({0, 0, 45}));
    engine::SceneObject* hero = Prefab("Prefabs/Hero.template.json", parent);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->node().parent(), &parent->node());
    EXPECT_TRUE(hero->activeInHierarchy());
    EXPECT_EQ(hero->node().localPosition(), (engine::Vector3{1, 2, 3}));
    // Angles are compared with a tolerance because they come back out of a quaternion; the
    // position is stored as given and can be compared exactly.
    const engine::Vector3 turned = hero->node().localEulerAngles();
    EXPECT_NEAR(turned.x, 0, 1e-3);
    EXPECT_NEAR(turned.y, 90, 1e-3);
    EXPECT_NEAR(turned.z, 0, 1e-3);
    EXPECT_NE(hero->node().Find("Body"), nullptr);
    ASSERT_NE(AddressableLoadRoot::Instance(), nullptr);
    // The load root stays inactive, so whatever hangs below it is inactive in the hierarchy. The
    // hero being active shows that it was moved away from this root.
    EXPECT_FALSE(AddressableLoadRoot::Instance()->sceneObject().activeSelf());
    EXPECT_EQ(AddressableLoader::releasableGameObjectCount(), 1u);
    // By reference; no parent: a root.
    engine::SceneObject* second = Prefab("ignored", nullptr, AssetReference(version_.guid.at("Assets/Prefabs/Hero.template.json")));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->node().parent(), nullptr);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "Addressable LoadPrefab ignored, " + version_.guid.at("Assets/Prefabs/Hero.template.json")));
    EXPECT_EQ(AddressableLoader::releasableGameObjectCount(), 2u);
    EXPECT_EQ(AddressableLoader::assetLoadingCount(), 0);
    // Destroy releases through the package.
    const engine::Ref<engine::SceneObject> heroRef(hero);
    // Both pointers may dangle once the frames in Settle have run, so the check afterwards goes
    // through the Ref taken beforehand, never through `hero` itself.
    AddressableLoader::Destroy(hero);
    AddressableLoader::Destroy(second);
    Settle();
    EXPECT_FALSE(heroRef);
    EXPECT_EQ(AddressableLoader::releasableGameObjectCount(), 0u);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

TEST_F(LoaderTest, AParentDestroyedBeforeTheInstanceIsReadyGivesNone) {
    engine::SceneObject* parent = engine::SceneObject::Create("Parent");
    // A non-null marker that is never dereferenced. Had it started as nullptr, the check below
    // couldn't tell a callback that delivered nullptr from one that left the variable alone.
    engine::SceneObject* instance = reinterpret_cast<engine::SceneObject*>(1);
    bool done = false;
    AddressableLoader::LoadPrefab("Prefabs/Hero.template.json", std::nullopt, parent, {}, {}, [&](engine::SceneObject* o) {
        instance = o;
        done = true;
    }, false);
    engine::DestroyImmediate(parent);  // gone before any frame could make the instance ready
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(instance, nullptr);
    Settle();
    // The caller got no instance and so can't release one; the loader must have dropped both the
    // instance and its load by itself.
    EXPECT_EQ(AddressableLoader::releasableGameObjectCount(), 0u);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
    EXPECT_EQ(AddressableLoader::assetLoadingCount(), 0);
}

// An object the loader never created has no entry and no load to give back, yet Destroy must still
// remove it, so callers need not know where an object came from.
TEST_F(LoaderTest, DestroyOfAnObjectFromElsewhereDestroysIt) {
    engine::SceneObject* plain = engine::SceneObject::Create("Plain");
    const engine::Ref<engine::SceneObject> ref(plain);
    AddressableLoader::Destroy(plain);
    Settle();
    EXPECT_FALSE(ref);
}

TEST_F(LoaderTest, ClearReleasableGameObjectsReleasesOnlyTheDead) {
    engine::SceneObject* a = Prefab("Prefabs/Hero.template.json", nullptr);
    engine::SceneObject* b = Prefab("Prefabs/Hero.template.json", nullptr);
    ASSERT_TRUE(a && b);
    // This bypasses the loader, whose entry for `a` and the load behind it stay until
    // ClearReleasableGameObjects finds the object dead.
    engine::Destroy(a);  // destroyed without the loader
    Settle();
    // Taken after the destroy has settled and before the clearing, so the drop checked below can
    // only come from ClearReleasableGameObjects.
    const int live = content::Addressables::ActiveOperationCount();
    AddressableLoader::ClearReleasableGameObjects();
    Settle();
    EXPECT_EQ(AddressableLoader::releasableGameObjectCount(), 1u);
    EXPECT_LT(content::Addressables::ActiveOperationCount(), live);
    EXPECT_TRUE(b->IsAlive());
    AddressableLoader::Destroy(b);
    Settle();
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

TEST_F(LoaderTest, SpritesAreReleasedOnceTheirOwnerIsGone) {
    auto sprite = Wait<content::Sprite>([](auto cb) { AddressableLoader::LoadSprite("Assets/Images/Icon.png", std::nullopt, cb); });
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture()->width(), 3);
    engine::SceneObject* owner = engine::SceneObject::Create("Owner");
    engine::SceneObject* keeper = engine::SceneObject::Create("Keeper");
    AddressableLoader::TrackSprite(owner, sprite);
    // Tracking adds an entry but no reference: there are now two entries for a sprite that was
    // loaded once. Whichever owner goes first therefore takes that reference with it, though the
    // other entry remains.
    AddressableLoader::TrackSprite(keeper, sprite);
    AddressableLoader::TrackSprite(nullptr, sprite);  // ignored
    EXPECT_EQ(AddressableLoader::imageTrackerCount(), 2u);
    // Both owners are still alive, so this pass must leave the two entries alone.
    AddressableLoader::ClearSprites();
    EXPECT_EQ(AddressableLoader::imageTrackerCount(), 2u);
    engine::Destroy(owner);
    Settle();
    AddressableLoader::ClearSprites();
    EXPECT_EQ(AddressableLoader::imageTrackerCount(), 1u);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);  // the one reference went with the owner
}

TEST_F(LoaderTest, ScenesLoadAndUnloadByName) {
    std::optional<content::SceneInstance> scene;
    bool loaded = false;
    AddressableLoader::LoadScene(AssetReference(version_.guid.at("Assets/Scenes/Battle.scene.json")), engine::LoadSceneMode::Additive,
                                 [&](const std::optional<content::SceneInstance>& s) {
                                     scene = s;
                                     loaded = true;
                                 });
    // Checked before any frame has run: the flag has to be up as soon as LoadScene returns.
    EXPECT_TRUE(AddressableLoader::isLoadingScene());
    ASSERT_TRUE(RunUntil([&] { return loaded; }));
    ASSERT_TRUE(scene.has_value());
    EXPECT_EQ(scene->name, "Battle");
    EXPECT_FALSE(AddressableLoader::isLoadingScene());
    EXPECT_EQ(AddressableLoader::loadedSceneCount(), 1u);
    EXPECT_NE(engine::SceneManager::GetSceneByName("Battle"), nullptr);
    // A name never loaded calls back at once.
    std::vector<std::string> names;
    AddressableLoader::UnloadScene("Never", [&](const std::string& n) { names.push_back(n); });
    // No frames run between the call and this check, which is what proves the callback came from
    // inside UnloadScene.
    EXPECT_EQ(names, std::vector<std::string>{"Never"});
    AddressableLoader::UnloadScene("Battle", [&](const std::string& n) { names.push_back(n); });
    // Waits for two names because "Never" is already the first; waiting for a non-empty list would
    // end at once, before Battle is unloaded.
    ASSERT_TRUE(RunUntil([&] { return names.size() == 2; }));
    EXPECT_EQ(names.back(), "Battle");
    EXPECT_EQ(AddressableLoader::loadedSceneCount(), 0u);
    EXPECT_FALSE(AddressableLoader::isUnloadingScene());
    EXPECT_EQ(engine::SceneManager::GetSceneByName("Battle"), nullptr);
    Settle();
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

TEST_F(LoaderTest, TexturesAudioAndRelease) {
    auto texture = Wait<content::Texture2D>([](auto cb) { AddressableLoader::LoadTexture("Images/Icon.png", std::nullopt, cb); });
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->height(), 2);
    auto missing = Wait<content::Texture2D>([](auto cb) { AddressableLoader::LoadTexture("Images/None.png", std::nullopt, cb); });
    EXPECT_EQ(missing, nullptr);
    auto byRef = Wait<content::Texture2D>([&](auto cb) {
        AddressableLoader::LoadTexture("", AssetReference(version_.guid.at("Assets/Images/Icon.png")), cb);
    });
    EXPECT_EQ(byRef, texture);  // the same load, shared
    auto clip = Wait<content::AudioClip>([](auto cb) { AddressableLoader::LoadAudioClip("Assets/Audio/Click.wav", std::nullopt, cb); });
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->frequency(), 8000);
    EXPECT_EQ(AddressableLoader::assetLoadingCount(), 0);
    // The texture was loaded twice, by key and by reference, and each load holds its own
    // reference, so the same pointer is released twice. The failed load in between holds none.
    EXPECT_TRUE(AddressableLoader::Release(texture.get()));
    EXPECT_TRUE(AddressableLoader::Release(byRef.get()));
    EXPECT_TRUE(AddressableLoader::Release(clip.get()));
    // Nothing is left to give back, so the answer is false. The pointer itself is still valid, as
    // `clip` keeps the object alive.
    EXPECT_FALSE(AddressableLoader::Release(clip.get()));
    Settle();
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

TEST_F(LoaderTest, FailedLoadsEndTheirCount) {
    auto none = Wait<content::TextAsset>([](auto cb) { AddressableLoader::LoadAsset<content::TextAsset>("Assets/None.txt", std::nullopt, cb); });
    EXPECT_EQ(none, nullptr);
    auto badRef = Wait<content::TextAsset>([](auto cb) {
        AddressableLoader::LoadAsset<content::TextAsset>("Assets/Data/Plain.bytes", AssetReference("00000000000000000000000000000000"), cb);
    });
    ASSERT_NE(badRef, nullptr);  // falls back to the file key
    // The fallback is a normal successful load that holds a reference, so it needs its Release
    // like any other; without it the last check would find an operation still active.
    AddressableLoader::Release(badRef.get());
    EXPECT_EQ(AddressableLoader::assetLoadingCount(), 0);
    Settle();
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

TEST_F(LoaderTest, CallbackFaultsAreLoggedAndTheLoadStillEnds) {
    AddressableLoader::LoadText("Data/Plain.bytes", std::nullopt, [](const std::optional<std::string>&) { throw std::runtime_error("text boom"); });
    AddressableLoader::LoadTexture("Images/Icon.png", std::nullopt, [](std::shared_ptr<content::Texture2D> t) {
        // Released before the throw, because nothing after it runs. Otherwise the texture would
        // stay referenced and the final count would not reach 0.
        AddressableLoader::Release(t.get());
        throw std::runtime_error("texture boom");
    });
    // The count alone is not enough to wait for; the second condition makes sure the texture
    // callback has really run and thrown.
    ASSERT_TRUE(RunUntil([&] { return AddressableLoader::assetLoadingCount() == 0 && LoggedContains(engine::LogType::Error, "texture boom"); }));
    // The two paths word their fault differently: "LuaException: " for a text callback, "Lua
    // callback exception: " for an asset callback.
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "LuaException: text boom"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "Lua callback exception: texture boom"));
    Settle();
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

TEST_F(LoaderTest, TheIntegrityCheckReportsAMissingBundle) {
    EXPECT_TRUE(AddressableLoader::CheckLocalIntegrity(std::nullopt, "Assets/Data/Plain.bytes"));
    EXPECT_TRUE(bi_.empty());
    EXPECT_FALSE(AddressableLoader::CheckLocalIntegrity(std::nullopt, "Assets/Remote/Far.txt"));
    EXPECT_FALSE(AddressableLoader::CheckLocalIntegrity(AssetReference(version_.guid.at("Assets/Remote/Far.txt")), ""));
    // The last field reads asset key, "->", bundle name. The check by reference had an empty key,
    // yet its event names the asset, so the key is looked up from the GUID.
    EXPECT_EQ(bi_, (std::vector<BIEvent>{{"asset", "addr", "", "Assets/Remote/Far.txt->remote"}, {"asset", "addr", "", "Assets/Remote/Far.txt->remote"}}));
    EXPECT_FALSE(AddressableLoader::CheckLocalIntegrity(std::nullopt, ""));
    EXPECT_FALSE(AddressableLoader::CheckLocalIntegrity(std::nullopt, "Assets/None"));

    // Every load checks first: a load whose bundle is not on the device yet is reported once.
    bi_.clear();
    bool done = false;
    AddressableLoader::LoadText("Assets/Remote/Far.txt", std::nullopt, [&](const std::optional<std::string>&) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(bi_, (std::vector<BIEvent>{{"asset", "addr", "", "Assets/Remote/Far.txt->remote"}}));
    bi_.clear();
    done = false;
    AddressableLoader::LoadText("Assets/Data/Plain.bytes", std::nullopt, [&](const std::optional<std::string>&) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_TRUE(bi_.empty()) << "a packaged asset is on the device";
}

TEST_F(LoaderTest, SpritesFromBase64DataUrls) {
    const std::string png = MakePng(4, 5);
    // What precedes the comma is the data URL header, and the rest is decoded. 4 x 5 has unequal
    // sides, so a swap of width and height would be noticed.
    auto sprite = AddressableLoader::LoadSpriteByBase64("data:image/png;base64," + Base64(png));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture()->width(), 4);
    EXPECT_EQ(sprite->texture()->height(), 5);
    EXPECT_EQ(sprite->pivot().x, 0.5f);
    EXPECT_EQ(sprite->rect().width, 4.0f);
    struct Bad {
        std::string text;
        std::string log;
    };
    // One row for each stage that can refuse: no comma at all, letters outside the alphabet, '='
    // in the middle, a length that is no multiple of four, sound Base64 that holds no image, and
    // an image format other than the two accepted.
    for (const auto& b : std::vector<Bad>{{Base64(png), "no ','"},
                                          {"data:image/png;base64,@@@@", "not Base64"},
                                          {"data:image/png;base64,QUJD=QUJD", "not Base64"},
                                          {"data:image/png;base64,QUJ", "not Base64"},
                                          {"data:image/png;base64," + Base64("not an image"), "LoadSpriteByBase64: "},
                                          {"data:image/x-portable-pixmap;base64," + Base64(testsupport::ReadFixtureText("platform/content/data/truncated_19_bytes.pnm")),
                                           "not a PNG or JPEG"}}) {
        EXPECT_EQ(AddressableLoader::LoadSpriteByBase64(b.text), nullptr) << b.text;
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, b.log)) << b.log;
    }
}

// Keeps the crash-report lines instead of handing them to the platform.
class RecordingFirebase : public Vantio::FirebaseManager {
public:
    explicit RecordingFirebase(std::vector<std::string>& lines) : m_lines(lines) {}
    void CrashlyticsLog(const std::string& message) override { m_lines.push_back(message); }

private:
    // A reference, not a copy: Install takes over the recorder, so the test reads and clears the
    // lines through its own vector, which must outlive the recorder.
    std::vector<std::string>& m_lines;
};

TEST_F(LoaderTest, LoggingAndUnloading) {
    std::vector<std::string> crashLog;
    Vantio::FirebaseManager::Install(std::make_unique<RecordingFirebase>(crashLog));
    // Takes the recorder out again on every way out of the test, a failed ASSERT included.
    // Declared after `crashLog`, it is destroyed first, so no line can reach a vector that is
    // already gone.
    struct Uninstall {
        ~Uninstall() { Vantio::FirebaseManager::Install(std::unique_ptr<RecordingFirebase>()); }
    } uninstall;
    auto forwarded = [&](const std::string& fragment) {
        return std::any_of(crashLog.begin(), crashLog.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
    };
    AddressableLoader::EnableLogging();
    EXPECT_TRUE(Text("Data/Plain.bytes").has_value());
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "Loading asset Assets/Data/Plain.bytes"));
    EXPECT_TRUE(forwarded("Loading asset Assets/Data/Plain.bytes"));
    engine::Log::Warning("a line of another component");
    EXPECT_TRUE(forwarded("a line of another component")) << "every log line goes to the crash log too";
    AddressableLoader::DisableLogging();
    // Both records are emptied so that the checks below see only what is logged after
    // DisableLogging; the same load and the same warning are then repeated for comparison.
    log_.clear();
    crashLog.clear();
    EXPECT_TRUE(Text("Data/Plain.bytes").has_value());
    EXPECT_FALSE(LoggedContains(engine::LogType::Log, "Loading asset"));
    engine::Log::Warning("a line of another component");
    EXPECT_TRUE(crashLog.empty());

    engine::TaskHandle unloading = engine::StartTask(AddressableLoader::ClearUnusedAssets(true));
    // True without a frame having run: StartTask carries the task up to its first wait before it
    // returns, and by then the flag is set.
    EXPECT_TRUE(AddressableLoader::isUnloading());
    ASSERT_TRUE(RunUntil([&] { return !unloading.IsRunning(); }));
    EXPECT_FALSE(AddressableLoader::isUnloading());
    engine::TaskHandle quick = engine::StartTask(AddressableLoader::ClearUnusedAssets(false));
    // With `false` the task has nothing to wait for and is finished by the time StartTask returns,
    // so no frames are run here.
    EXPECT_FALSE(quick.IsRunning());
    EXPECT_FALSE(AddressableLoader::isUnloading());
}

}  // namespace
}  // namespace hotfixtest
