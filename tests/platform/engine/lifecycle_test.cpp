/*
 * Checks in what order the engine calls behaviour hooks while objects are created, activated,
 * moved, destroyed and updated. A recording behaviour appends one string per hook to the vector
 * that g_trace points at; the fixture owns that vector and sets the pointer for the length of a
 * test. The table cases act on the scene and fill in an expected list, and one parameterised test
 * then compares it with the trace. The later tests use the same fixture for weak handles,
 * execution order, exceptions, searches, scene loads, transforms and quitting.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "support/engine_fixture.h"

namespace engine {
namespace {

// Recorders reach the trace through this global because they are built inside AddComponent with
// only a tag. While it is null, hooks still run but leave no record.
std::vector<std::string>* g_trace = nullptr;

// Records every hook as "name:Hook"; optional actions run inside hooks.
class Recorder : public Behaviour {
public:
    explicit Recorder(std::string tag) : m_tag(std::move(tag)) {}
    // Runs after the counter and the trace entry, so an action that throws or destroys the object
    // still leaves that update counted and recorded.
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onAwake;
    int updates = 0;

protected:
    // The entry is written before the action runs, so hooks triggered from inside the action
    // appear after this Awake in the trace.
    void Awake() override { Note("Awake"); if (onAwake) onAwake(*this); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        ++updates;
        Note("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* hook) { if (g_trace) g_trace->push_back(m_tag + ":" + hook); }
    std::string m_tag;
};

// The members are public because the table cases are plain lambdas that receive the fixture by
// reference and call Take() on it.
class LifecycleTest : public testsupport::EngineTest {
public:
    void SetUp() override {
        EngineTest::SetUp();
        g_trace = &trace;
    }
    void TearDown() override {
        // The base goes first while g_trace still points at a live vector, so hooks fired during
        // its teardown have somewhere to write. The pointer is cleared before the vector dies with
        // the fixture.
        EngineTest::TearDown();
        g_trace = nullptr;
    }
    // Hands over the entries so far and leaves the trace empty, so a later comparison sees only
    // what happened after this call.
    std::vector<std::string> Take() { return std::exchange(trace, {}); }
    std::vector<std::string> trace;
};

using Trace = std::vector<std::string>;

struct LifecycleCase {
    // Becomes part of the generated test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Sets up the scene and acts; returns the trace expected after the actions (trace is cleared
    // by the case itself where it wants to look only at a later step).
    std::function<void(LifecycleTest&, Trace& expected)> run;
};

void Frame(Engine& e) { e.RunFrame(0.016f); }

const LifecycleCase kCases[] = {
    {"CreateActiveThenFrame",
     [](LifecycleTest& t, Trace& expected) {
         SceneObject::Create("a")->AddComponent<Recorder>("a");
         Frame(*Engine::Current());
         // Start comes in the frame, before the first Update, and LateUpdate closes it.
         expected = {"a:Awake", "a:OnEnable", "a:Start", "a:Update", "a:LateUpdate"};
         (void)t;
     }},
    {"DeactivateAndReactivateSkipsAwake",
     [](LifecycleTest& t, Trace& expected) {
         SceneObject* o = SceneObject::Create("a");
         o->AddComponent<Recorder>("a");
         Frame(*Engine::Current());
         t.Take();
         o->SetActive(false);
         Frame(*Engine::Current());
         o->SetActive(true);
         Frame(*Engine::Current());
         // The frame run while inactive adds nothing. Awake and Start are both missing after
         // reactivation because they run once in a behaviour's life.
         expected = {"a:OnDisable", "a:OnEnable", "a:Update", "a:LateUpdate"};
     }},
    {"ReparentUnderInactiveParentDisablesThenBack",
     [](LifecycleTest& t, Trace& expected) {
         SceneObject* parent = SceneObject::Create("p", {.active = false});
         SceneObject* child = SceneObject::Create("c");
         child->AddComponent<Recorder>("c");
         // Drops c's Awake and OnEnable, which already ran inside AddComponent because c was
         // active. No frame runs in this case, so no Start or Update can appear.
         t.Take();
         child->node().SetParent(&parent->node());
         EXPECT_FALSE(child->activeInHierarchy());
         // Leaving the inactive parent makes c active again at once, since its own active flag was
         // never changed.
         child->node().SetParent(nullptr);
         expected = {"c:OnDisable", "c:OnEnable"};
     }},
    {"InstantiateUnderInactiveRootStaysDormantUntilActivated",
     [](LifecycleTest& t, Trace& expected) {
         SceneObject* root = SceneObject::Create("root", {.active = false});
         Template tpl{"T", [](SceneObject& r) {
                          r.AddComponent<Recorder>("t1");
                          // The kid is a child of the template's root, so it inherits the dormant
                          // state of the object the instance is placed under.
                          SceneObject::Create("kid", {.parent = &r.node()})->AddComponent<Recorder>("t2");
                      }};
         Resources::Instantiate(tpl, {.parent = &root->node()});
         Frame(*Engine::Current());
         EXPECT_TRUE(t.Take().empty()) << "dormant objects must not wake";
         root->SetActive(true);
         Frame(*Engine::Current());
         // SetActive wakes the parent before the child, with Awake and OnEnable paired per
         // component. The frame then works in phases: both Starts, both Updates, both LateUpdates.
         expected = {"t1:Awake", "t1:OnEnable", "t2:Awake", "t2:OnEnable", "t1:Start", "t2:Start",
                     "t1:Update", "t2:Update", "t1:LateUpdate", "t2:LateUpdate"};
     }},
    {"AllAwakeOfAnInstanceBeforeAnyStart",
     [](LifecycleTest&, Trace& expected) {
         Template tpl{"T", [](SceneObject& r) {
                          r.AddComponent<Recorder>("x");
                          r.AddComponent<Recorder>("y");
                      }};
         Resources::Instantiate(tpl);
         Frame(*Engine::Current());
         // Two components on one object follow the same phases in the order they were added, so y
         // is awake before x starts.
         expected = {"x:Awake", "x:OnEnable", "y:Awake", "y:OnEnable", "x:Start", "y:Start",
                     "x:Update", "y:Update", "x:LateUpdate", "y:LateUpdate"};
     }},
    {"DestroyImmediateOfOwnObjectFromUpdate",
     [](LifecycleTest& t, Trace& expected) {
         SceneObject* o = SceneObject::Create("a");
         auto* r = o->AddComponent<Recorder>("a");
         SceneObject::Create("b")->AddComponent<Recorder>("b");
         r->onUpdate = [](Recorder& self) {
             // OnDisable and OnDestroy run inside this call, which is why they stand between
             // a:Update and b:Update in the trace.
             DestroyImmediate(&self.sceneObject());
             self.updates += 100;  // `self` must still be valid memory (ASan checks)
         };
         Frame(*Engine::Current());
         Frame(*Engine::Current());
         (void)t;
         // The destroyed object gets no LateUpdate even in the frame it died in. The second frame
         // adds only b's two entries.
         expected = {"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable", "a:Start", "b:Start", "a:Update",
                     "a:OnDisable", "a:OnDestroy", "b:Update", "b:LateUpdate", "b:Update", "b:LateUpdate"};
     }},
    {"DestroyTakesEffectAtEndOfFrame",
     [](LifecycleTest& t, Trace& expected) {
         SceneObject* o = SceneObject::Create("a");
         auto* r = o->AddComponent<Recorder>("a");
         Frame(*Engine::Current());
         t.Take();
         // Set after the first frame, so the object dies in the second. It still gets LateUpdate
         // there, then OnDisable and OnDestroy, and the third frame adds nothing.
         r->onUpdate = [](Recorder& self) { Destroy(&self.sceneObject()); };
         Frame(*Engine::Current());
         Frame(*Engine::Current());
         expected = {"a:Update", "a:LateUpdate", "a:OnDisable", "a:OnDestroy"};
     }},
    {"DestroyDormantObjectCallsNoHooks",
     [](LifecycleTest&, Trace& expected) {
         SceneObject* o = SceneObject::Create("a", {.active = false});
         o->AddComponent<Recorder>("a");
         // The object was never active, so Awake never ran, and the closing hooks are left out to
         // match.
         DestroyImmediate(o);
         Frame(*Engine::Current());
         expected = {};
     }},
    {"DisabledBehaviourAwakesButDoesNotEnable",
     [](LifecycleTest& t, Trace& expected) {
         SceneObject* o = SceneObject::Create("a", {.active = false});
         auto* r = o->AddComponent<Recorder>("a");
         // Awake depends only on the object being active, while OnEnable and Start also need the
         // behaviour enabled. Disabling it before activation separates the two steps.
         r->SetEnabled(false);
         o->SetActive(true);
         Frame(*Engine::Current());
         EXPECT_EQ(t.Take(), (Trace{"a:Awake"}));
         r->SetEnabled(true);
         Frame(*Engine::Current());
         expected = {"a:OnEnable", "a:Start", "a:Update", "a:LateUpdate"};
     }},
    {"ComponentAddedDuringAwakeWakesOnce",
     [](LifecycleTest&, Trace& expected) {
         SceneObject* o = SceneObject::Create("a", {.active = false});
         auto* r = o->AddComponent<Recorder>("a");
         // The object is already active when "late" is added, so late's Awake and OnEnable nest
         // inside a's Awake and come before a's OnEnable. The activation still under way must not
         // wake it a second time.
         r->onAwake = [](Recorder& self) { self.sceneObject().AddComponent<Recorder>("late"); };
         o->SetActive(true);
         expected = {"a:Awake", "late:Awake", "late:OnEnable", "a:OnEnable"};
     }},
};

class LifecycleOrder : public LifecycleTest, public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(LifecycleOrder, HooksRunInOrder) {
    Trace expected;
    // The comparison covers whatever the case left in the trace, so a case that ends without
    // Take() is checked from its beginning.
    GetParam().run(*this, expected);
    EXPECT_EQ(trace, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LifecycleOrder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LifecycleTest, WeakHandlesReadNoneAfterDestroy) {
    SceneObject* o = SceneObject::Create("a");
    Ref<Recorder> r = o->AddComponent<Recorder>("a");
    Ref<SceneObject> ro = o;
    Destroy(o);
    EXPECT_TRUE(ro) << "Destroy takes effect at the end of the frame";
    Frame(*engine_);
    EXPECT_FALSE(ro);
    EXPECT_FALSE(r);
    // A handle to a destroyed object tests false but can still tell that its object was destroyed.
    EXPECT_TRUE(ro.IsDestroyed());

    SceneObject* p = SceneObject::Create("p");
    SceneObject* c = SceneObject::Create("c", {.parent = &p->node()});
    Ref<SceneObject> rc = c;
    DestroyImmediate(p);
    EXPECT_FALSE(rc) << "children go with their parent, at once";
    // Counts what is left of both halves of the test: the object removed at the end of the frame
    // and the parent and child removed at once.
    EXPECT_EQ(engine_->objectCount(), 0u);
}

TEST_F(LifecycleTest, ExecutionOrderPerTypeThenCreationOrder) {
    // A separate type is needed because the order is set per type. It inherits the constructors so
    // that AddComponent can pass the tag.
    struct Early : Recorder { using Recorder::Recorder; };
    // Set before the components are added. The lower number puts early first although it was
    // created second; the two plain recorders keep their creation order.
    ExecutionOrder::Set<Early>(-10);
    SceneObject::Create("a")->AddComponent<Recorder>("plain1");
    SceneObject::Create("b")->AddComponent<Early>("early");
    SceneObject::Create("c")->AddComponent<Recorder>("plain2");
    Frame(*engine_);
    Trace updates;
    for (auto& s : trace)
        if (s.ends_with(":Update")) updates.push_back(s);
    EXPECT_EQ(updates, (Trace{"early:Update", "plain1:Update", "plain2:Update"}));
}

TEST_F(LifecycleTest, ThrowingUpdateIsLoggedAndOthersRunOn) {
    auto* bad = SceneObject::Create("bad")->AddComponent<Recorder>("bad");
    auto* good = SceneObject::Create("good")->AddComponent<Recorder>("good");
    bad->onUpdate = [](Recorder&) { throw std::runtime_error("kaput"); };
    Frame(*engine_);
    Frame(*engine_);
    EXPECT_EQ(good->updates, 2);
    // The counter goes up before the throw, so 2 shows that the failing behaviour was called again
    // in the second frame and not switched off.
    EXPECT_EQ(bad->updates, 2);
    EXPECT_EQ(Logged(LogType::Exception).size(), 2u);
    EXPECT_TRUE(LoggedContains(LogType::Exception, "runtime_error: kaput"));
}

TEST_F(LifecycleTest, FindObjectsOfTypeIncludesInactiveInStableOrder) {
    SceneObject* a = SceneObject::Create("a");
    a->AddComponent<Recorder>("a");
    SceneObject* hidden = SceneObject::Create("h", {.parent = &a->node(), .active = false});
    hidden->AddComponent<Recorder>("h");
    SceneObject::Create("b")->AddComponent<Recorder>("b");
    // Inactive objects are included by default; passing false below leaves out h and gives 2.
    auto all = FindObjectsOfType<Recorder>();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->name(), "a");
    EXPECT_EQ(all[1]->name(), "h");
    EXPECT_EQ(all[2]->name(), "b");
    EXPECT_EQ(FindObjectsOfType<Recorder>(false).size(), 2u);
}

TEST_F(LifecycleTest, KeptObjectsSurviveSingleSceneLoad) {
    SceneObject* kept = SceneObject::Create("kept");
    kept->AddComponent<Recorder>("kept");
    SceneManager::DontDestroyOnLoad(kept);
    Ref<SceneObject> gone = SceneObject::Create("gone");
    // The builder runs during LoadScene, and the object it creates lands in the scene being
    // loaded, not in the one being left.
    SceneManager::RegisterBuilder("Level", [](Scene&) { SceneObject::Create("levelObject"); });
    Scene* level = SceneManager::LoadScene("Level");
    ASSERT_NE(level, nullptr);
    // The old scene's object is gone when LoadScene returns, with no frame needed in between.
    EXPECT_FALSE(gone);
    EXPECT_TRUE(kept->IsAlive());
    EXPECT_EQ(SceneManager::GetActiveScene(), level);
    // Exactly one root also shows that the kept object was not moved into the new scene.
    ASSERT_EQ(level->rootObjects().size(), 1u);
    EXPECT_EQ(level->rootObjects()[0]->name(), "levelObject");
    EXPECT_EQ(SceneManager::LoadScene("Nope"), nullptr);
    EXPECT_TRUE(LoggedContains(LogType::Error, "Nope"));
}

TEST_F(LifecycleTest, ReparentRefusesCycles) {
    SceneObject* a = SceneObject::Create("a");
    SceneObject* b = SceneObject::Create("b", {.parent = &a->node()});
    // A refused move returns false and leaves the hierarchy as it was, which the next two checks
    // confirm from both ends.
    EXPECT_FALSE(a->node().SetParent(&b->node()));
    EXPECT_EQ(b->node().parent(), &a->node());
    EXPECT_EQ(a->node().Find("b"), &b->node());
}

TEST_F(LifecycleTest, WorldPositionStaysAcrossReparent) {
    SceneObject* p = SceneObject::Create("p");
    p->node().SetLocalPosition({10, 0, 0});
    p->node().SetLocalEulerAngles({0, 0, 90});
    p->node().SetLocalScale({2, 2, 2});
    SceneObject* c = SceneObject::Create("c");
    c->node().SetLocalPosition({1, 2, 3});
    // With true, the local values are recomputed so the world pose stays. The offset from the
    // parent is (1-10, 2, 3) = (-9, 2, 3), which is turned back by 90 degrees and halved. The
    // local scale becomes 0.5, and 0.5 * 2 gives the world scale 1.
    c->node().SetParent(&p->node(), true);
    const Vector3 w = c->node().position();
    EXPECT_NEAR(w.x, 1, 1e-4);
    EXPECT_NEAR(w.y, 2, 1e-4);
    EXPECT_NEAR(w.z, 3, 1e-4);
    EXPECT_NEAR(c->node().lossyScale().x, 1, 1e-5);
}

TEST_F(LifecycleTest, QuitSequenceDestroysEverythingOnce) {
    SceneObject::Create("a")->AddComponent<Recorder>("a");
    int quitting = 0;
    engine_->AddQuittingListener([&] { ++quitting; });
    Frame(*engine_);
    Take();
    engine_->RunQuitSequence();
    // The second call must do nothing: the listener count stays at 1 and the closing hooks appear
    // once.
    engine_->RunQuitSequence();
    EXPECT_EQ(quitting, 1);
    EXPECT_EQ(trace, (Trace{"a:OnDisable", "a:OnDestroy"}));
}

}  // namespace
}  // namespace engine
