// Component access the effects bindings share (shared render objects cross through
// platform/render/bind/render_converters.h).
#pragma once

#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"

namespace fxbind {

// Engine.X.Get(go) and Engine.X.Add(go) for a component class.
template <class C>
void ComponentAccess(lua::ClassBuilder<C>& c) {
    c.StaticFunction("Get", [](engine::SceneObject* go) { return go ? go->GetComponent<C>() : nullptr; })
        .StaticFunction("Add", [](engine::SceneObject* go) {
            if (!go) throw lua::detail::ArgError(1, "Engine.SceneObject expected, got nil");
            return go->AddComponent<C>();
        });
}

}  // namespace fxbind
