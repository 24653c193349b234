/*
 * Gives scripts the engine's value types, scene objects, global state and logging by registering
 * them on a Binder. BindEngine is the one entry point and fills the same binder in four steps, the
 * last of which adds tweens. Class members are C++ callables whose arguments are converted from
 * their declared types, while the logging functions and IsNull read the Lua stack themselves.
 * Those raw functions share Describe, which turns a value into text without running script code.
 */
#include "platform/lua/engine_bindings.h"
#include "platform/lua/tween_bindings.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "platform/engine/application.h"
#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/engine/tween.h"

namespace lua {
namespace {

using namespace engine;

// Keeps up to 14 significant digits and drops a trailing ".0", so 1.0 becomes "1", where Lua's own
// tostring gives "1.0". A float widened to double shows its rounding: 0.1f prints as
// 0.10000000149012. The longest result is well under 40 characters.
std::string Number(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14g", d);
    return buf;
}

// Text of a value for the log, without metamethods (they could raise under C++ frames).
std::string Describe(lua_State* L, int idx) {
    // A missing argument reads as LUA_TNONE, so a log call without arguments writes "nil" instead
    // of failing.
    switch (lua_type(L, idx)) {
        case LUA_TNONE:
        case LUA_TNIL: return "nil";
        case LUA_TBOOLEAN: return lua_toboolean(L, idx) ? "true" : "false";
        case LUA_TNUMBER:
            // Integers take their own path because a double holds only 53 bits exactly and %.14g
            // would round long ones: 123456789012345678 would come out as 1.2345678901235e+17.
            if (lua_isinteger(L, idx)) return std::to_string(lua_tointeger(L, idx));
            return Number(lua_tonumber(L, idx));
        // The value is already a string, so lua_tolstring converts nothing in place. Building from
        // the length keeps embedded zero bytes, which a plain char pointer would cut off.
        case LUA_TSTRING: {
            std::size_t len = 0;
            const char* s = lua_tolstring(L, idx, &len);
            return std::string(s, len);
        }
        default:
            // Host objects are named by class only: a vector logs as "Engine.Vector3", not with
            // its coordinates, since its ToString is a metamethod. The weak handle is tested
            // first, so a destroyed object can still be logged without touching it.
            if (const detail::Box* box = detail::ToBox(L, idx)) {
                std::string name = box->cls->name;
                if (box->holding == detail::Holding::Weak && !box->life) name += " (destroyed)";
                return name;
            }
            // Tables, functions and userdata from elsewhere give just their Lua type name.
            return luaL_typename(L, idx);
    }
}

// The top is the argument count, so explicit nils are kept, also at the end: (1, nil, "a") gives
// "1", "nil" and "a" with tabs between. No arguments give an empty string.
std::string JoinArgs(lua_State* L) {
    std::string out;
    const int top = lua_gettop(L);
    for (int i = 1; i <= top; ++i) {
        if (i > 1) out += '\t';
        out += Describe(L, i);
    }
    return out;
}

// The whole call becomes one log entry. Like the other logging functions, it returns 0 because the
// int is the number of Lua results.
int Print(lua_State* L) {
    Log::Info(JoinArgs(L));
    return 0;
}
// Only the first argument is logged here and in the warning and error variants; further ones are
// ignored, unlike in print.
int DebugLog(lua_State* L) {
    Log::Info(Describe(L, 1));
    return 0;
}
int DebugLogWarning(lua_State* L) {
    Log::Warning(Describe(L, 1));
    return 0;
}
int DebugLogError(lua_State* L) {
    Log::Error(Describe(L, 1));
    return 0;
}

// Looks at the box directly instead of converting with ToObject, which throws for a destroyed
// object, the very case this has to answer.
int IsNull(lua_State* L) {
    // LUA_TNONE is -1 and LUA_TNIL is 0, so this covers both a missing argument and nil.
    bool null = lua_type(L, 1) <= LUA_TNIL;
    // Only a weak box can outlive its object in a way seen here; borrowed, owned and shared boxes
    // count as null only if not live. Values that are not host objects keep the answer from the
    // type test, so false and 0 are not null.
    if (const detail::Box* box = detail::ToBox(L, 1))
        null = !box->live || (box->holding == detail::Holding::Weak && !box->life);
    lua_pushboolean(L, null);
    return 1;
}

// "(x, y[, z])"; appended piecewise (GCC 12 misreports chained string + at -O3).
std::string Text(std::initializer_list<float> parts) {
    // The string starts at length 1, so the size test below holds from the second part on and puts
    // separators only between parts: {1, 2.5} gives "(1, 2.5)".
    std::string out = "(";
    for (float part : parts) {
        if (out.size() > 1) out += ", ";
        out += Number(part);
    }
    out += ')';
    return out;
}

void BindValues(Binder& b) {
    // Constructors form one overload set told apart by arity: none or two numbers here. The __mul
    // operands are typed (vector, number), so scripts write v * 2.
    b.Class<Vector2>("Engine.Vector2")
        .ValueType()
        .Constructor<>()
        .Constructor<float, float>()
        .Field("x", &Vector2::x)
        .Field("y", &Vector2::y)
        .Meta("__add", [](const Vector2& a, const Vector2& c) { return a + c; })
        .Meta("__sub", [](const Vector2& a, const Vector2& c) { return a - c; })
        .Meta("__mul", [](const Vector2& a, float s) { return a * s; })
        .ToString([](const Vector2& v) { return Text({v.x, v.y}); });

    // The getters of one and zero return by value, so each read gives a fresh vector and a script
    // that changes its fields cannot alter later reads. Lerp goes through a lambda because the
    // engine overloads that name, for Color as well, and a signature can be deduced only from a
    // single callable. magnitude has no setter and is read-only.
    b.Class<Vector3>("Engine.Vector3")
        .ValueType()
        .Constructor<>()
        .Constructor<float, float, float>()
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z)
        .Property("magnitude", &Vector3::Magnitude)
        .StaticProperty("one", [] { return Vector3::One(); })
        .StaticProperty("zero", [] { return Vector3{}; })
        .StaticFunction("Lerp", [](const Vector3& a, const Vector3& c, float t) { return Lerp(a, c, t); })
        .StaticFunction("Scale", [](const Vector3& a, const Vector3& c) { return Scale(a, c); })
        .Meta("__add", [](const Vector3& a, const Vector3& c) { return a + c; })
        .Meta("__sub", [](const Vector3& a, const Vector3& c) { return a - c; })
        .Meta("__mul", [](const Vector3& a, float s) { return a * s; })
        .ToString([](const Vector3& v) { return Text({v.x, v.y, v.z}); });

    // The two __mul entries differ only in the second operand: a quaternion combines rotations, a
    // Vector3 is rotated. They are tried in registration order, and the operand's class decides.
    // Euler takes three separate numbers from the script and packs them into the single argument
    // the engine expects.
    b.Class<Quaternion>("Engine.Quaternion")
        .ValueType()
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w)
        .Property("eulerAngles", &Quaternion::EulerAngles)
        .StaticProperty("identity", [] { return Quaternion::Identity(); })
        .StaticFunction("Euler", [](float x, float y, float z) { return Quaternion::Euler({x, y, z}); })
        .StaticFunction("AngleAxis", [](float degrees, const Vector3& axis) { return Quaternion::AngleAxis(degrees, axis); })
        .StaticFunction("Slerp", [](const Quaternion& a, const Quaternion& c, float t) { return Quaternion::Slerp(a, c, t); })
        .StaticFunction("Angle", [](const Quaternion& a, const Quaternion& c) { return Angle(a, c); })
        .Meta("__mul", [](const Quaternion& a, const Quaternion& c) { return a * c; })
        .Meta("__mul", [](const Quaternion& q, const Vector3& v) { return q * v; });

    // Three numbers pick the constructor without alpha, four the one with it; the alpha of the
    // shorter form is whatever the engine's constructor sets.
    b.Class<Color>("Engine.Color")
        .ValueType()
        .Constructor<>()
        .Constructor<float, float, float>()
        .Constructor<float, float, float, float>()
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a)
        .StaticFunction("Lerp", [](const Color& a, const Color& c, float t) { return Lerp(a, c, t); });

    // All four members are plain fields, read and written without engine code running.
    b.Class<Rect>("Engine.Rect")
        .ValueType()
        .Constructor<>()
        .Constructor<float, float, float, float>()
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("width", &Rect::width)
        .Field("height", &Rect::height);
}

// Every class named in a Base call is bound earlier in this function; keep that order when adding
// classes. Arguments are matched through these bound bases, so a Behaviour is accepted wherever a
// Component or Object is expected.
void BindObjects(Binder& b) {
    // Both destroy functions take a pointer, so nil is accepted and reaches the engine as null,
    // while an object already destroyed raises an error during conversion.
    b.Class<Object>("Engine.Object")
        .Property("instanceId", [](const Object& o) { return static_cast<std::int64_t>(o.InstanceId()); })
        .Property("typeName", &Object::TypeName)
        .StaticFunction("Destroy", [](Object* o) { engine::Destroy(o); })
        .StaticFunction("DestroyImmediate", [](Object* o) { engine::DestroyImmediate(o); });

    // Create("a") matches the first overload and Create("a", nil) the second, because an explicit
    // nil counts as an argument; the parent is then null.
    b.Class<SceneObject>("Engine.SceneObject")
        .Base<Object>()
        .StaticFunction("Create", [](std::string name) { return SceneObject::Create(std::move(name)); })
        .StaticFunction("Create", [](std::string name, Node* parent) {
            SceneObject::CreateOptions options;
            options.parent = parent;
            return SceneObject::Create(std::move(name), options);
        })
        .StaticFunction("CreateRect", [](std::string name, Node* parent) {
            // Same as Create with a parent, except that the rect option is set.
            SceneObject::CreateOptions options;
            options.parent = parent;
            options.rect = true;
            return SceneObject::Create(std::move(name), options);
        })
        .StaticFunction("Find", [](std::string path) { return SceneObject::Find(path); })
        .Property("rectNode", [](const SceneObject& o) { return o.rectNode(); })
        .Property("name", &SceneObject::name, [](SceneObject& o, std::string name) { o.SetName(std::move(name)); })
        .Property("tag", &SceneObject::tag, [](SceneObject& o, std::string tag) { o.SetTag(std::move(tag)); })
        .Property("layer", &SceneObject::layer, &SceneObject::SetLayer)
        .Property("activeSelf", &SceneObject::activeSelf)
        .Property("activeInHierarchy", &SceneObject::activeInHierarchy)
        .Property("node", [](const SceneObject& o) -> Node* { return &o.node(); })
        .Method("SetActive", &SceneObject::SetActive);

    // The getters return addresses on purpose: a lambda that returned the reference without a
    // declared type would try to copy the node or scene object instead of handing out the existing
    // one.
    b.Class<Component>("Engine.Component")
        .Base<Object>()
        .Property("sceneObject", [](const Component& c) -> SceneObject* { return &c.sceneObject(); })
        .Property("node", [](const Component& c) -> Node* { return &c.node(); })
        .Property("name", [](const Component& c) { return c.name(); });

    // enabled can be assigned; isActiveAndEnabled has no setter.
    b.Class<Behaviour>("Engine.Behaviour")
        .Base<Component>()
        .Property("enabled", &Behaviour::enabled, &Behaviour::SetEnabled)
        .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);

    // Node has no bound base, so Engine.Object.Destroy does not accept one; scripts pass
    // node.sceneObject instead. Its use is bounded by the life of that scene object. SetParent
    // needs two lambdas because a member pointer loses default arguments: with one argument the
    // engine's default for worldPositionStays applies. A nil parent arrives as null.
    b.Class<Node>("Engine.Node")
        .Property("sceneObject", [](const Node& n) -> SceneObject* { return &n.sceneObject(); })
        .Property("parent", [](const Node& n) { return n.parent(); })
        .Property("childCount", &Node::ChildCount)
        .Property("localPosition", &Node::localPosition, &Node::SetLocalPosition)
        .Property("localScale", &Node::localScale, &Node::SetLocalScale)
        .Property("localRotation", &Node::localRotation, &Node::SetLocalRotation)
        .Property("localEulerAngles", &Node::localEulerAngles, &Node::SetLocalEulerAngles)
        .Property("position", &Node::position, &Node::SetPosition)
        .Property("rotation", &Node::rotation, &Node::SetRotation)
        .Property("eulerAngles", &Node::eulerAngles, &Node::SetEulerAngles)
        .Property("lossyScale", &Node::lossyScale)
        .Method("SetParent", [](Node& n, Node* parent) { return n.SetParent(parent); })
        .Method("SetParent", [](Node& n, Node* parent, bool worldPositionStays) { return n.SetParent(parent, worldPositionStays); })
        .Method("GetChild", &Node::GetChild)
        .Method("Find", [](const Node& n, std::string_view path) { return n.Find(path); })
        .Method("GetSiblingIndex", &Node::GetSiblingIndex)
        .Method("SetSiblingIndex", &Node::SetSiblingIndex)
        .Method("SetAsFirstSibling", &Node::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Node::SetAsLastSibling)
        .Method("IsChildOf", [](const Node& n, const Node* ancestor) { return n.IsChildOf(ancestor); })
        .Method("TransformPoint", &Node::TransformPoint)
        .Method("InverseTransformPoint", &Node::InverseTransformPoint);

    // Anchors, pivot and sizeDelta are written straight into the data members, whereas
    // anchoredPosition goes through its setter. With Node as base, a RectNode can be passed
    // wherever a node is taken, such as SetParent.
    b.Class<RectNode>("Engine.RectNode")
        .Base<Node>()
        .Field("anchorMin", &RectNode::anchorMin)
        .Field("anchorMax", &RectNode::anchorMax)
        .Field("pivot", &RectNode::pivot)
        .Field("sizeDelta", &RectNode::sizeDelta)
        .Property("anchoredPosition", &RectNode::anchoredPosition, &RectNode::SetAnchoredPosition)
        .Property("rect", &RectNode::rect)
        .Method("SetSizeWithCurrentAnchors", &RectNode::SetSizeWithCurrentAnchors);
}

// Engine.Time and Engine.Application are static classes: bound on a tag type each.
struct TimeTag {};
// It must be a type of its own: InfoOf keeps one ClassInfo per C++ type, so a tag shared with Time
// would make both names use the same record.
struct ApplicationTag {};

// The accessors are static functions, so no instance is involved. Only timeScale and
// targetFrameRate have setters; the rest is read-only to scripts.
void BindStatics(Binder& b) {
    b.Class<TimeTag>("Engine.Time")
        .StaticProperty("deltaTime", &Time::deltaTime)
        .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
        .StaticProperty("time", &Time::time)
        .StaticProperty("unscaledTime", &Time::unscaledTime)
        .StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup)
        .StaticProperty("frameCount", &Time::frameCount)
        .StaticProperty("timeScale", &Time::timeScale, &Time::SetTimeScale);

    b.Class<ApplicationTag>("Engine.Application")
        .StaticProperty("targetFrameRate", &Application::targetFrameRate, &Application::SetTargetFrameRate)
        .StaticProperty("isPaused", &Application::isPaused)
        .StaticProperty("isFocused", &Application::isFocused)
        .StaticFunction("Quit", &Application::Quit);

    // Bound raw because they accept a value of any type, or none, and because a converted
    // signature would push their int return as a Lua number instead of taking it as the result
    // count.
    b.RawFunction("Engine.Debug.Log", &DebugLog);
    b.RawFunction("Engine.Debug.LogWarning", &DebugLogWarning);
    b.RawFunction("Engine.Debug.LogError", &DebugLogError);
    b.RawFunction("print", &Print);
    b.RawFunction("IsNull", &IsNull);
}

}  // namespace

// Members of one group hand out classes of another, such as Node.position with a Vector3, and
// pushing a reference to a class that is not bound in the state throws BindingError. Run all the
// steps before scripts use any of them.
void BindEngine(Binder& binder) {
    BindValues(binder);
    BindObjects(binder);
    BindStatics(binder);
    BindTweens(binder);
}

}  // namespace lua
