// The JSON form of script components in templates and scenes (content package):
//
//   {"type": "LuaComponent", "script": "ui.HeroView",
//    "strings": {"title": "Hero"}, "toggles": {"locked": false},
//    "references": {"icon": "Body/Icon", "parentView": {"path": "..", "component": "LuaComponent"}}}
//   {"type": "ReferenceContainer", "luaClassName": "ui.HeroView", "strings": ..., "toggles": ...,
//    "references": ...}
//
// Members keep the order they have in the file (that is the fill order). Reference paths are
// resolved when the LuaComponent initialises (see ReferencePath).
#include <rapidjson/document.h>

#include <string>

#include "lua/lua_component.h"
#include "platform/content/assets.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"

namespace {

// Appends to the target's lists and stops at the first member of the wrong type; an absent section
// adds nothing. The comma after each `*error = ...` makes the returned value false, so `error`
// must not be null on failure. Entries read before the failure stay in the target, and both
// factories below discard it in that case.
template <class Target>
bool ReadFields(const rapidjson::Value& d, Target& target, std::string* error) {
    if (auto it = d.FindMember("strings"); it != d.MemberEnd()) {
        if (!it->value.IsObject()) return *error = "\"strings\" is not an object", false;
        for (const auto& m : it->value.GetObject()) {
            if (!m.value.IsString()) return *error = std::string("string \"") + m.name.GetString() + "\" is not a string", false;
            // The explicit length keeps a value with an embedded zero character whole; a plain C
            // string would end there.
            target.m_strings.push_back({m.name.GetString(), std::string(m.value.GetString(), m.value.GetStringLength())});
        }
    }
    if (auto it = d.FindMember("toggles"); it != d.MemberEnd()) {
        if (!it->value.IsObject()) return *error = "\"toggles\" is not an object", false;
        for (const auto& m : it->value.GetObject()) {
            if (!m.value.IsBool()) return *error = std::string("toggle \"") + m.name.GetString() + "\" is not a boolean", false;
            target.m_toggles.push_back({m.name.GetString(), m.value.GetBool()});
        }
    }
    if (auto it = d.FindMember("references"); it != d.MemberEnd()) {
        if (!it->value.IsObject()) return *error = "\"references\" is not an object", false;
        for (const auto& m : it->value.GetObject()) {
            ReferencePath path;
            // Taken before the push_back below, so it is the position the new entry will get: with
            // two references already in the list, this one gets index 2.
            path.index = target.m_objectReference.size();
            if (m.value.IsString()) {
                path.path = m.value.GetString();
            } else if (m.value.IsObject() && m.value.HasMember("path") && m.value["path"].IsString()) {
                path.path = m.value["path"].GetString();
                // Without "component" the name stays empty, which ResolveReferencePaths takes as a
                // request for the scene object itself.
                if (auto c = m.value.FindMember("component"); c != m.value.MemberEnd()) {
                    if (!c->value.IsString()) return *error = std::string("reference \"") + m.name.GetString() + "\": \"component\" is not a string", false;
                    path.component = c->value.GetString();
                }
            } else {
                return *error = std::string("reference \"") + m.name.GetString() + "\" is neither a path nor {\"path\": ...}", false;
            }
            // The entry holds null until its path is resolved; the index stored in the path ties
            // the two lists together.
            target.m_objectReference.push_back({m.name.GetString(), nullptr});
            target.m_referencePaths.push_back(std::move(path));
        }
    }
    return true;
}

// Follows a path one segment at a time from `node`: "../Body/Icon" goes to the parent, then its
// child Body, then that node's child Icon. Empty and "." segments stay where they are, so ""
// returns the starting node and a leading slash does not mean the root. The result is null as soon
// as a step finds nothing.
engine::Node* Walk(engine::Node* node, const std::string& path) {
    std::size_t start = 0;
    while (node && start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment == "..") {
            node = node->parent();
        } else if (!segment.empty() && segment != ".") {
            engine::Node* next = nullptr;
            // Looks at direct children only; when siblings share a name, the first one wins.
            for (engine::Node* child : node->children())
                if (child->sceneObject().name() == segment) {
                    next = child;
                    break;
                }
            node = next;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return node;
}

}  // namespace

// Turns each pending path into an object pointer in `references`. The walk starts at the node of
// `from`, so the nodes a path names must already be in place.
void ResolveReferencePaths(engine::SceneObject& from, std::vector<ObjectReference>& references,
                           std::vector<ReferencePath>& pending) {
    for (const ReferencePath& p : pending) {
        // The list may be shorter than when the path was read, so an index past its end is
        // skipped.
        if (p.index >= references.size()) continue;
        engine::Node* node = Walk(&from.node(), p.path);
        engine::Object* value = nullptr;
        if (node && p.component.empty()) {
            value = &node->sceneObject();
        } else if (node) {
            // Takes the first live component whose type name matches exactly; a node that exists
            // but lacks such a component counts as unresolved.
            for (const auto& component : node->sceneObject().components())
                if (component->IsAlive() && component->TypeName() == p.component) {
                    value = component.get();
                    break;
                }
        }
        if (!value)
            engine::Log::Warning("[Others]reference " + references[p.index].name + " of " + from.name() + ": nothing at \"" + p.path +
                                 "\"" + (p.component.empty() ? "" : " with a " + p.component));
        // Written on failure too, so an unresolved reference ends up null after the warning.
        references[p.index].value = value;
    }
    // Each path gets one attempt: a second call finds an empty list and leaves the references
    // alone, including those that failed.
    pending.clear();
}

void LuaComponent::RegisterComponentFactories() {
    // The component is filled before it is attached, so a malformed description returns false and
    // leaves the object without it. A missing "script" gives an empty script name and is not an
    // error.
    content::AssetDecoding::RegisterComponent("LuaComponent", [](engine::SceneObject& object, const rapidjson::Value& d, std::string* error) {
        std::string script;
        if (auto it = d.FindMember("script"); it != d.MemberEnd()) {
            if (!it->value.IsString()) return *error = "\"script\" is not a string", false;
            script = it->value.GetString();
        }
        auto component = std::make_unique<LuaComponent>(script);
        if (!ReadFields(d, *component, error)) return false;
        object.AddComponent(std::move(component));
        return true;
    });
    content::AssetDecoding::RegisterComponent("ReferenceContainer", [](engine::SceneObject& object, const rapidjson::Value& d, std::string* error) {
        auto container = std::make_unique<ReferenceContainer>();
        // A missing or non-string class name leaves the field at its default and decoding goes on.
        if (auto it = d.FindMember("luaClassName"); it != d.MemberEnd() && it->value.IsString()) container->luaClassName = it->value.GetString();
        if (!ReadFields(d, *container, error)) return false;
        object.AddComponent(std::move(container));
        return true;
    });
}
