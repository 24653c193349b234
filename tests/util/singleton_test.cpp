/*
 * Exercises singletons that live as scene components and plain ones built on demand. The component
 * tests place or create instances, load an empty scene and check which survive; the plain tests
 * replace or reset the instance and read it back. Instances persist between calls, so the fixture
 * clears the registry after each test.
 */
#include "util/singleton.h"

#include <gtest/gtest.h>

#include "platform/engine/scene.h"
#include "support/engine_fixture.h"

namespace {

class Kept : public SingletonInSceneDontDestroy<Kept> {
public:
    int awakes = 0;

protected:
    // Counts hook runs, showing that the winner gets one and a duplicate none.
    void SingletonAwake() override { ++awakes; }
};

class PerScene : public SingletonInScene<PerScene> {};
class SelfMade : public SingletonMonoDontDestroy<SelfMade> {};
class SceneLocal : public SingletonMono<SceneLocal> {};
struct Plain : Singleton<Plain> {
    // Virtual so that a Recording installed in place of Plain can be deleted through a Plain
    // pointer.
    virtual ~Plain() = default;
    virtual int Answer() const { return 1; }
    int value = 7;
};
struct Recording : Plain {
    int Answer() const override { return 2; }
};

class SingletonTest : public testsupport::EngineTest {
protected:
    void TearDown() override {
        EngineTest::TearDown();
        SingletonRegistry::ResetAllForTests();
    }
};

TEST_F(SingletonTest, FirstInSceneWinsIsRenamedAndKeptDuplicateDestroysItsObject) {
    auto* first = engine::SceneObject::Create("boot object")->AddComponent<Kept>();
    // Held by Ref because the object dies during the test, and the handle then tests false.
    engine::Ref<engine::SceneObject> dupObject = engine::SceneObject::Create("dup");
    auto* dup = dupObject->AddComponent<Kept>();
    EXPECT_EQ(Kept::Instance(), first);
    EXPECT_EQ(first->sceneObject().name(), "[Kept]");
    EXPECT_EQ(first->awakes, 1);
    EXPECT_EQ(dup->awakes, 0);
    // Destruction of the duplicate completes within this frame, so dup is read only before it.
    Frames(1);
    EXPECT_FALSE(dupObject) << "the duplicate destroys its own scene object";
    engine::SceneManager::RegisterBuilder("Next", [](engine::Scene&) {});
    engine::SceneManager::LoadScene("Next");
    EXPECT_EQ(Kept::Instance(), first) << "kept across scene loads";
}

TEST_F(SingletonTest, InSceneInstanceLogsAndClearsWhenDestroyed) {
    auto* s = engine::SceneObject::Create("x")->AddComponent<PerScene>();
    EXPECT_EQ(PerScene::Instance(), s);
    engine::SceneManager::RegisterBuilder("Next", [](engine::Scene&) {});
    engine::SceneManager::LoadScene("Next");
    EXPECT_EQ(PerScene::Instance(), nullptr);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "destroying singleton PerScene"));
}

TEST_F(SingletonTest, SelfCreatingSingletonsFindOrCreate) {
    SelfMade* made = SelfMade::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->sceneObject().name(), "[SelfMade]");
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "creating singleton SelfMade"));
    EXPECT_EQ(SelfMade::Instance(), made);

    // Placed before the first Instance() call, which must therefore find this component and not
    // create another.
    auto* placed = engine::SceneObject::Create("placed")->AddComponent<SceneLocal>();
    EXPECT_TRUE(SceneLocal::exists());
    EXPECT_EQ(SceneLocal::Instance(), placed);

    engine::SceneManager::RegisterBuilder("Next", [](engine::Scene&) {});
    engine::SceneManager::LoadScene("Next");
    EXPECT_EQ(SelfMade::Instance(), made) << "kept across loads";
    EXPECT_FALSE(SceneLocal::exists()) << "not kept";
    // The load removed the placed component, so this call creates a new one in the active scene.
    SceneLocal* fresh = SceneLocal::Instance();
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->sceneObject().scene(), engine::SceneManager::GetActiveScene());
}

TEST_F(SingletonTest, PlainSingletonAndTestReset) {
    Plain::Instance().value = 9;
    EXPECT_EQ(Plain::Instance().value, 9);
    auto* made = SelfMade::Instance();
    ASSERT_NE(made, nullptr);
    // Discards the instance holding 9; the next Instance() builds a new Plain, whose value starts
    // at 7 again.
    SingletonRegistry::ResetAllForTests();
    EXPECT_FALSE(Plain::exists());
    EXPECT_EQ(Plain::Instance().value, 7);
    EXPECT_FALSE(SelfMade::exists());
}

TEST_F(SingletonTest, InstalledImplementationReplacesTheBaseUntilReset) {
    EXPECT_EQ(Plain::Instance().Answer(), 1);
    Plain::Install(std::make_unique<Recording>());
    EXPECT_EQ(Plain::Instance().Answer(), 2);
    // The type is spelled out because nullptr gives the template nothing to deduce from.
    // Installing null leaves no instance, so the next Instance() builds the base, which answers 1.
    Plain::Install<Plain>(nullptr);
    EXPECT_FALSE(Plain::exists());
    EXPECT_EQ(Plain::Instance().Answer(), 1);
    Plain::Install(std::make_unique<Recording>());
    SingletonRegistry::ResetAllForTests();
    EXPECT_EQ(Plain::Instance().Answer(), 1);
}

}  // namespace
