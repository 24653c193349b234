// How shared objects of the content and render layers cross into Lua: materials, render textures,
// meshes, textures, sprites and sprite atlases as shared references (the script holds one share), and texture
// slots (render::TextureRef) as Engine.Texture2D, Engine.RenderTexture or nil; and the Get/Add
// pair of component classes. For every binding file that passes them (render's, the UI's).
#pragma once

#include <memory>

#include "platform/content/assets.h"
#include "platform/content/sprite_atlas.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/render_texture.h"
#include "platform/render/texture.h"

namespace lua {

// A shared object the script holds (a material, render texture, mesh), shared with the caller.
template <class T>
struct SharedArgConverter {
    static bool Check(lua_State* L, int idx) { return detail::IsObject(L, idx, detail::InfoOf<T>(), true); }
    static std::shared_ptr<T> Get(lua_State* L, int idx) {
        T* p = static_cast<T*>(detail::ToObject(L, idx, detail::InfoOf<T>(), true));
        if (!p) return nullptr;
        const detail::Box* box = detail::ToBox(L, idx);
        if (!box || box->holding != detail::Holding::Shared || !box->shared)
            throw detail::ArgError(idx, "a shared " + detail::InfoOf<T>().name + " expected");
        return std::shared_ptr<T>(box->shared, p);
    }
    static void Push(lua_State* L, const std::shared_ptr<T>& p) { detail::PushSharedPtr(L, p); }
};

template <> struct Converter<std::shared_ptr<render::Material>> : SharedArgConverter<render::Material> {};
template <> struct Converter<std::shared_ptr<render::RenderTexture>> : SharedArgConverter<render::RenderTexture> {};
template <> struct Converter<std::shared_ptr<render::Mesh>> : SharedArgConverter<render::Mesh> {};
template <> struct Converter<std::shared_ptr<content::Texture2D>> : SharedArgConverter<content::Texture2D> {};
template <> struct Converter<std::shared_ptr<content::Sprite>> : SharedArgConverter<content::Sprite> {};
template <> struct Converter<std::shared_ptr<content::SpriteAtlas>> : SharedArgConverter<content::SpriteAtlas> {};

// Engine.Texture2D or Engine.RenderTexture (nil: no texture).
template <>
struct Converter<render::TextureRef> {
    static bool Check(lua_State* L, int idx) {
        return detail::IsNone(L, idx) || detail::IsObject(L, idx, detail::InfoOf<render::RenderTexture>(), false) ||
               detail::IsObject(L, idx, detail::InfoOf<content::Texture2D>(), false);
    }
    static render::TextureRef Get(lua_State* L, int idx) {
        if (detail::IsNone(L, idx)) return {};
        if (detail::IsObject(L, idx, detail::InfoOf<render::RenderTexture>(), false))
            return render::TextureRef(Converter<std::shared_ptr<render::RenderTexture>>::Get(L, idx));
        return render::TextureRef(std::shared_ptr<const content::Texture2D>(Converter<std::shared_ptr<content::Texture2D>>::Get(L, idx)));
    }
    static void Push(lua_State* L, const render::TextureRef& t) {
        if (t.renderTexture) detail::PushSharedPtr(L, t.renderTexture);
        else if (t.texture2D) detail::PushSharedPtr(L, std::const_pointer_cast<content::Texture2D>(t.texture2D));
        else lua_pushnil(L);
    }
};

// Component.Get(go) / Component.Add(go) on a component class's table.
template <class C>
void ComponentAccess(ClassBuilder<C>& c) {
    c.StaticFunction("Get", [](engine::SceneObject* go) { return go ? go->GetComponent<C>() : nullptr; })
        .StaticFunction("Add", [](engine::SceneObject* go) {
            if (!go) throw detail::ArgError(1, "Engine.SceneObject expected, got nil");
            return go->AddComponent<C>();
        });
}

}  // namespace lua
