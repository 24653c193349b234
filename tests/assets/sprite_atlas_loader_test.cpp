// SpriteAtlasLoader against atlases built by the content build's atlas packer and loaded from a
// real bundle through the asset package: answers by tag, one load shared by every request that
// arrives while it runs, failures (unknown address, damaged bundle, another atlas) releasing
// every waiter and leaving the entry free for a retry, destruction during a load, and the scripts'
// view of it.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/addressable_loader.h"
#include "assets/asset_bindings.h"
#include "assets/sprite_atlas_loader.h"
#include "atlas_build.h"
#include "packaged_content.h"
#include "platform/content/sprite_atlas.h"
#include "platform/content/sprite_atlas_manager.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"
#include "platform/lua/lua_env.h"
#include "platform/render/bind/render_bindings.h"
#include "platform/ui/bind/ui_bindings.h"
#include "util/singleton_registry.h"

namespace {

namespace fs = std::filesystem;
using content::SpriteAtlas;
using content::SpriteAtlasManager;

const std::string COMMON = "Assets/UI/Common.spriteatlas";
const std::string OTHER = "Assets/UI/Other.spriteatlas";

// Write callback for stb, with the target string as its context. It appends, so the result is
// right whether the data comes in one piece or several.
void AppendTo(void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size)); }

// Makes an opaque red image: the loop sets the first and fourth byte of each pixel to 255 and
// leaves green and blue at 0. The last argument to stb is the row stride, w * 4 bytes.
std::string Png(int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4), 0);
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 255;
    std::string s;
    stbi_write_png_to_func(AppendTo, &s, w, h, 4, rgba.data(), w * 4);
    return s;
}

// What one load's answer looked like from a waiter.
struct Answer {
    // Tells a null answer from no answer at all, since atlas is null in both cases.
    bool called = false;
    std::shared_ptr<const SpriteAtlas> atlas;
    // The receiver holds this object's address, so the Answer must neither move nor go out of
    // scope while a request is open.
    std::function<void(std::shared_ptr<const SpriteAtlas>)> Receiver() {
        return [this](std::shared_ptr<const SpriteAtlas> a) {
            EXPECT_FALSE(called) << "answered twice";
            called = true;
            atlas = std::move(a);
        };
    }
};

class SpriteAtlasLoaderTest : public packtest::PackagedContentTest {
protected:
    void SetUp() override {
        PackagedContentTest::SetUp();
        AddressableLoader::ResetForTests();
        SpriteAtlasManager::ResetForTests();
        AddressableLoader::EnableLogging();  // every package load logs "Loading asset <address>"
        // Kept in a member because the failure test packages the same entries again, into a folder
        // of its own for each case.
        entries = {{COMMON, "spriteatlas", Atlas("Common", {"star", "gem"})}, {OTHER, "spriteatlas", Atlas("Other", {"coin"})}};
        Package(entries);
    }
    void TearDown() override {
        // The engine goes before the loader, manager and singleton state is reset, and the base
        // fixture's teardown comes last.
        engine_.reset();
        AddressableLoader::DisableLogging();
        AddressableLoader::ResetForTests();
        SpriteAtlasManager::ResetForTests();
        SingletonRegistry::ResetAllForTests();
        PackagedContentTest::TearDown();
    }

    // The atlas the content build packs from a folder of images of those names.
    std::string Atlas(const std::string& tag, const std::vector<std::string>& names) {
        // Each tag has its own image folder, because the packer takes a folder and the sprite
        // count below must match the names given.
        const fs::path folder = dir.path() / "images" / tag;
        int size = 4;
        // The comma joins the size step to the write in one loop body. Each image is 2 larger both
        // ways than the one before: star is 4 x 6 and gem 6 x 8.
        for (const std::string& name : names) testsupport::WriteFile(folder / (name + ".png"), Png(size, size + 2)), size += 2;
        pack::AtlasOptions options;
        options.tag = tag;
        std::vector<std::uint8_t> bytes;
        pack::AtlasReport report;
        std::string error;
        EXPECT_TRUE(pack::BuildSpriteAtlas(folder, options, bytes, report, error)) << error;
        EXPECT_EQ(report.sprites, static_cast<int>(names.size()));
        return std::string(bytes.begin(), bytes.end());
    }

    // A loader in the scene, listening after its first frame.
    SpriteAtlasLoader* StartLoader(const std::string& commonPath = COMMON) {
        SpriteAtlasLoader* loader = engine::SceneObject::Create("SpriteAtlasLoader")->AddComponent<SpriteAtlasLoader>();
        loader->AddSpriteAtlas("Common", commonPath);
        loader->AddSpriteAtlas("Other", OTHER);
        // The loader does not have to listen until a frame has run; requests made through the
        // manager before that could miss it.
        Frames(1);
        EXPECT_TRUE(loader->listening());
        return loader;
    }

    // Counts log lines equal to the whole text, so one address cannot match another that merely
    // contains it. It depends on the logging that SetUp turns on.
    int Loads(const std::string& address) const {
        const std::vector<std::string> lines = Logged(engine::LogType::Log);
        return static_cast<int>(std::count(lines.begin(), lines.end(), "Loading asset " + address));
    }

    std::vector<packtest::Entry> entries;
};

TEST_F(SpriteAtlasLoaderTest, ARequestByTagLoadsTheAtlasOnceAndProvidesIt) {
    SpriteAtlasLoader* loader = StartLoader();
    std::shared_ptr<const content::Sprite> star;
    bool answered = false;
    SpriteAtlasManager::RequestSprite("Common", "star", [&](std::shared_ptr<const content::Sprite> s) {
        answered = true;
        star = std::move(s);
    });
    EXPECT_FALSE(answered) << "the atlas comes from a bundle, over frames";
    // The entry is marked as loading from within the request, before any frame runs; that mark is
    // what later requests can join.
    EXPECT_TRUE(loader->m_spriteAtlases[0].loading);
    ASSERT_TRUE(RunUntil([&] { return answered; }));
    ASSERT_NE(star, nullptr);
    // A reference into the loader's vector, good only while no entry is added; this test adds none
    // after this point.
    const SpriteAtlasAsset& entry = loader->m_spriteAtlases[0];
    ASSERT_NE(entry.atlas, nullptr);
    EXPECT_FALSE(entry.loading);
    EXPECT_EQ(entry.atlas->tag(), "Common");
    EXPECT_EQ(entry.atlas->spriteCount(), 2);
    EXPECT_TRUE(entry.atlas->CanBindTo(*star));
    // The manager and the loader hold the same atlas object, so both can answer later requests
    // without loading.
    EXPECT_EQ(SpriteAtlasManager::Find("Common"), entry.atlas);

    // Known now: answered at once, by the manager and by the loader itself, with no second load.
    Answer direct;
    loader->RequestAtlas("Common", direct.Receiver());
    // No frame has run since the request, so the answer came from inside the call.
    EXPECT_TRUE(direct.called);
    EXPECT_EQ(direct.atlas, entry.atlas);
    EXPECT_EQ(Loads(COMMON), 1);
    EXPECT_EQ(Loads(OTHER), 0) << "only the atlas asked for loads";

    // A tag without an entry gets no answer here (another listener may know it).
    Answer unknown;
    loader->RequestAtlas("Nowhere", unknown.Receiver());
    // Frames pass so that a delayed answer would be noticed as well as an immediate one.
    Frames(3);
    EXPECT_FALSE(unknown.called);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[SpriteAtlasLoader] no atlas entry for tag Nowhere"));
}

TEST_F(SpriteAtlasLoaderTest, RequestsWhileTheAtlasLoadsShareOneLoad) {
    SpriteAtlasLoader* loader = StartLoader();
    // The manager asks the loader once per tag; a direct request joins the same load too.
    Answer viaManager1, viaManager2, direct;
    SpriteAtlasManager::RequestAtlas("Common", viaManager1.Receiver());
    SpriteAtlasManager::RequestAtlas("Common", viaManager2.Receiver());
    // A receiver that throws is logged and keeps no later waiter from its answer.
    loader->RequestAtlas("Common", [](std::shared_ptr<const SpriteAtlas>) { throw std::runtime_error("receiver broke"); });
    loader->RequestAtlas("Common", direct.Receiver());
    // Three waiters, not four: the manager's two callers reach the loader as a single request, and
    // the throwing receiver and the direct one add two more.
    EXPECT_EQ(loader->WaitingCount("Common"), 3u);
    // The direct request was queued behind the throwing receiver, so its answer shows that the
    // exception did not end the round.
    ASSERT_TRUE(RunUntil([&] { return viaManager1.called && viaManager2.called && direct.called; }));
    ASSERT_NE(direct.atlas, nullptr);
    EXPECT_EQ(viaManager1.atlas, direct.atlas);
    EXPECT_EQ(viaManager2.atlas, direct.atlas);
    EXPECT_EQ(Loads(COMMON), 1);
    EXPECT_EQ(loader->WaitingCount("Common"), 0u);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[SpriteAtlasLoader] an atlas receiver failed: receiver broke"));
}

TEST_F(SpriteAtlasLoaderTest, AFailedLoadReleasesEveryWaiterAndALaterRequestTriesAgain) {
    struct Case {
        const char* name;
        std::string path;  // the entry's address at first
        bool damageBundle;  // the bundle is garbage at the first request and whole again at the retry
    };
    // In the last case the load itself works, but the atlas found there is tagged "Other", and
    // that mismatch must count as a failed load.
    const std::vector<Case> cases = {
        {"missing address", "Assets/UI/Missing.spriteatlas", false},
        {"damaged bundle", COMMON, true},
        {"another atlas at the address", OTHER, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case ("packaged_0", "packaged_1", "packaged_2") keeps one case's damaged
        // bundle away from the next.
        const std::string folder = "packaged_" + std::to_string(n++);
        AddressableLoader::ResetForTests();
        Package(entries, folder);
        const fs::path bundle = dir.path() / folder / "bundles" / "builtin.bundle";
        // Read before the damage is done, so that the retry can put the same bytes back.
        const std::string goodBundle = testsupport::ReadFile(bundle);
        if (c.damageBundle) testsupport::WriteFile(bundle, "garbage");
        // Empties the log so that messages from an earlier case cannot satisfy this one's check.
        log_.clear();
        // Drops the "Common" atlas that the previous case's retry left known; otherwise the
        // manager would answer at once and no load would fail.
        SpriteAtlasManager::ResetForTests();
        SpriteAtlasLoader* loader = StartLoader(c.path);
        Answer viaManager, direct;
        SpriteAtlasManager::RequestAtlas("Common", viaManager.Receiver());
        loader->RequestAtlas("Common", direct.Receiver());
        ASSERT_TRUE(RunUntil([&] { return viaManager.called && direct.called; })) << "a waiter was never released";
        EXPECT_EQ(viaManager.atlas, nullptr);
        EXPECT_EQ(direct.atlas, nullptr);
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[SpriteAtlasLoader] load atlas Common from " + c.path + " failed"));
        EXPECT_FALSE(loader->m_spriteAtlases[0].loading);
        EXPECT_EQ(loader->m_spriteAtlases[0].atlas, nullptr);
        EXPECT_EQ(loader->WaitingCount("Common"), 0u);
        // A tag left pending would block the retry, because the manager asks the loader only once
        // while a request is open.
        EXPECT_FALSE(SpriteAtlasManager::IsPending("Common"));

        // Removes the cause of the failure: the good bundle goes back, or else the entry gets the
        // right address. The second way works only if the path is read again for each new load.
        if (c.damageBundle) testsupport::WriteFile(bundle, goodBundle);
        else loader->m_spriteAtlases[0].path = COMMON;
        Answer retry;
        SpriteAtlasManager::RequestAtlas("Common", retry.Receiver());
        ASSERT_TRUE(RunUntil([&] { return retry.called; }));
        ASSERT_NE(retry.atlas, nullptr);
        EXPECT_EQ(retry.atlas->tag(), "Common");
        EXPECT_EQ(loader->m_spriteAtlases[0].atlas, retry.atlas);

        // Takes this loader away so that the next case's loader is the only one to answer for the
        // tag.
        engine::Destroy(&loader->sceneObject());
        Frames(1);
        // Lets loads still running finish before the next case resets AddressableLoader.
        RunUntil([] { return AddressableLoader::assetLoadingCount() == 0; });
    }
}

TEST_F(SpriteAtlasLoaderTest, DestroyedDuringALoadItReleasesItsWaitersAndStopsListening) {
    SpriteAtlasLoader* loader = StartLoader();
    Answer waiting;
    SpriteAtlasManager::RequestAtlas("Common", waiting.Receiver());
    ASSERT_FALSE(waiting.called);
    engine::DestroyImmediate(&loader->sceneObject());  // before any frame can finish the load
    // No frame runs in between, so the loader must release its waiters during its own destruction,
    // with null since no atlas has arrived.
    ASSERT_TRUE(waiting.called);
    EXPECT_EQ(waiting.atlas, nullptr);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[SpriteAtlasLoader] destroyed while atlas Common loads"));

    Answer later;
    SpriteAtlasManager::RequestAtlas("Common", later.Receiver());
    // This differs from an unknown tag while a loader listens, where the request stays open in
    // case another listener knows it.
    EXPECT_TRUE(later.called) << "nothing listens any more: answered at once";
    EXPECT_EQ(later.atlas, nullptr);
    Frames(5);
    // The package load outlives the loader that began it. It must still finish and bring the count
    // back to 0 without touching the destroyed component.
    EXPECT_TRUE(RunUntil([] { return AddressableLoader::assetLoadingCount() == 0; }));
}

TEST_F(SpriteAtlasLoaderTest, ScriptsConfigureTheLoaderAndReceiveItsAtlases) {
    // All three sets of bindings are registered before the Lua environment is created, since the
    // script uses names from them straight away.
    RegisterAssetBindings();
    render::RegisterRenderBindings();
    ui::RegisterUiBindings();  // Engine.SpriteAtlas
    SpriteAtlasLoader* loader = engine::SceneObject::Create("SpriteAtlasLoader")->AddComponent<SpriteAtlasLoader>();
    // As in StartLoader, a frame passes first so that the loader is listening when the script
    // makes its request through the manager.
    Frames(1);
    {
        // The inner scope destroys the environment before the bindings are unregistered below.
        lua::LuaEnv env;
        // Two of the three requests want "Common", one straight from the loader and one for a
        // sprite through the manager. The third uses an address that is not in the package, so its
        // function must receive nil.
        env.DoString("loader = SpriteAtlasLoader.Instance\n"
                     "loader:AddSpriteAtlas('Common', '" + COMMON + "')\n"
                     "loader:AddSpriteAtlas('Broken', 'Assets/UI/Missing.spriteatlas')\n"
                     "got = {}\n"
                     "loader:RequestAtlas('Common', function(a) got[#got + 1] = a and a.tag or 'none' end)\n"
                     "Engine.SpriteAtlasManager.RequestSprite('Common', 'gem', function(s) got[#got + 1] = s and 'gem' or 'none' end)\n"
                     "loader:RequestAtlas('Broken', function(a) got[#got + 1] = 'broken ' .. tostring(a) end)");
        ASSERT_TRUE(RunUntil([&] { return env.DoString("return #got").front().As<int>() == 3; }));
        // Sorted because the answers may arrive in any order. Capitals sort before small letters,
        // which puts "Common" ahead of "broken nil" and "gem".
        EXPECT_EQ(env.DoString("table.sort(got) return table.concat(got, ',')").front().As<std::string>(), "Common,broken nil,gem");
        // Lua counts from 1, so this is the entry C++ sees at index 0. The text joins name, path,
        // loading flag and atlas tag.
        EXPECT_EQ(env.DoString("local e = loader.m_spriteAtlases[1] return e.name .. ' ' .. e.path .. ' ' .. tostring(e.loading) .. ' ' .. e.atlas.tag")
                      .front()
                      .As<std::string>(),
                  "Common " + COMMON + " false Common");
        EXPECT_TRUE(env.DoString("return loader.listening and #loader.m_spriteAtlases == 2 and loader.m_spriteAtlases[2].atlas == nil").front().As<bool>());
    }
    // The entries added by the script belong to the component and remain after the environment is
    // gone.
    EXPECT_EQ(loader->m_spriteAtlases.size(), 2u);
    lua::Bindings::Unregister("ui");
    lua::Bindings::Unregister("render");
    lua::Bindings::Unregister("assets");
}

}  // namespace
