// Script components: the bridge between a scene object and the Lua class that gives it behaviour.
//
// A LuaComponent names a Lua class (`type`). When it initialises it asks the Lua host for a table
// (LuaManager::CreateLuaComponentByName, i.e. the scripts' global of that name), fills the table
// with its configured values, and from then on forwards the object's life-cycle events and the
// host's ticks to the table's functions, passing the table as the first argument:
//
//   created -> "Awake" (right after initialisation)   before the first frame -> "Start"
//   enabled -> "OnEnable", then registers forwarders for "UpdatePerSecond", "Update" and
//              "LateUpdate" (only those the table has) with the host's lists, in that order
//   disabled -> "OnDisable", then unregisters them      destroyed / host disabled -> "OnDestroy"
//
// Filling the table sets members in this order, a later member of the same name replacing an
// earlier one: the component's own object references; for each ReferenceContainer on the same
// object (component order) its object references, strings and booleans; the component's own
// strings, then its own booleans. A reference to another LuaComponent initialises that component
// first and sets its table (nil when it has none); other engine objects are set as themselves.
//
// Initialisation runs at creation, from GetLuaTable, from the tick forwarders, and when another
// component refers to this one. It waits (tries again later) while the class name is empty
// ("[Others]lua type is not specified on ...") or the host is not initialised; once a creation
// was attempted it is never retried ("can not create lua class <type>" when no table came back).
// A reference cycle between components, or asking a component for its table from inside its own
// creation, is refused with the error "[Others]lua component reference cycle: ..." and yields
// nil, instead of recursing without end.
//
// Faults raised by a Lua function propagate into the engine callback or host dispatch that made
// the call. Main thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "assets/pool_script_target.h"
#include "lua/disposable_behaviour.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/value.h"
#include "util/callback.h"

// A named reference to an engine object, as configured in the editor.
struct ObjectReference {
    std::string name;
    engine::Ref<engine::Object> value;

    // Both refer to the same engine object (two empty references are equal).
    bool Equals(const ObjectReference& other) const { return value.Get() == other.value.Get(); }
    // The name is empty or there is no object.
    bool IsNone() const { return name.empty() || value.Get() == nullptr; }
};

// An object reference described by a path (templates and scenes in JSON): resolved against the
// component's own scene object when the LuaComponent initialises. Segments are child names, ".."
// (the parent) and "." (the object itself); "" is the object itself. With `component` the value is
// the first component of that type name on the object found (e.g. "LuaComponent").
struct ReferencePath {
    std::size_t index = 0;  // into m_objectReference
    std::string path;
    std::string component;
};
// Resolves every pending path into `references` (a path that finds nothing leaves none, with a
// warning) and empties `pending`.
void ResolveReferencePaths(engine::SceneObject& from, std::vector<ObjectReference>& references,
                           std::vector<ReferencePath>& pending);

class LuaComponent : public DisposableBehaviour, public PoolScriptTarget {
public:
    struct String {
        std::string name;
        std::string value;
    };
    struct Toggle {
        std::string name;
        bool isOn = false;
    };

    LuaComponent() = default;
    explicit LuaComponent(std::string luaType) : m_type(std::move(luaType)) {}

    // --- configuration (the editor's fields; set before the component wakes) ---
    std::string m_type;
    std::vector<ObjectReference> m_objectReference;
    std::vector<String> m_strings;
    std::vector<Toggle> m_toggles;
    std::vector<ReferencePath> m_referencePaths;

    const std::string& type() const { return m_type; }
    const std::vector<ObjectReference>& ObjReferences() const { return m_objectReference; }

    // --- script-facing ---
    // Initialises if needed and returns the table (none when creation failed or is not possible
    // yet, or when asked from inside its own creation).
    lua::Table GetLuaTable();
    // True when there is a table and its member `funName` is a function.
    bool HasFunction(const std::string& funName) const override;
    // Calls table[funName](table) when there is a table; when the member is not a function, a test
    // build logs "<type> LuaComponent 调用函数失败：<funName>".
    void Call(const std::string& funName) override;
    // An object reference of that name gets the value (when it is an engine object, otherwise
    // none), else a string of that name gets it (when it is a string, otherwise none); the table
    // member follows when the table exists. Nothing when neither exists. Booleans are not looked up.
    void SetValueForName(const std::string& name, const lua::Value& value);
    void SetValueForName(const std::string& name, engine::Object* value);
    void SetValueForName(const std::string& name, const std::string& value);
    // Sets an existing string (and the table member), or appends a new one (table untouched).
    void SetStrings(const std::string& name, const std::string& value);
    // Editor operations: at run time SetType does nothing and RemoveString logs
    // "It is editor-only method".
    void SetType(const std::string& type);
    void RemoveString(const std::string& name);

    // Calls "OnDestroy" (if present), drops the function references and releases the table. The
    // component stays initialised, so it never makes a new table.
    void LuaDispose() override;

    // --- state, for tests and tools ---
    bool IsInitialized() const { return m_bIsInitd; }
    bool HasTable() const { return !m_table.IsNil(); }

    // Registers the content package's component factories "LuaComponent" and
    // "ReferenceContainer" (templates and scenes describe them in JSON; see lua_component.cpp).
    static void RegisterComponentFactories();

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class LuaObjectExtention;
    // Returns whether a table exists afterwards.
    bool Init();
    void Fill();
    void SetMember(const std::string& name, engine::Object* object);
    void CallTableFunction(const lua::Function& fn);
    std::string Describe() const;

    // The forwarders (stable identities: registering and unregistering use the same keys).
    void ForwardUpdate(float dt);
    void ForwardLateUpdate();
    void ForwardUpdatePerSecond();
    void RegisterForwarders();
    void UnregisterForwarders();

    lua::Table m_table;
    lua::Function m_onAwake, m_onStart, m_onEnable, m_onDisable, m_onDestroy, m_onLateUpdate, m_onUpdatePerSecond;
    lua::Function m_onUpdate;
    bool m_bIsInitd = false;
    bool m_initializing = false;
    // What OnEnable registered, so OnDisable removes exactly that (also after a dispose).
    bool m_registeredUpdate = false, m_registeredLateUpdate = false, m_registeredPerSecond = false;
};

// More references for a LuaComponent on the same scene object (no behaviour of its own).
class ReferenceContainer : public engine::Behaviour {
public:
    std::string luaClassName;  // a label for the editor; the code does not read it
    std::vector<ObjectReference> m_objectReference;
    std::vector<LuaComponent::String> m_strings;
    std::vector<LuaComponent::Toggle> m_toggles;
    std::vector<ReferencePath> m_referencePaths;

    const std::vector<ObjectReference>& ObjReferences() const { return m_objectReference; }
    const std::vector<ObjectReference>& ObjReference() const { return m_objectReference; }
    const std::vector<LuaComponent::String>& Strings() const { return m_strings; }
    const std::vector<LuaComponent::Toggle>& Toggles() const { return m_toggles; }
};
