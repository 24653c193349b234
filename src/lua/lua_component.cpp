/*
 * Couples a scene object to a Lua table: it creates the table once, copies the configured
 * references, strings and booleans into it, then calls its functions when the engine or the host's
 * tick lists fire. Init is the gate that makes and fills the table and caches its function
 * members; the life-cycle methods call those cached members. Enabling registers keyed forwarders
 * with the LuaManager, and disabling removes them by the same keys. LuaDispose empties the cached
 * state, after which a late life-cycle call finds nil and returns.
 */
#include "lua/lua_component.h"

#include <rapidjson/document.h>

#include <exception>
#include <utility>

#include "lua/lua_manager.h"
#include "platform/content/assets.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/stack.h"

namespace {

// Keys of the three forwarders: the component's address with a serial per list, so a
// registration and its removal always name the same entry.
CallbackKey ForwarderKey(const LuaComponent* component, std::uint64_t which) { return CallbackKey::Of(component, which); }

// Reads the member as a plain value and checks its type before converting, so a missing member or
// one holding, say, a number gives a nil function that callers test with IsNil.
lua::Function FunctionMember(const lua::Table& table, const char* name) {
    lua::Value v = table.Get<lua::Value>(name);
    return v.type() == LUA_TFUNCTION ? lua::Function(std::move(v)) : lua::Function();
}

// Yields null for whatever is not a usable engine object, so SetValueForName can store the result
// without a check of its own.
engine::Object* AsEngineObject(const lua::Value& value) {
    if (value.type() != LUA_TUSERDATA) return nullptr;
    try {
        return value.As<engine::Object*>();
    } catch (const std::exception&) {
        return nullptr;  // a host object that is no engine object, or a destroyed one
    }
}

}  // namespace

std::string LuaComponent::Describe() const {
    return (IsAlive() ? sceneObject().name() : std::string("(destroyed)")) + " (LuaComponent)";
}

// --- initialisation ----------------------------------------------------------------------------

bool LuaComponent::Init() {
    // Initialised does not mean that a table exists: after a failed creation or a dispose the flag
    // stays set and the table is nil, so the answer comes from the table.
    if (m_bIsInitd) return HasTable();
    if (!IsAlive() || !sceneObject().IsAlive()) return false;
    // With A referring to B and B back to A, A's Fill initialises B, and B's Fill asks A again.
    // This test stops that second request: B gets nil for A, finishes, and A then receives B's
    // table.
    if (m_initializing) {
        engine::Log::Error("[Others]lua component reference cycle: " + Describe() + " (" + m_type +
                               ") was asked for its table while it is being created; it gets none",
                           this);
        return false;
    }
    // This check and the host check come before the Scope below, so m_bIsInitd stays false and a
    // later call can try again.
    if (m_type.empty()) {
        engine::Log::Error("[Others]lua type is not specified on " + Describe(), this);
        return false;
    }
    LuaManager* host = LuaManager::Instance();
    if (!host || !host->Initialized()) return false;

    // The destructor runs on return and on a throw alike, so no exit leaves m_initializing set,
    // which would make later requests look like a cycle.
    struct Scope {
        LuaComponent& c;
        explicit Scope(LuaComponent& c) : c(c) { c.m_initializing = true; }
        ~Scope() {
            c.m_initializing = false;
            c.m_bIsInitd = true;  // also after a failure: a creation is never retried
        }
    } scope(*this);
    try {
        lua::Table table = host->CreateLuaComponentByName(&sceneObject(), m_type);
        if (table.IsNil()) {
            engine::Log::Error("can not create lua class " + m_type, this);
            return false;
        }
        // Stored before Fill, because Fill and SetMember write into m_table. The functions are
        // looked up after it, so they reflect the filled table. They are cached: a script that
        // replaces "Update" in its table later does not change what the ticks call.
        m_table = std::move(table);
        Fill();
        m_onAwake = FunctionMember(m_table, "Awake");
        m_onStart = FunctionMember(m_table, "Start");
        m_onEnable = FunctionMember(m_table, "OnEnable");
        m_onDisable = FunctionMember(m_table, "OnDisable");
        m_onUpdate = FunctionMember(m_table, "Update");
        m_onLateUpdate = FunctionMember(m_table, "LateUpdate");
        m_onUpdatePerSecond = FunctionMember(m_table, "UpdatePerSecond");
        m_onDestroy = FunctionMember(m_table, "OnDestroy");
    } catch (...) {
        // A half-made component stays inert rather than running some of its functions.
        m_table = {};
        m_onAwake = m_onStart = m_onEnable = m_onDisable = m_onLateUpdate = m_onUpdatePerSecond = m_onDestroy = {};
        m_onUpdate = {};
        // The Scope ends during this throw, so the component counts as initialised with no table.
        // If it was being made for another component's Fill, that component's Init catches the
        // fault too and drops its own table.
        throw;
    }
    return true;
}

void LuaComponent::SetMember(const std::string& name, engine::Object* object) {
    // A null object fails the cast and a destroyed component fails IsAlive; both drop to the last
    // two lines and set nil.
    if (auto* component = dynamic_cast<LuaComponent*>(object); component && component->IsAlive()) {
        // Whichever component the engine creates first, the referenced one's table exists; one that
        // is still being made (a cycle) gives none.
        if (component->Init()) m_table.Set(name, component->m_table);
        else m_table.Set(name, lua::Value());
        return;
    }
    if (object && object->IsAlive()) m_table.Set(name, object);
    else m_table.Set(name, lua::Value());
}

void LuaComponent::Fill() {
    // Paths are resolved first because the loop below reads the objects they fill in. The pending
    // list is emptied by this, so a container read by a second LuaComponent on the same object
    // already has its references.
    ResolveReferencePaths(sceneObject(), m_objectReference, m_referencePaths);
    for (const ObjectReference& r : m_objectReference) SetMember(r.name, r.value.Get());
    for (ReferenceContainer* container : sceneObject().GetComponents<ReferenceContainer>()) {
        ResolveReferencePaths(sceneObject(), container->m_objectReference, container->m_referencePaths);
        for (const ObjectReference& r : container->m_objectReference) SetMember(r.name, r.value.Get());
        for (const String& s : container->m_strings) m_table.Set(s.name, s.value);
        for (const Toggle& t : container->m_toggles) m_table.Set(t.name, t.isOn);
    }
    // Written last, so the component's own value wins: with a string "title" in both a container
    // and m_strings, the table ends up with the one from m_strings.
    for (const String& s : m_strings) m_table.Set(s.name, s.value);
    for (const Toggle& t : m_toggles) m_table.Set(t.name, t.isOn);
}

// --- life cycle ----------------------------------------------------------------------------------

void LuaComponent::CallTableFunction(const lua::Function& fn) {
    if (fn.IsNil() || m_table.IsNil()) return;
    const lua::Table table = m_table;  // the call may dispose this component
    const lua::Function f = fn;
    f.Call(table);
}

void LuaComponent::Awake() {
    // The result can be ignored: without a table m_onAwake is nil and the call does nothing. Init
    // itself never calls "Awake", so a component initialised through a reference can hand out its
    // table before its "Awake" has run.
    Init();
    CallTableFunction(m_onAwake);
}

void LuaComponent::Start() { CallTableFunction(m_onStart); }

void LuaComponent::OnEnable() {
    CallTableFunction(m_onEnable);
    // The script may have disabled or destroyed the component inside its "OnEnable"; registering
    // then would leave forwarders on a component that is no longer active.
    if (IsAlive() && isActiveAndEnabled()) RegisterForwarders();
}

void LuaComponent::OnDisable() {
    CallTableFunction(m_onDisable);
    UnregisterForwarders();
}

void LuaComponent::OnDestroy() { DisposableBehaviour::OnDestroy(); }

void LuaComponent::RegisterForwarders() {
    LuaManager* host = LuaManager::Instance();
    if (!host) return;
    // The callbacks hold this reference instead of a raw pointer, so one that outlives the
    // component gets null and does nothing.
    const engine::Ref<LuaComponent> self(this);
    if (!m_onUpdatePerSecond.IsNil() && !m_registeredPerSecond) {
        // The serials are 3 for per-second, 1 for update and 2 for late update.
        // UnregisterForwarders must use the same numbers, or the entries would not be found.
        host->RegisterUpdatePerSecond(LuaManager::Action::WithKey(ForwarderKey(this, 3), [self] {
            if (LuaComponent* c = self.Get()) c->ForwardUpdatePerSecond();
        }));
        m_registeredPerSecond = true;
    }
    if (!m_onUpdate.IsNil() && !m_registeredUpdate) {
        host->RegisterUpdate(LuaManager::UpdateAction::WithKey(ForwarderKey(this, 1), [self](float dt) {
            if (LuaComponent* c = self.Get()) c->ForwardUpdate(dt);
        }));
        m_registeredUpdate = true;
    }
    if (!m_onLateUpdate.IsNil() && !m_registeredLateUpdate) {
        host->RegisterLateUpdate(LuaManager::Action::WithKey(ForwarderKey(this, 2), [self] {
            if (LuaComponent* c = self.Get()) c->ForwardLateUpdate();
        }));
        m_registeredLateUpdate = true;
    }
}

void LuaComponent::UnregisterForwarders() {
    LuaManager* host = LuaManager::Instance();
    if (host) {
        // Removal needs only the key, so the function is left empty. The flags decide rather than
        // the cached functions, which LuaDispose may already have cleared.
        if (m_registeredPerSecond) host->UnregisterUpdatePerSecond(LuaManager::Action::WithKey(ForwarderKey(this, 3), {}));
        if (m_registeredUpdate) host->UnregisterUpdate(LuaManager::UpdateAction::WithKey(ForwarderKey(this, 1), {}));
        if (m_registeredLateUpdate) host->UnRegisterLateUpdate(LuaManager::Action::WithKey(ForwarderKey(this, 2), {}));
    }
    // Cleared even when there is no host, so the next enable registers afresh.
    m_registeredPerSecond = m_registeredUpdate = m_registeredLateUpdate = false;
}

void LuaComponent::ForwardUpdate(float dt) {
    // Usually just the quick table check. A component disposed while still registered fails here
    // and logs on each tick until it is unregistered.
    if (!Init()) {
        engine::Log::Error("[Others]LuaTable is null " + m_type, this);
        return;
    }
    if (m_onUpdate.IsNil()) return;
    // Same copies as in CallTableFunction, repeated here because this call also passes dt.
    const lua::Table table = m_table;
    const lua::Function f = m_onUpdate;
    f.Call(table, dt);
}

void LuaComponent::ForwardLateUpdate() {
    if (!Init()) {
        engine::Log::Error("[Others]LuaTable is null " + m_type + " in LuaLateUpdate", this);
        return;
    }
    CallTableFunction(m_onLateUpdate);
}

void LuaComponent::ForwardUpdatePerSecond() {
    if (!Init()) return;
    CallTableFunction(m_onUpdatePerSecond);
}

void LuaComponent::LuaDispose() {
    // Copied out before the members are cleared, so a second dispose, even one made from inside
    // "OnDestroy", finds nil and does not call it again.
    const lua::Function onDestroy = m_onDestroy;
    const lua::Table table = m_table;
    m_onAwake = m_onStart = m_onEnable = m_onDisable = m_onLateUpdate = m_onUpdatePerSecond = m_onDestroy = {};
    m_onUpdate = {};
    m_table = {};
    // Dropped first, so a fault of "OnDestroy" (which propagates) still leaves nothing behind.
    if (!onDestroy.IsNil() && !table.IsNil()) onDestroy.Call(table);
}

// --- script-facing -------------------------------------------------------------------------------

lua::Table LuaComponent::GetLuaTable() { return Init() ? m_table : lua::Table(); }

bool LuaComponent::HasFunction(const std::string& funName) const {
    // Does not initialise: before Init has made a table the answer is false.
    return !m_table.IsNil() && m_table.IsFunction(funName);
}

void LuaComponent::Call(const std::string& funName) {
    if (m_table.IsNil()) return;
    // Looked up by name on each call, unlike the cached life-cycle functions, so a function the
    // script assigned later is found.
    const lua::Function fn = FunctionMember(m_table, funName.c_str());
    if (fn.IsNil()) {
        if (LuaManager::IsTestBuild()) engine::Log::Error(m_type + " LuaComponent 调用函数失败：" + funName, this);
        return;
    }
    const lua::Table table = m_table;
    fn.Call(table);
}

void LuaComponent::SetValueForName(const std::string& name, const lua::Value& value) {
    // Object references are searched before strings and the first match ends the search, so a
    // string sharing a reference's name is not reached. Before the table exists only the
    // configured entry changes, and Fill copies it over later.
    for (ObjectReference& r : m_objectReference) {
        if (r.name != name) continue;
        r.value = AsEngineObject(value);
        if (!m_table.IsNil()) {
            if (engine::Object* object = r.value.Get()) m_table.Set(name, object);
            else m_table.Set(name, lua::Value());
        }
        return;
    }
    for (String& s : m_strings) {
        if (s.name != name) continue;
        // Numbers are not converted: passing 5 stores "" and sets the member to nil, while passing
        // "" stores "" and sets the member to an empty string.
        const bool isString = value.type() == LUA_TSTRING;
        s.value = isString ? value.As<std::string>() : std::string();
        if (!m_table.IsNil()) {
            if (isString) m_table.Set(name, s.value);
            else m_table.Set(name, lua::Value());
        }
        return;
    }
}

void LuaComponent::SetValueForName(const std::string& name, engine::Object* value) {
    for (ObjectReference& r : m_objectReference) {
        if (r.name != name) continue;
        // A destroyed object is treated like null, so the reference and the table member both
        // become none.
        r.value = (value && value->IsAlive()) ? value : nullptr;
        if (!m_table.IsNil()) {
            if (engine::Object* object = r.value.Get()) m_table.Set(name, object);
            else m_table.Set(name, lua::Value());
        }
        return;
    }
    for (String& s : m_strings) {
        if (s.name != name) continue;
        s.value.clear();  // not a string: the string becomes none
        if (!m_table.IsNil()) m_table.Set(name, lua::Value());
        return;
    }
}

void LuaComponent::SetValueForName(const std::string& name, const std::string& value) {
    for (ObjectReference& r : m_objectReference) {
        if (r.name != name) continue;
        r.value = nullptr;  // not an engine object: the reference becomes none
        if (!m_table.IsNil()) m_table.Set(name, lua::Value());
        return;
    }
    for (String& s : m_strings) {
        if (s.name != name) continue;
        s.value = value;
        if (!m_table.IsNil()) m_table.Set(name, value);
        return;
    }
}

void LuaComponent::SetStrings(const std::string& name, const std::string& value) {
    for (String& s : m_strings) {
        if (s.name != name) continue;
        s.value = value;
        if (!m_table.IsNil()) m_table.Set(name, value);
        return;
    }
    // Appended before initialisation, the string reaches the table through Fill; appended later,
    // it stays in the list only.
    m_strings.push_back(String{name, value});
}

void LuaComponent::SetType(const std::string& /*type*/) {}

void LuaComponent::RemoveString(const std::string& /*name*/) { engine::Log::Error("It is editor-only method", this); }
