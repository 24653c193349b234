/*
 * Checks how C++ objects, numbers, functions and errors cross into Lua and back. BindTestClasses
 * registers the types below, the fixture passes it to the environment through its options, and
 * each test then runs Lua snippets and compares results, error text and the state left in the host
 * objects. Most calls go through one global Probe, visible to scripts as p and reset before each
 * test. The base SetUp has to run first, because the fixture uses env straight afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/math.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"
#include "lua_fixture.h"

namespace {

// Tracks how many instances exist, so a test can tell when Lua has released the ones it owns.
// Declaring the copy constructor suppresses the implicit move, so a move also goes through the
// counting copy.
struct Counted {
    static inline int live = 0;
    int value = 0;
    Counted() { ++live; }
    explicit Counted(int v) : value(v) { ++live; }
    Counted(const Counted& other) : value(other.value) { ++live; }
    ~Counted() { --live; }
    int Get() const { return value; }
};

// The jump from 1 to 7 shows whether the real value crosses, not the position in the list.
enum class Mode : int { Off = 0, On = 1, Auto = 7 };

// Host object that the scripts call into. The 64-bit echoes also store their argument, so a test
// can inspect what C++ received apart from what Lua got back.
struct Probe {
    std::int64_t last64 = 0;
    std::uint64_t lastU64 = 0;
    int count = 0;
    Mode mode = Mode::Off;
    std::string label = "probe";

    std::int64_t EchoI64(std::int64_t v) { return last64 = v; }
    std::uint64_t EchoU64(std::uint64_t v) { return lastU64 = v; }
    std::int32_t EchoI32(std::int32_t v) { return v; }
    std::uint8_t EchoU8(std::uint8_t v) { return v; }
    double EchoDouble(double v) { return v; }
    // Succeeds when stoi consumes the whole text. For "4x" it parses 4 but uses 1 of 2 characters,
    // so the result is false although value was already set. Text with no number, or one too large
    // for int, makes stoi throw, which also gives false.
    bool TryParse(const std::string& text, lua::Out<int>& value) {
        try {
            std::size_t used = 0;
            value.value = std::stoi(text, &used);
            return used == text.size();
        } catch (const std::exception&) {
            return false;
        }
    }
    // Fails with C++ objects alive on its stack: they must be destroyed, not skipped.
    void Throw() {
        // Strings of 200 characters need heap memory in the common standard libraries, so skipping
        // their destructors would show up as a leak.
        std::vector<std::string> locals(3, std::string(200, 'x'));
        // Three locals make the text "boom 3", which the tests search for.
        throw std::runtime_error("boom " + std::to_string(locals.size()));
    }
    // The braces pick the iterator-range constructor, since reverse iterators do not convert to
    // bytes.
    std::vector<std::uint8_t> Reverse(std::vector<std::uint8_t> bytes) { return {bytes.rbegin(), bytes.rend()}; }
    int CallBack(const lua::Function& f, int x) { return f.Call<int>(x); }
    std::vector<int> Doubled(const std::vector<int>& in) {
        std::vector<int> out;
        for (int v : in) out.push_back(2 * v);
        return out;
    }
};

class BaseBehaviour : public engine::Behaviour {
public:
    virtual std::string Who() const { return "base"; }
    int BaseOnly() const { return 1; }
};

// Overrides Who, but its registration lists DerivedOnly alone, so a script reaches Who through the
// base class binding and virtual dispatch.
class DerivedBehaviour : public BaseBehaviour {
public:
    std::string Who() const override { return "derived"; }
    int DerivedOnly() const { return 2; }
};

// Static storage keeps the address the same for every environment, and both p and the shared
// property hand out this address.
Probe g_probe;

void BindTestClasses(lua::Binder& b) {
    b.Class<Counted>("Test.Counted")
        .Constructor<>()
        .Constructor<int>()
        .Field("value", &Counted::value)
        .Method("Get", &Counted::Get)
        .StaticProperty("live", [] { return Counted::live; });
    b.Enum<Mode>("Test.Mode").Value("Off", Mode::Off).Value("On", Mode::On).Value("Auto", Mode::Auto);
    // The Describe overloads return text naming their own parameters, so the result tells which
    // one the binder picked.
    b.Class<Probe>("Test.Inner.Probe")
        .Method("EchoI64", &Probe::EchoI64)
        .Method("EchoU64", &Probe::EchoU64)
        .Method("EchoI32", &Probe::EchoI32)
        .Method("EchoU8", &Probe::EchoU8)
        .Method("EchoDouble", &Probe::EchoDouble)
        .Method("TryParse", &Probe::TryParse)
        .Method("Throw", &Probe::Throw)
        .Method("Reverse", &Probe::Reverse)
        .Method("CallBack", &Probe::CallBack)
        .Method("Doubled", &Probe::Doubled)
        .Method("Describe", [](Probe&, int) { return "int"; })
        .Method("Describe", [](Probe&, double) { return "double"; })
        .Method("Describe", [](Probe&, const std::string&) { return "string"; })
        .Method("Describe", [](Probe&, int, int) { return "int,int"; })
        .Method("Describe", [](Probe&, const Counted&) { return "Counted"; })
        .Method("Describe", [](Probe&, engine::SceneObject*) { return "SceneObject"; })
        .Field("count", &Probe::count)
        .Field("mode", &Probe::mode)
        .ReadOnlyField("label", &Probe::label)
        .StaticFunction("Twice", [](int x) { return 2 * x; })
        .StaticProperty("shared", [] { return &g_probe; });
    b.Class<BaseBehaviour>("Test.Base").Base<engine::Behaviour>().Method("Who", &BaseBehaviour::Who).Method("BaseOnly", &BaseBehaviour::BaseOnly);
    b.Class<DerivedBehaviour>("Test.Derived").Base<BaseBehaviour>().Method("DerivedOnly", &DerivedBehaviour::DerivedOnly);
    // Takes a base reference, so a derived object has to convert on the way in and still answer
    // with its own Who.
    b.Function("Test.WhoIs", [](const BaseBehaviour& x) { return x.Who(); });
    // Returning a unique_ptr passes ownership to Lua, whose collector then destroys the object.
    b.Function("Test.MakeCounted", [](int v) { return std::make_unique<Counted>(v); });
    b.Function("Test.ModeName", [](Mode m) { return m == Mode::Auto ? std::string("auto") : std::string("other"); });
}

class BindingTest : public luatest::LuaTest {
protected:
    lua::EnvOptions Options() override {
        lua::EnvOptions options;
        options.bindings.push_back(&BindTestClasses);
        return options;
    }
    void SetUp() override {
        LuaTest::SetUp();
        // The probe outlives a single test, so values from the previous one are wiped. Assigning
        // in place keeps its address.
        g_probe = Probe{};
        // Pushes a pointer, so script writes such as p.count = 41 land in g_probe itself.
        env->SetGlobal("p", &g_probe);
    }
};

// --- identity and lifetime ------------------------------------------------------------------------

TEST_F(BindingTest, OneUserdataPerHostObject) {
    engine::SceneObject* so = engine::SceneObject::Create("thing");
    env->SetGlobal("a", so);
    env->SetGlobal("b", so);
    // rawequal bypasses any __eq metamethod, so this proves one userdata and not merely two equal
    // ones.
    EXPECT_TRUE(Eval<bool>("rawequal(a, b)"));
    EXPECT_TRUE(Eval<bool>("rawequal(a.node.sceneObject, a)"));
    EXPECT_TRUE(Eval<bool>("rawequal(p, Test.Inner.Probe.shared)"));
    // The handle converts back to the same host object.
    EXPECT_EQ(Eval<engine::SceneObject*>("a"), so);
}

TEST_F(BindingTest, DestroyedEngineObjectRaisesInsteadOfUndefinedBehaviour) {
    engine::SceneObject* so = engine::SceneObject::Create("doomed");
    env->SetGlobal("so", so);
    // The node belongs to the scene object and goes with it, so its handle must turn invalid too.
    env->SetGlobal("n", &so->node());
    EXPECT_EQ(Eval<std::string>("so.name"), "doomed");
    EXPECT_FALSE(Eval<bool>("IsNull(so)"));
    engine::DestroyImmediate(so);
    for (int pass = 0; pass < 2; ++pass) {  // before and after the memory is freed at the end of the frame
        EXPECT_NE(ErrorOf("return so.name").find("attempt to use a destroyed Engine.SceneObject"), std::string::npos);
        EXPECT_NE(ErrorOf("so:SetActive(false)").find("destroyed"), std::string::npos);
        EXPECT_NE(ErrorOf("return n.childCount").find("attempt to use a destroyed Engine.Node"), std::string::npos);
        // Here the destroyed object is an argument and not self, which is a separate check from
        // the calls above.
        EXPECT_NE(ErrorOf("return p:Describe(so)").find("destroyed"), std::string::npos);
        EXPECT_TRUE(Eval<bool>("IsNull(so) and IsNull(n) and IsNull(nil)"));
        // Converting a dead handle to text must work without raising, so that scripts can still
        // print it.
        EXPECT_NE(Eval<std::string>("tostring(so)").find("(destroyed)"), std::string::npos);
        Frames(1);
    }
}

TEST_F(BindingTest, ANewObjectAtAReusedAddressGetsItsOwnUserdata) {
    engine::SceneObject* first = engine::SceneObject::Create("first");
    env->SetGlobal("old", first);
    engine::DestroyImmediate(first);
    // Ends the frame so the memory is freed and the next object may get the same address. Reuse is
    // not guaranteed, and the expectations hold either way. When it happens, a lookup by address
    // alone would return the userdata that old still holds.
    Frames(1);
    engine::SceneObject* second = engine::SceneObject::Create("second");
    env->SetGlobal("new", second);
    EXPECT_FALSE(Eval<bool>("rawequal(old, new)"));
    EXPECT_EQ(Eval<std::string>("new.name"), "second");
    EXPECT_TRUE(Eval<bool>("IsNull(old)"));
}

TEST_F(BindingTest, OwnedObjectsAreReleasedByTheCollector) {
    // The counter is static and may carry a value over from other tests.
    Counted::live = 0;
    // The locals a and b become garbage when the chunk ends, while the global kept stays
    // reachable. Exactly 3 live objects also means no stray copies were left behind.
    Run("local a = Test.Counted(5) local b = Test.MakeCounted(7) kept = Test.Counted()");
    EXPECT_EQ(Counted::live, 3);
    EXPECT_EQ(Eval<int>("Test.Counted(9):Get()"), 9);
    // Collects a, b and the temporary Counted(9) from the line above, which leaves one.
    env->FullGc();
    EXPECT_EQ(Counted::live, 1);  // `kept` is still referenced
    // Closing the state releases even referenced objects. env is null from here on.
    env.reset();
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(BindingTest, ObjectsArePushedWithTheirMostDerivedBoundClass) {
    engine::SceneObject* so = engine::SceneObject::Create("behaviours");
    auto* derived = so->AddComponent<DerivedBehaviour>();
    // The cast hides the concrete type, so the binding has to find DerivedBehaviour from the
    // object at run time.
    env->SetGlobal("x", static_cast<engine::Component*>(derived));
    // DerivedOnly gives 2 and the inherited BaseOnly gives 1.
    EXPECT_EQ(Eval<int>("x:DerivedOnly() + x:BaseOnly()"), 3);
    EXPECT_EQ(Eval<std::string>("x:Who() .. ' ' .. Test.WhoIs(x)"), "derived derived");
    EXPECT_TRUE(Eval<bool>("x.enabled"));  // inherited from Engine.Behaviour
    Run("x.enabled = false");
    EXPECT_FALSE(derived->enabled());
    EXPECT_EQ(Eval<std::string>("x.sceneObject.name"), "behaviours");
    EXPECT_NE(ErrorOf("Test.WhoIs(x.sceneObject)").find("Test.Base expected, got Engine.SceneObject"), std::string::npos);
}

// --- numbers ---------------------------------------------------------------------------------------

TEST_F(BindingTest, IntegersCrossExactly) {
    struct Case {
        const char* call;
        const char* expected;  // Lua expression the result must equal, or "" when it must raise
        const char* error = "";
    };
    // In Lua 2^63 is a float, one past the largest int64, hence out of range. 1.8e19 is below 2^64
    // (about 1.845e19), so it fits a uint64 and returns as the negative integer with the same
    // bits. The integer -1 is taken as a bit pattern, but the float -1.0 is rejected. The
    // math.type row is needed because 3 == 3.0 holds in Lua and would hide a float result.
    const Case cases[] = {
        {"p:EchoI64(math.maxinteger)", "math.maxinteger"},
        {"p:EchoI64(math.mininteger)", "math.mininteger"},
        {"p:EchoI64(2.0)", "2"},
        {"p:EchoI64(-0.0)", "0"},
        {"p:EchoI64(2^63)", "", "number out of range"},
        {"p:EchoI64(1.5)", "", "number has no integer representation"},
        {"p:EchoI64(0/0)", "", "number has no integer representation"},
        {"p:EchoI64('1')", "", "number expected, got string"},
        {"p:EchoU64(-1)", "-1"},  // the bit pattern of 2^64-1
        {"p:EchoU64(1.8e19)", "math.tointeger(1.8e19 - 2^64)"},
        {"p:EchoU64(-1.0)", "", "number out of range"},
        {"p:EchoI32(2147483647)", "2147483647"},
        {"p:EchoI32(-2147483648)", "-2147483648"},
        {"p:EchoI32(2147483648)", "", "number out of range"},
        {"p:EchoI32(3.25)", "", "number has no integer representation"},
        {"p:EchoU8(255)", "255"},
        {"p:EchoU8(256)", "", "number out of range"},
        {"p:EchoU8(-1)", "", "number out of range"},
        {"p:EchoDouble(3)", "3.0"},
        {"math.type(p:EchoI64(3))", "'integer'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        if (*c.expected) {
            // Compares inside Lua, so just a boolean has to cross back and no second number
            // conversion can mask an error.
            EXPECT_TRUE(Eval<bool>(std::string(c.call) + " == " + c.expected));
        } else {
            const std::string error = ErrorOf(std::string("return ") + c.call);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // Stops at the colon because the method name differs from row to row.
            EXPECT_NE(error.find("bad argument #1 to 'Test.Inner.Probe:"), std::string::npos) << error;
        }
    }
    // The table saw returned values; these calls check what the host itself received.
    Run("p:EchoU64(-1)");
    EXPECT_EQ(g_probe.lastU64, std::numeric_limits<std::uint64_t>::max());
    Run("p:EchoI64(math.mininteger)");
    EXPECT_EQ(g_probe.last64, std::numeric_limits<std::int64_t>::min());

    // And back from the host.
    env->SetGlobal("big", std::numeric_limits<std::uint64_t>::max());
    env->SetGlobal("small", std::numeric_limits<std::int64_t>::min());
    // The largest uint64 has all bits set, which reads as -1 in Lua's signed integers. Fetching it
    // as uint64 below restores 2^64-1.
    EXPECT_TRUE(Eval<bool>("big == -1 and small == math.mininteger and math.type(big) == 'integer'"));
    EXPECT_EQ(env->GetGlobal<std::uint64_t>("big"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(env->GetGlobal<std::int64_t>("small"), std::numeric_limits<std::int64_t>::min());
}

// --- calls -----------------------------------------------------------------------------------------

TEST_F(BindingTest, OverloadsAreChosenByArityAndType) {
    // A float with an integral value, such as 2.0, selects int, while 2.5 can match just the
    // double overload.
    const std::pair<const char*, const char*> cases[] = {
        {"p:Describe(2)", "int"},
        {"p:Describe(2.0)", "int"},
        {"p:Describe(2.5)", "double"},
        {"p:Describe('x')", "string"},
        {"p:Describe(1, 2)", "int,int"},
        {"p:Describe(Test.Counted(1))", "Counted"},
        {"p:Describe(Engine.SceneObject.Create('o'))", "SceneObject"},
        {"p:Describe(nil)", "SceneObject"},  // a pointer parameter takes nil
    };
    for (const auto& [call, expected] : cases) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Eval<std::string>(call), expected);
    }
    // No one-argument overload accepts a boolean, and the message lists the types that were
    // passed.
    const std::string error = ErrorOf("p:Describe(true)");
    EXPECT_NE(error.find("no overload of 'Test.Inner.Probe:Describe' takes (boolean)"), std::string::npos) << error;
    EXPECT_NE(ErrorOf("p:Describe(1, 2, 3)").find("no overload"), std::string::npos);
}

TEST_F(BindingTest, OutParametersBecomeExtraResults) {
    // The return value comes first and the out parameter second. '4x' yields false because one
    // character is left over.
    Run("ok, v = p:TryParse('42') bad, w = p:TryParse('4x')");
    EXPECT_TRUE(env->GetGlobal<bool>("ok"));
    EXPECT_EQ(env->GetGlobal<int>("v"), 42);
    EXPECT_FALSE(env->GetGlobal<bool>("bad"));
    // select('#', ...) counts the results: the bool and the parsed number.
    EXPECT_EQ(Eval<int>("select('#', p:TryParse('1'))"), 2);
}

TEST_F(BindingTest, ByteArraysAreLuaStrings) {
    // The zero byte in the middle shows that the length is carried along and the text does not end
    // at the first null. The doubled backslashes leave the escapes for Lua to read.
    EXPECT_TRUE(Eval<bool>("p:Reverse('a\\0\\255') == '\\255\\0a'"));
    const auto bytes = Eval<std::vector<std::uint8_t>>("'\\0\\1\\2'");
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 1, 2}));
    // Unlike bytes, a vector of int crosses as a table in both directions.
    EXPECT_EQ(Eval<std::string>("table.concat(p:Doubled({1, 2, 3}), ',')"), "2,4,6");
    // The element number follows Lua's counting from 1, so 'x' is element 2.
    EXPECT_NE(ErrorOf("p:Doubled({1, 'x'})").find("element 2: number expected, got string"), std::string::npos);
}

TEST_F(BindingTest, CppExceptionBecomesALuaErrorWithoutLeaks) {
    // LeakSanitizer checks at exit that nothing of the throwing frame was left behind.
    for (int i = 0; i < 3; ++i) {
        const std::string error = ErrorOf("p:Throw()");
        EXPECT_NE(error.find("runtime_error: boom 3"), std::string::npos) << error;
        EXPECT_NE(error.find("[string \"chunk\"]:1:"), std::string::npos) << error;  // where the script called
    }
    // A Lua error inside a callback the host calls from a bound method comes back as a Lua error.
    EXPECT_NE(ErrorOf("p:CallBack(function(x) error('inner ' .. x) end, 5)").find("inner 5"), std::string::npos);
    EXPECT_EQ(Eval<int>("p:CallBack(function(x) return x * 3 end, 5)"), 15);
    // A C++ failure reaching the host through Lua is a LuaException with the traceback.
    Run("function callsThrow() p:Throw() end");
    try {
        // Called straight from the host, so the failure arrives as a C++ exception with message
        // and traceback kept apart.
        env->GetGlobal<lua::Function>("callsThrow").Call();
        FAIL() << "no exception";
    } catch (const lua::LuaException& e) {
        EXPECT_NE(e.message().find("runtime_error: boom 3"), std::string::npos);
        EXPECT_NE(e.traceback().find("stack traceback:"), std::string::npos);
        // The script calls p:Throw() without return, so it is no tail call and the frame of
        // callsThrow is still on the stack.
        EXPECT_NE(e.traceback().find("callsThrow"), std::string::npos);
    }
}

TEST_F(BindingTest, PropertiesFieldsAndStatics) {
    Run("p.count = 41 p.count = p.count + 1");
    EXPECT_EQ(g_probe.count, 42);
    EXPECT_EQ(Eval<std::string>("p.label"), "probe");
    EXPECT_NE(ErrorOf("p.label = 'x'").find("property 'label' of Test.Inner.Probe is read-only"), std::string::npos);
    // Writing an unknown member raises, whereas reading one gives nil, as the next check shows.
    EXPECT_NE(ErrorOf("p.nothing = 1").find("Test.Inner.Probe has no member 'nothing'"), std::string::npos);
    EXPECT_TRUE(Eval<bool>("p.nothing == nil"));
    EXPECT_EQ(Eval<int>("Test.Inner.Probe.Twice(21)"), 42);
    EXPECT_NE(ErrorOf("Test.Inner.Probe.Twice = 1").find("cannot set static member"), std::string::npos);
    // Self is not counted: argument #1 is the first value after the colon call's object.
    EXPECT_NE(ErrorOf("p:EchoI32()").find("bad argument #1 to 'Test.Inner.Probe:EchoI32' (number expected, got no value)"), std::string::npos);
    // Called with a dot, the method receives 5 in the place of self.
    EXPECT_NE(ErrorOf("Test.Inner.Probe.EchoI32(5)").find("bad self in call to 'Test.Inner.Probe:EchoI32'"), std::string::npos);
}

TEST_F(BindingTest, EnumerationsAreReadOnlyIntegers) {
    EXPECT_EQ(Eval<int>("Test.Mode.Auto"), 7);
    // A script passes the plain integer 1, which must become the enum value in the C++ field.
    Run("p.mode = Test.Mode.On");
    EXPECT_EQ(g_probe.mode, Mode::On);
    EXPECT_EQ(Eval<std::string>("Test.ModeName(Test.Mode.Auto)"), "auto");
    EXPECT_NE(ErrorOf("Test.Mode.Auto = 3").find("read-only"), std::string::npos);
}

TEST_F(BindingTest, ValueTypesAreCopies) {
    engine::SceneObject* so = engine::SceneObject::Create("mover");
    env->SetGlobal("n", &so->node());
    // Assigning v copies it into the node, so v.x = 9 changes the script's vector alone. Reading
    // the property copies again, so copy.y = 7 does not reach the node, which stays at (1, 2, 3).
    Run("local v = Engine.Vector3(1, 2, 3) n.localPosition = v v.x = 9 copy = n.localPosition copy.y = 7");
    EXPECT_EQ(so->node().localPosition(), (engine::Vector3{1, 2, 3}));
    EXPECT_TRUE(Eval<bool>("(Engine.Vector3(1, 2, 3) + Engine.Vector3(1, 1, 1)) == Engine.Vector3(2, 3, 4)"));
    EXPECT_EQ(Eval<std::string>("tostring(Engine.Vector3(1, 2.5, 3))"), "(1, 2.5, 3)");
    // Each read creates a new userdata, in contrast to host objects, which keep one.
    EXPECT_FALSE(Eval<bool>("rawequal(n.localPosition, n.localPosition)"));
    const engine::Vector3 fromLua = Eval<engine::Vector3>("Engine.Vector3(4, 5, 6)");
    EXPECT_EQ(fromLua, (engine::Vector3{4, 5, 6}));
}

TEST_F(BindingTest, HostCallsFromCoroutines) {
    // The bound method runs on the coroutine's own Lua stack, and the first call of the wrapped
    // function returns the yielded 5.
    EXPECT_EQ(Eval<int>("coroutine.wrap(function() coroutine.yield(p:EchoI32(5)) end)()"), 5);
    EXPECT_EQ(Eval<int>("coroutine.wrap(function() return p:CallBack(function(x) return x * 2 end, 4) end)()"), 8);
    // resume catches the error, so the C++ failure appears as false plus a message and not as a
    // raised error.
    Run("co = coroutine.create(function() p:Throw() end) ok, err = coroutine.resume(co)");
    EXPECT_FALSE(env->GetGlobal<bool>("ok"));
    EXPECT_NE(env->GetGlobal<std::string>("err").find("runtime_error: boom 3"), std::string::npos);
    // A callback that yields cannot cross the host call: an error, not a crash.
    const std::string error = ErrorOf("coroutine.wrap(function() p:CallBack(function() coroutine.yield() end, 1) end)()");
    EXPECT_NE(error.find("attempt to yield"), std::string::npos) << error;
}

// --- held functions ----------------------------------------------------------------------------------

TEST_F(BindingTest, HeldFunctionsHaveIdentityAndGoInertWithTheirState) {
    Run("function f() return 1 end function g() return 2 end");
    // Two separate handles to one Lua function must compare equal, because identity belongs to the
    // function and not to the handle.
    const auto f1 = env->GetGlobal<lua::Function>("f");
    const auto f2 = env->GetGlobal<lua::Function>("f");
    const auto g = env->GetGlobal<lua::Function>("g");
    EXPECT_TRUE(f1 == f2);
    EXPECT_EQ(f1.Identity(), f2.Identity());
    EXPECT_FALSE(f1 == g);
    EXPECT_EQ(f1.Call<int>(), 1);

    // The dropped handle must add exactly one release, even though g still holds the same function
    // through a reference of its own.
    const auto before = env->stats().releasedReferences;
    { auto temp = env->GetGlobal<lua::Function>("g"); }
    env->Tick();
    EXPECT_EQ(env->stats().releasedReferences, before + 1);

    // Closes the Lua state while f1, f2 and g still exist. They must outlive it without touching
    // it.
    env->Dispose();
    EXPECT_FALSE(f1.IsAlive());
    // The same call gave 1 earlier; a dead state gives the default value 0.
    EXPECT_EQ(f1.Call<int>(), 0);  // inert: not called
    EXPECT_NO_THROW(g.Call());
    EXPECT_THROW(lua::Function().Call(), lua::LuaException);  // no function at all is a fault
}

}  // namespace
