// The object pool as the boot uses it (Init, Clear, recycleEnabled) and as the scripts do
// (Recycle, GetFromPool, LoadPrefab, the idle clean-up).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "assets/addressable_loader.h"
#include "assets/asset_ref_container.h"
#include "assets/game_object_pool.h"
#include "assets/res_config.h"
#include "packaged_content.h"
#include "platform/engine/scene_object.h"
#include "util/singleton_registry.h"

namespace {

constexpr const char* kHero = "Assets/Prefabs/Hero.prefab";
constexpr const char* kShop = "Assets/Prefabs/Shop.prefab";

// Gives each test a fresh, initialised pool on top of the packaged-content set-up. Tests of the
// lists alone mark objects by hand with Instance; those that need real loading call Templates
// first and then Load.
class GameObjectPoolTest : public packtest::PackagedContentTest {
protected:
    void SetUp() override {
        PackagedContentTest::SetUp();
        pool = engine::SceneObject::Create("Pool")->AddComponent<GameObjectPool>();
        pool->Init();
    }
    void TearDown() override {
        AddressableLoader::ResetForTests();
        // The engine goes while the singletons still exist, and they are reset only afterwards;
        // the base TearDown then finds engine_ already empty.
        engine_.reset();
        SingletonRegistry::ResetAllForTests();
        PackagedContentTest::TearDown();
    }

    // An instance marked with a template reference, as LoadPrefab makes them.
    engine::SceneObject* Instance(const std::string& guid, const std::string& name = "Instance") {
        engine::SceneObject* o = engine::SceneObject::Create(name);
        // The GUID needs no package behind it: the pool files objects by this text, so "hero"
        // serves as well as a real one.
        o->AddComponent<AssetRefContainer>()->Init(AssetReference(guid));
        return o;
    }
    // Runs LoadPrefab to its end and returns the instance, or an empty Ref when nothing was
    // loaded.
    engine::Ref<engine::SceneObject> Load(std::string fileKey, engine::SceneObject* parent = nullptr, engine::Vector3 pos = {}) {
        engine::Ref<engine::SceneObject> out;
        // The lambda captures nothing and takes all it needs as parameters, because a coroutine
        // copies its parameters into its own frame while captures stay in the lambda object.
        auto run = [](GameObjectPool* p, std::string key, engine::SceneObject* parent, engine::Vector3 pos,
                      engine::Ref<engine::SceneObject>* out) -> engine::Task<void> {
            // Worked out before the call below moves key away; the order in which arguments are
            // evaluated is not fixed.
            const std::string guid = packtest::GuidOf(key);
            *out = co_await p->LoadPrefab(std::move(key), AssetReference(guid), parent, pos);
        };
        // The coroutine writes through a pointer to the local out, so it has to finish before this
        // function returns.
        EXPECT_TRUE(Finish(engine::StartTask(run(pool, std::move(fileKey), parent, pos, &out))));
        return out;
    }
    void Templates() {
        Package({{kHero, "template", R"({"name": "Hero", "children": [{"name": "Body"}]})"},
                 {kShop, "template", R"({"name": "Shop"})"}});
    }

    // Not owned: the component belongs to its scene object and is gone once engine_ is reset.
    GameObjectPool* pool = nullptr;
};

TEST_F(GameObjectPoolTest, InitMakesOneInactivePoolRootBelowThePool) {
    engine::SceneObject* root = pool->poolRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "pool");
    EXPECT_FALSE(root->activeSelf());
    EXPECT_EQ(root->node().parent(), &pool->node());
    // A second Init must keep the existing root, or objects already pooled below the old one would
    // be cut off from the pool.
    pool->Init();
    EXPECT_EQ(pool->poolRoot(), root);
    EXPECT_EQ(pool->node().ChildCount(), 1);
    EXPECT_TRUE(pool->recycleEnabled);
}

// Four calls leave two entries: the repeated A is not added again and null is ignored. A double
// entry would later hand one object to two users. The list works as a stack, so B comes out before
// A.
TEST_F(GameObjectPoolTest, RecyclingTwicePoolsOnceAndHandsTheLastOneOut) {
    engine::SceneObject* a = Instance("hero", "A");
    engine::SceneObject* b = Instance("hero", "B");
    pool->Recycle(a);
    pool->Recycle(a);
    pool->Recycle(b);
    pool->Recycle(nullptr);
    EXPECT_EQ(pool->PooledCount("hero"), 2u);
    EXPECT_EQ(a->node().parent(), &pool->poolRoot()->node());
    // Hidden through its parent: the pool root is inactive, so whatever hangs below it is inactive
    // in the hierarchy.
    EXPECT_FALSE(a->activeInHierarchy());

    EXPECT_EQ(pool->GetFromPool(AssetReference("hero")), b);
    EXPECT_EQ(pool->GetFromPool(AssetReference("hero")), a);
    EXPECT_EQ(pool->GetFromPool(AssetReference("hero")), nullptr);
    EXPECT_EQ(pool->GetFromPool(AssetReference("other")), nullptr);
}

// Covers three ways to miss the pool: no AssetRefContainer at all, a container that never got a
// reference, and a marked object while recycleEnabled is off. The Refs are taken beforehand
// because they turn false when their object is destroyed, where a raw pointer would dangle.
TEST_F(GameObjectPoolTest, WithoutPoolingOrATemplateReferenceRecycleDestroys) {
    engine::Ref<engine::SceneObject> plain(engine::SceneObject::Create("Plain"));
    engine::SceneObject* unmarked = engine::SceneObject::Create("Unmarked");
    unmarked->AddComponent<AssetRefContainer>();
    engine::Ref<engine::SceneObject> unmarkedRef(unmarked);
    pool->Recycle(plain.Get());
    pool->Recycle(unmarked);

    pool->recycleEnabled = false;
    engine::Ref<engine::SceneObject> marked(Instance("hero"));
    pool->Recycle(marked.Get());
    Frames(1);
    EXPECT_FALSE(plain);
    EXPECT_FALSE(unmarkedRef);
    EXPECT_FALSE(marked);
    EXPECT_EQ(pool->PooledCount(), 0u);
}

TEST_F(GameObjectPoolTest, APooledObjectDestroyedElsewhereIsSkipped) {
    engine::SceneObject* a = Instance("hero", "A");
    engine::SceneObject* b = Instance("hero", "B");
    pool->Recycle(a);
    pool->Recycle(b);
    // B was recycled last and so is on top. The next call uses up its dead entry and returns null;
    // only the call after it reaches A. A null result therefore does not prove that the list is
    // empty.
    engine::DestroyImmediate(b);
    EXPECT_EQ(pool->GetFromPool(AssetReference("hero")), nullptr) << "this call gives none";
    EXPECT_EQ(pool->GetFromPool(AssetReference("hero")), a);
}

TEST_F(GameObjectPoolTest, ClearDestroysEverythingPooledAndTheBootSwitchesPoolingOff) {
    std::vector<engine::Ref<engine::SceneObject>> pooled;
    for (const char* guid : {"hero", "hero", "shop"}) {
        pooled.emplace_back(Instance(guid));
        pool->Recycle(pooled.back().Get());
    }
    EXPECT_EQ(pool->PooledCount(), 3u);
    // As a restart does.
    pool->Clear();
    // Clear only empties the lists; this flag is what makes the later Recycle destroy its object
    // instead of pooling it.
    pool->recycleEnabled = false;
    Frames(1);
    EXPECT_EQ(pool->PooledCount(), 0u);
    for (const auto& r : pooled) EXPECT_FALSE(r);
    ASSERT_NE(pool->poolRoot(), nullptr) << "the root stays for the next run";
    EXPECT_EQ(pool->poolRoot()->node().ChildCount(), 0);
    engine::Ref<engine::SceneObject> later(Instance("hero"));
    pool->Recycle(later.Get());
    Frames(1);
    EXPECT_FALSE(later);
}

// A release that fails in one list must not keep the lists after it (or the rest of its own) pooled
// across the restart.
TEST_F(GameObjectPoolTest, ClearGoesOnPastAFailingList) {
    std::vector<engine::Ref<engine::SceneObject>> pooled;
    // Two objects share "b" so that the failure of the first, pooled[1], can be checked against
    // the rest of its own list, pooled[2], as well as against the other lists.
    for (const char* guid : {"a", "b", "b", "c"}) {
        pooled.emplace_back(Instance(guid, guid));
        pool->Recycle(pooled.back().Get());
    }
    engine::SceneObject* failing = pooled[1].Get();
    // For other objects the hook returns without doing anything, yet they are expected to be gone,
    // so it runs in addition to the real release and does not replace it.
    GameObjectPool::destroyForTests = [failing](engine::SceneObject* go) {
        if (go == failing) throw std::runtime_error("release refused");
    };
    pool->Clear();
    // The hook is static and outlives this test, so it must be taken out before another test
    // clears a pool.
    GameObjectPool::destroyForTests = nullptr;
    Frames(1);
    // The object that failed is still alive but no longer listed, so the pool will not hand it out
    // again.
    EXPECT_EQ(pool->PooledCount(), 0u);
    EXPECT_FALSE(pooled[0]);
    EXPECT_TRUE(pooled[1]) << "the one that failed is left alone";
    EXPECT_FALSE(pooled[2]);
    EXPECT_FALSE(pooled[3]);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "release refused"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "error happens when clear b"));
}

// A list is released only when all its objects have been idle long enough. At t = 10 older has
// waited 10 s but younger only 2 s, so both stay. At t = 20 they have waited 20 s and 12 s, and
// the list goes.
TEST_F(GameObjectPoolTest, TheIdleCleanUpReleasesWholeListsOnly) {
    pool->m_cleanupTimeStep = 10;
    engine::Ref<engine::SceneObject> older(Instance("hero"));
    pool->Recycle(older.Get());  // t = 0
    Frames(8, 1.0f);
    engine::Ref<engine::SceneObject> younger(Instance("hero"));
    pool->Recycle(younger.Get());  // t = 8
    engine::Ref<engine::SceneObject> alone(Instance("shop"));
    pool->Recycle(alone.Get());  // t = 8

    Frames(2, 1.0f);  // t = 10: the first pass; hero has one younger object, shop is 2 s old
    // One frame past the pass, to t = 11, so that a destruction put off by the pass would show in
    // the checks; the 9 frames below then lead to t = 20.
    Frames(1, 1.0f);
    EXPECT_TRUE(older);
    EXPECT_TRUE(younger);
    EXPECT_TRUE(alone);
    EXPECT_EQ(pool->PooledCount(), 3u);

    Frames(9, 1.0f);  // t = 20: the second pass, everything at least 12 s old
    Frames(1, 1.0f);
    EXPECT_FALSE(older);
    EXPECT_FALSE(younger);
    EXPECT_FALSE(alone);
    EXPECT_EQ(pool->PooledCount(), 0u);
}

// The step is not set here, so this also pins the value a new pool starts with: 100 s of idling
// releases nothing.
TEST_F(GameObjectPoolTest, ACleanUpStepOfZeroNeverReleases) {
    engine::Ref<engine::SceneObject> o(Instance("hero"));
    pool->Recycle(o.Get());
    Frames(100, 1.0f);
    EXPECT_TRUE(o);
}

TEST_F(GameObjectPoolTest, LoadPrefabMakesMarkedInstancesAndReusesPooledOnes) {
    Templates();
    engine::SceneObject* parent = engine::SceneObject::Create("Window");
    engine::Ref<engine::SceneObject> hero = Load(kHero, parent, {1, 2, 3});
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->node().parent(), &parent->node());
    EXPECT_EQ(hero->node().localPosition(), (engine::Vector3{1, 2, 3}));
    AssetRefContainer* mark = hero->GetComponent<AssetRefContainer>();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->assetRef()->AssetGUID(), packtest::GuidOf(kHero));
    // Taken while one instance is live. The reuse below must leave this count unchanged, which
    // shows that no second load or instantiation was started.
    const int held = content::Addressables::ActiveOperationCount();

    pool->Recycle(hero.Get());
    engine::SceneObject* other = engine::SceneObject::Create("Other");
    engine::Ref<engine::SceneObject> again = Load(kHero, other, {4, 5, 6});
    EXPECT_EQ(again.Get(), hero.Get()) << "the pooled instance, not a new one";
    // A reused instance must take on the new parent, position and visibility, or it would keep the
    // state of its last use.
    EXPECT_EQ(again->node().parent(), &other->node());
    EXPECT_EQ(again->node().localPosition(), (engine::Vector3{4, 5, 6}));
    EXPECT_TRUE(again->activeInHierarchy());
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), held);

    EXPECT_FALSE(Load("Assets/Prefabs/Missing.prefab")) << "nothing loads: none";

    // Clear gives the package its instances back.
    pool->Recycle(again.Get());
    pool->Clear();
    Frames(2);
    EXPECT_FALSE(hero);
    // A pooled instance still holds its content operation. The count returns to the baseline only
    // if Clear releases instances through the content package and does not merely destroy them.
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);
}

// The callback form must report exactly once, and an exception thrown by the callback must end up
// in the log and not escape into the frame loop.
TEST_F(GameObjectPoolTest, LoadPrefabOfADataListEntryCallsBack) {
    Templates();
    const ResConfig shop{"Shop", kShop, AssetReference(packtest::GuidOf(kShop))};
    engine::SceneObject* got = nullptr;
    int calls = 0;
    pool->LoadPrefab(shop, nullptr, {}, [&](engine::SceneObject* go) {
        got = go;
        ++calls;
    });
    // The callback writes to locals of this test, so the test waits for it before going on.
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(got->GetComponent<AssetRefContainer>(), nullptr);

    pool->LoadPrefab(shop, nullptr, {}, [](engine::SceneObject*) { throw std::runtime_error("script fault"); });
    // This callback leaves no other trace, so the wait is on the logged error itself.
    ASSERT_TRUE(RunUntil([&] { return LoggedContains(engine::LogType::Error, "LuaException: script fault"); }));
    AddressableLoader::Destroy(got);
}

}  // namespace
