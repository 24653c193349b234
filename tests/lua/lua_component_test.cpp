// Script components: initialisation and its retries, the fill order, references between
// components (cycles included), forwarding of life-cycle events and host ticks, dispose, the
// script-facing operations, lookups from scene objects and the JSON component factories.
#include <gtest/gtest.h>

#include <algorithm>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "lua/lua_component.h"
#include "lua/lua_manager.h"
#include "lua/lua_object_ext.h"
#include "lua_loading_fixture.h"
#include "platform/content/assets.h"
#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"

namespace luaload {
namespace {

using engine::SceneObject;

// Component classes: every function notes "<Function>:<name>" in the global trace.
const char* CLASSES = R"lua(
local function class(name, fns)
  local cls = {}
  for _, fn in ipairs(fns) do
    cls[fn] = function(self, dt)
      note(fn .. ':' .. name)
      if fn == 'Update' then lastDt = dt end
    end
  end
  classes[name] = cls
  return cls
end
class('View', {'Awake', 'Start', 'OnEnable', 'OnDisable', 'OnDestroy', 'Update', 'LateUpdate', 'UpdatePerSecond'})
class('Plain', {'Awake', 'OnEnable', 'OnDisable', 'OnDestroy'})
class('A', {'Awake', 'Start'})
class('B', {'Awake', 'Start'})
class('C', {'Awake'})
classes.View.Foo = function(self) note('Foo:' .. tostring(self == self)) fooSelf = self end
)lua";

// Gives each test a running host with the trace classes defined above. Tests follow one pattern:
// make a dormant object, configure its components, activate it, then compare the trace, the host's
// forwarder counts and the log. Because the trace keeps the order of calls, one string comparison
// checks both what ran and when.
class LuaComponentTest : public LuaLoadingTest {
protected:
    void SetUp() override {
        LuaLoadingTest::SetUp();
        // Test mode is set before the host starts. Two tests switch it off, because it decides
        // whether Test classes are refused and whether calling a missing function is logged.
        LuaManager::SetTestModeForTests(true);
        host = StartHost(MAIN);
        Run(host, CLASSES);
    }
    // An inactive object: its components stay dormant until Activate, so they can be configured.
    SceneObject* Dormant(const std::string& name, SceneObject* parent = nullptr) {
        SceneObject::CreateOptions options;
        options.active = false;
        options.parent = parent ? &parent->node() : nullptr;
        return SceneObject::Create(name, options);
    }
    // Reads the trace and empties it, so each expectation covers only what happened since the
    // previous call.
    std::string TakeTrace() {
        const std::string t = Eval<std::string>(host, "table.concat(trace, ',')");
        Run(host, "trace = {}");
        return t;
    }
    // Counts how often the scripts were asked to create this class. Failed requests count as well:
    // "Ghost", which has no class, gives 1. The name is pasted into Lua source, so it must not
    // contain a quote.
    int Created(const std::string& name) {
        return Eval<int>(host, "(function() local n = 0 for _, c in ipairs(created) do if c == '" + name + "' then n = n + 1 end end return n end)()");
    }
    LuaManager* host = nullptr;
};

TEST_F(LuaComponentTest, LifeCycleIsForwardedWithTheTableFirst) {
    SceneObject* o = Dormant("hero");
    LuaComponent* c = o->AddComponent<LuaComponent>("View");
    EXPECT_FALSE(c->IsInitialized());
    o->SetActive(true);
    EXPECT_TRUE(c->IsInitialized());
    // Activation runs Awake and OnEnable at once; Start waits for the first frame.
    EXPECT_EQ(TakeTrace(), "Awake:View,OnEnable:View");
    // The forwarders are registered by the enabling itself, before Start has run.
    EXPECT_EQ(host->UpdateCount(), 1);
    EXPECT_EQ(host->LateUpdateCount(), 1);
    EXPECT_EQ(host->UpdatePerSecondCount(), 1);
    Frames(1, 0.25f);  // Start, then the host's frame: per-frame, the first once-per-second step, late
    // The once-per-second step fires in the very first frame, although only 0.25 s have passed.
    EXPECT_EQ(TakeTrace(), "Start:View,Update:View,UpdatePerSecond:View,LateUpdate:View");
    EXPECT_FLOAT_EQ(Eval<float>(host, "lastDt"), 0.25f);
    EXPECT_TRUE(Eval<bool>(host, "gameObject == nil"));  // nothing leaked into the globals
    lua::Table t = c->GetLuaTable();
    EXPECT_EQ(t.Get<SceneObject*>("gameObject"), o);
    engine::Destroy(o);
    Frames(1);
    // Destroy is delayed: the object still takes part in this frame's Update and LateUpdate, then
    // gets OnDisable before OnDestroy. No once-per-second step falls into this frame.
    EXPECT_EQ(TakeTrace(), "Update:View,LateUpdate:View,OnDisable:View,OnDestroy:View");
    EXPECT_EQ(host->UpdateCount(), 0);
    EXPECT_EQ(host->LateUpdateCount(), 0);
    EXPECT_EQ(host->UpdatePerSecondCount(), 0);
}

TEST_F(LuaComponentTest, EnablingRegistersExactlyOneForwarderPerFunction) {
    SceneObject* o = Dormant("hero");
    LuaComponent* c = o->AddComponent<LuaComponent>("View");
    SceneObject* p = Dormant("plain");
    // Plain has none of the three tick functions. It stays active throughout, so the zero counts
    // below also show that it never registers anything.
    p->AddComponent<LuaComponent>("Plain");
    o->SetActive(true);
    p->SetActive(true);
    TakeTrace();
    // Three rounds would expose a forwarder that is added twice or not removed: the counts must
    // return to 1, not climb to 4.
    for (int round = 0; round < 3; ++round) {
        c->SetEnabled(false);
        EXPECT_EQ(host->UpdateCount(), 0);
        EXPECT_EQ(host->LateUpdateCount(), 0);
        EXPECT_EQ(host->UpdatePerSecondCount(), 0);
        c->SetEnabled(false);  // again: nothing more
        c->SetEnabled(true);
        EXPECT_EQ(host->UpdateCount(), 1);
        EXPECT_EQ(host->LateUpdateCount(), 1);
        EXPECT_EQ(host->UpdatePerSecondCount(), 1);
    }
    // Three rounds with one OnDisable and one OnEnable each make six entries, so the repeated
    // disabling added none.
    EXPECT_EQ(TakeTrace(), "OnDisable:View,OnEnable:View,OnDisable:View,OnEnable:View,OnDisable:View,OnEnable:View");
    Frames(1);
    EXPECT_EQ(TakeTrace(), "Start:View,Update:View,UpdatePerSecond:View,LateUpdate:View");  // once each
    // The same when the whole object goes inactive and back.
    o->SetActive(false);
    EXPECT_EQ(host->UpdateCount(), 0);
    o->SetActive(true);
    EXPECT_EQ(host->UpdateCount(), 1);
    // A component without Update, LateUpdate and UpdatePerSecond registers nothing.
    c->SetEnabled(false);
    EXPECT_EQ(host->UpdateCount() + host->LateUpdateCount() + host->UpdatePerSecondCount(), 0);
}

// The table is filled in a fixed order and later writes win: own references, then the containers
// in component order, then own strings, then own booleans. For "y", the container's reference to
// refB is written first and replaced by "own string"; for "x", the container's string replaces the
// component's own reference. Changing the order changes which value scripts see under a shared
// name.
TEST_F(LuaComponentTest, FillOrderWithOverlappingNames) {
    SceneObject* o = Dormant("panel");
    SceneObject* refA = SceneObject::Create("refA");
    SceneObject* refB = SceneObject::Create("refB");
    ReferenceContainer* first = o->AddComponent<ReferenceContainer>();
    first->m_strings = {{"x", "container string"}, {"w", "first container"}};
    first->m_objectReference = {{"y", refB}};
    first->m_toggles = {{"z", true}};
    ReferenceContainer* second = o->AddComponent<ReferenceContainer>();
    second->m_strings = {{"w", "second container"}};
    LuaComponent* c = o->AddComponent<LuaComponent>("Plain");
    c->m_objectReference = {{"x", refA}, {"r", refA}, {"gone", nullptr}};
    c->m_strings = {{"y", "own string"}, {"s", "string"}};
    c->m_toggles = {{"z", false}, {"s", true}};
    o->SetActive(true);
    lua::Table t = c->GetLuaTable();
    ASSERT_FALSE(t.IsNil());
    EXPECT_EQ(t.Get<std::string>("x"), "container string");  // own reference < container string
    EXPECT_EQ(t.Get<std::string>("y"), "own string");        // container reference < own string
    EXPECT_FALSE(t.Get<bool>("z"));                          // container boolean < own boolean
    EXPECT_EQ(t.Get<std::string>("w"), "second container");  // containers in component order
    EXPECT_TRUE(t.Get<bool>("s"));                           // own string < own boolean
    EXPECT_EQ(t.Get<SceneObject*>("r"), refA);
    // A reference to nothing leaves the name nil in the table; it does not stop the rest from
    // being filled.
    EXPECT_EQ(t.Get<lua::Value>("gone").type(), LUA_TNIL);
}

TEST_F(LuaComponentTest, AReferencedComponentIsInitialisedFirstAndOnlyOnce) {
    SceneObject* bObject = Dormant("b");
    LuaComponent* b = bObject->AddComponent<LuaComponent>("B");
    SceneObject* aObject = Dormant("a");
    LuaComponent* a = aObject->AddComponent<LuaComponent>("A");
    // The reference names the component, not its object, so the script receives B's Lua table
    // under "b".
    a->m_objectReference = {{"b", b}};
    aObject->SetActive(true);  // A is created first; B's object still sleeps
    EXPECT_TRUE(b->IsInitialized());
    // A is recorded first because B is requested while A's table is being filled.
    EXPECT_EQ(Eval<std::string>(host, "table.concat(created, ',')"), "A,B");
    EXPECT_EQ(a->GetLuaTable().Get<lua::Value>("b"), b->GetLuaTable());
    // B has a table by now but no Awake, because its object is still inactive. Having a table and
    // being awake are separate states.
    EXPECT_EQ(TakeTrace(), "Awake:A");
    bObject->SetActive(true);  // B's own creation does nothing more than its Awake
    // The activation reuses the table made for A, so the script instance A already holds is the
    // one that wakes.
    EXPECT_EQ(TakeTrace(), "Awake:B");
    EXPECT_EQ(Created("B"), 1);
}

TEST_F(LuaComponentTest, ReferenceCyclesAndReentryYieldNoneInsteadOfRecursing) {
    SceneObject* aObject = Dormant("a");
    SceneObject* bObject = Dormant("b");
    LuaComponent* a = aObject->AddComponent<LuaComponent>("A");
    LuaComponent* b = bObject->AddComponent<LuaComponent>("B");
    a->m_objectReference = {{"b", b}};
    b->m_objectReference = {{"a", a}};
    // Activating A starts A's table, which asks for B's, which asks for A's again. The third
    // request finds A unfinished and gets nothing, which ends the recursion.
    aObject->SetActive(true);
    bObject->SetActive(true);
    ASSERT_TRUE(a->HasTable());
    ASSERT_TRUE(b->HasTable());
    EXPECT_EQ(a->GetLuaTable().Get<lua::Value>("b"), b->GetLuaTable());
    // The gap is permanent: B's table is not filled again once A is complete. In a cycle, the side
    // created second misses its reference.
    EXPECT_EQ(b->GetLuaTable().Get<lua::Value>("a").type(), LUA_TNIL);  // A was still being made
    const auto errors = Logged(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    // The message names the component that was asked for while unfinished, here A, not the one
    // that asked.
    EXPECT_EQ(errors[0].rfind("[Others]lua component reference cycle: a (LuaComponent) (A)", 0), 0u) << errors[0];
    EXPECT_EQ(Created("A"), 1);
    EXPECT_EQ(Created("B"), 1);

    // A component that refers to itself.
    log_.clear();
    SceneObject* cObject = Dormant("c");
    LuaComponent* c = cObject->AddComponent<LuaComponent>("C");
    // The shortest cycle: the component is unfinished when it asks for itself, so it logs one
    // error and leaves only this name empty.
    c->m_objectReference = {{"me", c}};
    cObject->SetActive(true);
    EXPECT_TRUE(c->HasTable());
    EXPECT_EQ(c->GetLuaTable().Get<lua::Value>("me").type(), LUA_TNIL);
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 1u);

    // The scripts asking for the table from inside its own creation.
    log_.clear();
    // The hook runs during creation and asks for the same component's table. It must get nil,
    // since answering would mean creating a second table inside the first.
    Run(host, "onCreate = function(go, name, t) if name == 'C' then inner = OrvoEngineObjectExtention.GetLuaTable(go, 'C') end end");
    SceneObject* dObject = Dormant("d");
    LuaComponent* d = dObject->AddComponent<LuaComponent>("C");
    dObject->SetActive(true);
    EXPECT_TRUE(d->HasTable());
    EXPECT_TRUE(Eval<bool>(host, "inner == nil"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[Others]lua component reference cycle: d (LuaComponent) (C)"));
}

TEST_F(LuaComponentTest, MissingNamesRetryAndFailedCreationsDoNot) {
    SceneObject* o = Dormant("nameless");
    LuaComponent* c = o->AddComponent<LuaComponent>();
    o->SetActive(true);
    EXPECT_EQ(Logged(engine::LogType::Error), (std::vector<std::string>{"[Others]lua type is not specified on nameless (LuaComponent)"}));
    EXPECT_TRUE(c->GetLuaTable().IsNil());
    // The request above was a new attempt and logged a second line. Without a type the component
    // stays uninitialised, so the name can still be supplied later.
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 2u);  // logged again: it tries every time
    EXPECT_FALSE(c->IsInitialized());
    c->m_type = "Plain";
    EXPECT_FALSE(c->GetLuaTable().IsNil());  // and succeeds once it can

    log_.clear();
    SceneObject* g = Dormant("ghost");
    LuaComponent* ghost = g->AddComponent<LuaComponent>("Ghost");
    g->SetActive(true);
    EXPECT_EQ(Logged(engine::LogType::Error), (std::vector<std::string>{"can not create lua class Ghost"}));
    EXPECT_TRUE(ghost->GetLuaTable().IsNil());
    // A class the scripts cannot create counts as a final answer. The component is marked
    // initialised without a table, so later requests neither log nor ask the scripts again: one
    // error, one creation.
    EXPECT_TRUE(ghost->IsInitialized());
    EXPECT_EQ(Logged(engine::LogType::Error).size(), 1u);
    EXPECT_EQ(Created("Ghost"), 1);
}

TEST_F(LuaComponentTest, ComponentsMadeBeforeTheHostIsReadyInitialiseLaterWithoutReplay) {
    // Destroyed immediately rather than at the end of a frame, so there is no host when the
    // component below wakes.
    engine::DestroyImmediate(&host->sceneObject());
    SceneObject* o = SceneObject::Create("early");
    LuaComponent* c = o->AddComponent<LuaComponent>("View");
    Frames(1);  // Start runs, with no table
    EXPECT_FALSE(c->IsInitialized());
    host = StartHost(MAIN);
    Run(host, CLASSES);
    // Asking for the table is what creates it here; the host's arrival alone does not initialise
    // components that woke earlier.
    ASSERT_FALSE(c->GetLuaTable().IsNil());
    Frames(2);
    EXPECT_EQ(TakeTrace(), "");  // no Awake, Start or OnEnable replayed, no forwarders
    EXPECT_EQ(host->UpdateCount(), 0);
    // Forwarders are registered on enabling, and that passed while there was no table. The
    // component has to be turned off and on before it gets any ticks.
    c->SetEnabled(false);
    c->SetEnabled(true);  // the next enabling registers them
    EXPECT_EQ(host->UpdateCount(), 1);
    Frames(1);  // (the once-per-second step ran in the host's first frame, before the registration)
    EXPECT_EQ(TakeTrace(), "OnDisable:View,OnEnable:View,Update:View,LateUpdate:View");
}

TEST_F(LuaComponentTest, DisposeCallsOnDestroyAndLeavesTheComponentInert) {
    SceneObject* o = Dormant("hero");
    LuaComponent* c = o->AddComponent<LuaComponent>("View");
    o->SetActive(true);
    Frames(1);
    TakeTrace();
    // Disposing does not disable: OnDestroy is the only call the script gets, and the host keeps
    // the forwarders.
    c->LuaDispose();
    EXPECT_EQ(TakeTrace(), "OnDestroy:View");
    EXPECT_FALSE(c->HasTable());
    EXPECT_TRUE(c->GetLuaTable().IsNil());  // never a new table
    Frames(1);  // the forwarders are still registered and find no table
    // Each forwarder reports its own line (the first is a prefix of the second: compared whole).
    const std::vector<std::string> errors = Logged(engine::LogType::Error);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "[Others]LuaTable is null View"), 1) << ::testing::PrintToString(errors);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "[Others]LuaTable is null View in LuaLateUpdate"), 1);
    EXPECT_EQ(TakeTrace(), "");
    // The failed requests after the dispose did not reach the scripts, so View was created just
    // once.
    EXPECT_EQ(Created("View"), 1);

    // The host's disable disposes every component, active or not.
    SceneObject* other = Dormant("other");
    LuaComponent* sleeping = other->AddComponent<LuaComponent>("Plain");
    other->SetActive(true);
    // Activated first so that it gets a table, then deactivated, which leaves a component that is
    // inactive but still has something to dispose.
    other->SetActive(false);
    TakeTrace();
    host->OnDisable();
    EXPECT_FALSE(sleeping->HasTable());
    // The already disposed View adds no second OnDestroy. LuaDestroy comes last, so components can
    // still call into the scripts while they are being disposed.
    EXPECT_EQ(TakeTrace(), "OnDestroy:Plain,LuaDestroy");
}

TEST_F(LuaComponentTest, CallHasFunctionAndValuesByName) {
    SceneObject* o = Dormant("hero");
    SceneObject* icon = SceneObject::Create("icon");
    LuaComponent* c = o->AddComponent<LuaComponent>("View");
    // Declared with no value because SetValueForName writes only to names already listed among the
    // references or strings.
    c->m_objectReference = {{"icon", nullptr}};
    c->m_strings = {{"title", "old"}};
    EXPECT_FALSE(c->HasFunction("Foo"));  // no table yet
    c->Call("Foo");                       // nothing happens
    o->SetActive(true);
    TakeTrace();
    EXPECT_TRUE(c->HasFunction("Foo"));
    EXPECT_FALSE(c->HasFunction("title"));  // a member, not a function
    EXPECT_FALSE(c->HasFunction("Nope"));
    c->Call("Foo");
    EXPECT_EQ(TakeTrace(), "Foo:true");
    // The function received the component's own table as self, with the string filled in from
    // m_strings.
    EXPECT_TRUE(Eval<bool>(host, "fooSelf ~= nil and fooSelf.title == 'old'"));
    c->Call("Nope");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "View LuaComponent 调用函数失败：Nope"));
    log_.clear();
    // Whether a missing function is reported is decided at each call, so the switch works on a
    // component that already exists.
    LuaManager::SetTestModeForTests(false);
    c->Call("Nope");
    EXPECT_EQ(ErrorsLogged(), 0);  // release builds skip silently
    LuaManager::SetTestModeForTests(true);

    lua::Table t = c->GetLuaTable();
    c->SetValueForName("icon", icon);
    // The write goes to two places: the component's list, and the live table the script reads.
    EXPECT_EQ(c->m_objectReference[0].value.Get(), icon);
    EXPECT_EQ(t.Get<SceneObject*>("icon"), icon);
    // The name is a reference, so a value of another type clears it instead of storing text under
    // it.
    c->SetValueForName("icon", std::string("not an object"));  // the reference becomes none
    EXPECT_EQ(c->m_objectReference[0].value.Get(), nullptr);
    EXPECT_EQ(t.Get<lua::Value>("icon").type(), LUA_TNIL);
    c->SetValueForName("title", std::string("new"));
    EXPECT_EQ(c->m_strings[0].value, "new");
    EXPECT_EQ(t.Get<std::string>("title"), "new");
    c->SetValueForName("unknown", std::string("x"));  // neither: nothing
    EXPECT_EQ(t.Get<lua::Value>("unknown").type(), LUA_TNIL);
    c->SetStrings("title", "again");
    EXPECT_EQ(t.Get<std::string>("title"), "again");
    c->SetStrings("subtitle", "added");  // appended; the table is not touched
    ASSERT_EQ(c->m_strings.size(), 2u);
    EXPECT_EQ(t.Get<lua::Value>("subtitle").type(), LUA_TNIL);
    c->RemoveString("title");
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "It is editor-only method"));
    c->SetType("Other");
    // SetType has no effect at run time: the type stays the one the table was created from.
    EXPECT_EQ(c->type(), "View");
}

TEST_F(LuaComponentTest, ScriptsReachComponentsAndTheirTables) {
    SceneObject* o = Dormant("root");
    o->AddComponent<LuaComponent>("A");
    LuaComponent* b = o->AddComponent<LuaComponent>("B");
    SceneObject* child = Dormant("child", o);
    LuaComponent* childB = child->AddComponent<LuaComponent>("B");
    SceneObject* hidden = Dormant("hidden", o);
    hidden->AddComponent<LuaComponent>("B");
    // The child is switched on under an inactive parent, so it wakes only when the root does. The
    // hidden object is never switched on.
    child->SetActive(true);
    o->SetActive(true);
    host->luaEnv()->SetGlobal("root", o);

    // With a name: the object itself only; without: its first component.
    EXPECT_EQ(LuaObjectExtention::GetLuaTable(o, "B"), b->GetLuaTable());
    EXPECT_EQ(LuaObjectExtention::GetLuaTable(o, ""), o->GetComponent<LuaComponent>()->GetLuaTable());
    // The parent has an A, but a lookup by name does not climb to it.
    EXPECT_TRUE(LuaObjectExtention::GetLuaTable(child, "A").IsNil());
    EXPECT_TRUE(LuaObjectExtention::GetLuaTable(nullptr, "A").IsNil());
    // All of a name: the object and its active descendants.
    const std::vector<lua::Table> all = LuaObjectExtention::GetAllLuaTable(o, "B");
    // Two of the three B components are found: the root's own first, then the active child's. The
    // one on the hidden object is left out.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], b->GetLuaTable());
    EXPECT_EQ(all[1], childB->GetLuaTable());
    EXPECT_EQ(Eval<int>(host, "#OrvoEngineObjectExtention.GetAllLuaTable(root, 'B')"), 2);
    EXPECT_TRUE(Eval<bool>(host, "OrvoEngineObjectExtention.GetLuaTable(root) == OrvoEngineObjectExtention.GetLuaTable(root, 'A')"));

    // The component itself from the scripts.
    Run(host, "comp = nil");
    host->luaEnv()->SetGlobal("comp", b);
    EXPECT_EQ(Eval<std::string>(host, "comp.type"), "B");
    EXPECT_TRUE(Eval<bool>(host, "comp:GetLuaTable() == OrvoEngineObjectExtention.GetLuaTable(root, 'B')"));
    EXPECT_TRUE(Eval<bool>(host, "comp:HasFunction('Awake') and not comp:HasFunction('Nope')"));
    // Ping is added to the class after the component's table was made, and the call still finds it
    // through the class.
    Run(host, "classes.B.Ping = function(self) note('Ping') end comp:Call('Ping')");
    EXPECT_EQ(TakeTrace().find("Ping") != std::string::npos, true);
    // SetStrings comes first because it adds "label" to the list; SetValueForName then knows the
    // name and also writes it to the table.
    Run(host, "comp:SetStrings('label', 'x') comp:SetValueForName('label', 'y')");
    EXPECT_EQ(b->m_strings.at(0).value, "y");
    EXPECT_EQ(b->GetLuaTable().Get<std::string>("label"), "y");
    Run(host, "comp:SetValueForName('label', 42)");  // not a string: none
    // The entry stays in the list with an empty string, so the name can be set again later.
    EXPECT_EQ(b->m_strings.at(0).value, "");
    // Destroyed objects read as null through the helper.
    engine::DestroyImmediate(child);
    EXPECT_TRUE(Eval<bool>(host, "OrvoEngineObjectExtention.IsNull(nil) and not OrvoEngineObjectExtention.IsNull(root)"));
    host->luaEnv()->SetGlobal("gone", hidden);
    // The script variable still holds its value after the native object is gone. Comparing it with
    // nil would not reveal that, which is what IsNull is for.
    engine::DestroyImmediate(hidden);
    EXPECT_TRUE(Eval<bool>(host, "OrvoEngineObjectExtention.IsNull(gone)"));
}

TEST_F(LuaComponentTest, ReleaseBuildsRefuseTestClasses) {
    LuaManager::SetTestModeForTests(false);
    // Both classes exist, so a refusal below comes from the mode and not from a missing class.
    Run(host, "classes.TestPanel = {} classes.TestText = {}");
    SceneObject* o = Dormant("test");
    LuaComponent* refused = o->AddComponent<LuaComponent>("TestPanel");
    o->SetActive(true);
    EXPECT_FALSE(refused->HasTable());
    // The refusal switches off the whole object, not just the component.
    EXPECT_FALSE(o->activeSelf());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "Test lua class TestPanel in release mode!"));
    SceneObject* t = Dormant("text");
    LuaComponent* allowed = t->AddComponent<LuaComponent>("TestText");
    t->SetActive(true);
    // TestText is let through in the same mode, so not every name that starts with "Test" is
    // refused.
    EXPECT_TRUE(allowed->HasTable());
}

TEST_F(LuaComponentTest, TemplatesDescribeComponentsInJson) {
    // Must run before BuildObject, which needs the factories to turn the "type" names into
    // components.
    LuaComponent::RegisterComponentFactories();
    rapidjson::Document d;
    // A reference is either a path, giving the object found there, or a path with a component
    // name, giving that component. An empty path means the object itself. The paths lead to
    // children listed further down, so they can be resolved only once those children exist.
    d.Parse(R"({"name": "Card", "active": false,
        "components": [
          {"type": "ReferenceContainer", "luaClassName": "A", "strings": {"from": "container"}},
          {"type": "LuaComponent", "script": "A", "strings": {"title": "Card", "from": "own"}, "toggles": {"open": true},
           "references": {"body": "Body", "icon": "Body/Icon", "self": "", "view": {"path": "Body", "component": "LuaComponent"},
                          "missing": "Nope"}}],
        "children": [{"name": "Body", "components": [{"type": "LuaComponent", "script": "B"}],
                      "children": [{"name": "Icon"}]}]})");
    ASSERT_FALSE(d.HasParseError());
    SceneObject* card = content::AssetDecoding::BuildObject(d, nullptr, "test");
    ASSERT_NE(card, nullptr);
    LuaComponent* a = card->GetComponent<LuaComponent>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type(), "A");
    // The template is built inactive, so the table is first created here, with all references
    // already in place.
    card->SetActive(true);
    lua::Table t = a->GetLuaTable();
    ASSERT_FALSE(t.IsNil());
    SceneObject* body = &card->node().Find("Body")->sceneObject();
    EXPECT_EQ(t.Get<std::string>("title"), "Card");
    // The container offers "container" under the same name; the component's own string is written
    // later and wins, as in the fill-order test.
    EXPECT_EQ(t.Get<std::string>("from"), "own");
    EXPECT_TRUE(t.Get<bool>("open"));
    EXPECT_EQ(t.Get<SceneObject*>("body"), body);
    EXPECT_EQ(t.Get<SceneObject*>("icon"), &card->node().Find("Body/Icon")->sceneObject());
    EXPECT_EQ(t.Get<SceneObject*>("self"), card);
    // A reference to a script component reaches the script as that component's Lua table, unlike
    // "body", which stays a scene object.
    EXPECT_EQ(t.Get<lua::Value>("view"), body->GetComponent<LuaComponent>()->GetLuaTable());
    // A path that leads nowhere costs a warning and leaves that one name nil; the rest of the card
    // is built and filled.
    EXPECT_EQ(t.Get<lua::Value>("missing").type(), LUA_TNIL);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[Others]reference missing of Card: nothing at \"Nope\""));

    rapidjson::Document bad;
    bad.Parse(R"({"name": "Bad", "components": [{"type": "LuaComponent", "script": 3}]})");
    SceneObject* b = content::AssetDecoding::BuildObject(bad, nullptr, "test");
    // The faulty component is dropped, but the object itself is still built.
    EXPECT_EQ(b->GetComponent<LuaComponent>(), nullptr);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "\"script\" is not a string"));
}

}  // namespace
}  // namespace luaload
