// Script-facing bindings of code loading, script components, event triggers, the pointer event
// data they pass, and the extension helpers (see lua_host_bindings.h for the list).
#include <exception>
#include <map>
#include <string>

#include "lua/callback_converter.h"
#include "lua/lua_canvas_raycast_filter.h"
#include "lua/lua_component.h"
#include "lua/lua_event_trigger.h"
#include "lua/lua_host_bindings.h"
#include "lua/lua_manager.h"
#include "lua/lua_object_ext.h"
#include "platform/content/assets.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/pointer_event.h"
#include "platform/fx/physics2d.h"
#include "util/engine_object_ext.h"
#include "util/physics2d_extensions.h"
#include "util/string_helper.h"
#include "util/transform_ext.h"

// The live CDN override list of a host, as scripts fill it after ResetCdnConfigFileVersionMap().
struct CdnConfigFileVersionMap {
    // A handle, not a copy: edits go straight into the host's own map. The reference does not keep
    // a raw pointer, so a script may hold the handle after the host is gone.
    engine::Ref<LuaManager> host;

    // Looks the host up afresh on each use. Null means the host no longer exists; the methods
    // below then ignore writes, report false for lookups and count 0.
    std::map<std::string, bool>* Map() const {
        LuaManager* h = host.Get();
        return h ? &const_cast<std::map<std::string, bool>&>(h->cdnConfigFileVersionMap()) : nullptr;
    }
};

// Holds nothing; it only gives the binder a distinct type under which the functions of
// engine::Input are published.
struct InputTag {};

// OrvoEngineObjectExtention.IsNull(v): nil, a destroyed engine object, or a dead host value.
int IsNullForScripts(lua_State* L) {
    // LUA_TNONE is -1 and LUA_TNIL is 0, so this also holds when the argument was left out
    // altogether.
    bool null = lua_type(L, 1) <= LUA_TNIL;
    // For a boxed host value the box decides instead. It counts as null when it is no longer live,
    // or when it holds its object weakly and that object's life has ended; a number, string or
    // plain table has no box and stays non-null.
    if (const lua::detail::Box* box = lua::detail::ToBox(L, 1))
        null = !box->live || (box->holding == lua::detail::Holding::Weak && !box->life);
    // The boolean is the single result, which the returned 1 tells Lua.
    lua_pushboolean(L, null);
    return 1;
}

void BindLuaHostLoading(lua::Binder& b) {
    b.Class<CdnConfigFileVersionMap>("CdnConfigFileVersionMap")
        .Method("Add", [](CdnConfigFileVersionMap& m, const std::string& key, bool value) {
            // Overwrites an existing key instead of failing, so "Add" and "set_Item" act alike:
            // adding "a" as true and then as false leaves one entry, false.
            if (auto* map = m.Map()) (*map)[key] = value;
        })
        .Method("set_Item", [](CdnConfigFileVersionMap& m, const std::string& key, bool value) {
            if (auto* map = m.Map()) (*map)[key] = value;
        })
        .Method("get_Item", [](const CdnConfigFileVersionMap& m, const std::string& key) {
            const auto* map = m.Map();
            if (!map) return false;
            // Uses find, since operator[] would insert the missing key and so change the host's
            // list by merely reading it. A missing key and a stored false both give false;
            // "ContainsKey" tells them apart.
            const auto it = map->find(key);
            return it != map->end() && it->second;
        })
        .Method("ContainsKey", [](const CdnConfigFileVersionMap& m, const std::string& key) {
            const auto* map = m.Map();
            return map && map->contains(key);
        })
        .Method("Remove", [](CdnConfigFileVersionMap& m, const std::string& key) {
            auto* map = m.Map();
            // True only when an entry was really removed, so removing the same key twice gives
            // true, then false.
            return map && map->erase(key) > 0;
        })
        .Method("Clear", [](CdnConfigFileVersionMap& m) {
            // Empties the host's map in place; handles already given out stay usable and see the
            // empty map.
            if (auto* map = m.Map()) map->clear();
        })
        .Property("Count", [](const CdnConfigFileVersionMap& m) {
            const auto* map = m.Map();
            // Cast to int so that scripts get an ordinary signed number instead of a size_t.
            return map ? static_cast<int>(map->size()) : 0;
        });

    b.Class<LuaManager>("LuaManager")
        .Method("ResetCdnConfigFileVersionMap", [](LuaManager& host) {
            // Reset first, then hand out the handle the script fills. Handles from earlier calls
            // resolve to the same host, so they reach the same list.
            host.ResetCdnConfigFileVersionMap();
            return CdnConfigFileVersionMap{engine::Ref<LuaManager>(&host)};
        })
        .Method("CheckLuaValid", &LuaManager::CheckLuaValid)
        .Method("LoadDynamicConfigAsync", [](LuaManager& m, const std::string& require, const lua::Function& callback) {
            // The Lua function is captured by value, because the load can finish after this call
            // has returned and its reference parameter is gone.
            m.LoadDynamicConfigAsync(require, [callback](const lua::Table& table) {
                // Scripts may pass nil when they only want the load; the check then skips the
                // call. A fault raised by the callback is not caught here.
                if (!callback.IsNil()) callback.Call(table);
            });
        })
        .Method("IsLoadingDynamicConfig", &LuaManager::IsLoadingDynamicConfig)
        .StaticFunction("HttpGet", [](const std::string& url) -> std::optional<std::string> {
            // Failures stop here: an exception derived from std::exception is logged and becomes
            // an empty result, so scripts must test the result before using it. An empty body is
            // still a string, distinct from a failure.
            try {
                return LuaManager::HttpGet(url);
            } catch (const std::exception& e) {
                engine::Log::Error(std::string("[LuaManager]") + e.what());
                return std::nullopt;
            }
        });
}

void BindLuaComponents(lua::Binder& b) {
    using engine::PointerEventData;
    b.Class<PointerEventData>("Engine.PointerEventData")
        .ValueType()
        .Constructor<>()
        .Field("pointerId", &PointerEventData::pointerId)
        .Field("position", &PointerEventData::position)
        .Field("delta", &PointerEventData::delta)
        .Field("pressPosition", &PointerEventData::pressPosition)
        .Field("scrollDelta", &PointerEventData::scrollDelta)
        .Field("clickCount", &PointerEventData::clickCount)
        .Field("clickTime", &PointerEventData::clickTime)
        .Field("eligibleForClick", &PointerEventData::eligibleForClick)
        .Field("dragging", &PointerEventData::dragging)
        .Field("useDragThreshold", &PointerEventData::useDragThreshold)
        .Property("used", [](const PointerEventData& d) { return d.used; })
        .Property("button", [](const PointerEventData& d) { return static_cast<int>(d.button); })
        .Property("pointerEnter", [](const PointerEventData& d) { return d.pointerEnter.Get(); })
        .Property("pointerPress", [](const PointerEventData& d) { return d.pointerPress.Get(); })
        .Property("pointerDrag", [](const PointerEventData& d) { return d.pointerDrag.Get(); })
        .Method("IsPointerMoving", &PointerEventData::IsPointerMoving)
        .Method("IsScrolling", &PointerEventData::IsScrolling);

    b.Class<engine::Touch>("Engine.Touch")
        .ValueType()
        .Field("fingerId", &engine::Touch::fingerId)
        .Field("position", &engine::Touch::position)
        .Field("deltaPosition", &engine::Touch::deltaPosition)
        .Field("tapCount", &engine::Touch::tapCount)
        .Property("phase", [](const engine::Touch& t) { return static_cast<int>(t.phase); });
    b.Class<InputTag>("Engine.Input")
        .StaticProperty("touchCount", &engine::Input::touchCount)
        .StaticProperty("touchSupported", &engine::Input::touchSupported)
        .StaticProperty("mousePosition", &engine::Input::mousePosition)
        .StaticFunction("GetTouch", &engine::Input::GetTouch);

    b.Class<LuaComponent>("LuaComponent")
        .Base<DisposableBehaviour>()
        .Property("type", [](const LuaComponent& c) { return c.type(); })
        .Method("GetLuaTable", &LuaComponent::GetLuaTable)
        .Method("HasFunction", &LuaComponent::HasFunction)
        .Method("Call", &LuaComponent::Call)
        .Method("SetValueForName", [](LuaComponent& c, const std::string& name, const lua::Value& value) { c.SetValueForName(name, value); })
        .Method("SetStrings", &LuaComponent::SetStrings)
        .Method("SetType", &LuaComponent::SetType)
        .Method("RemoveString", &LuaComponent::RemoveString);

    // The configured references and values, as copies (the editor's lists).
    b.Class<ObjectReference>("ObjectReference")
        .ValueType()
        .ReadOnlyField("name", &ObjectReference::name)
        .Property("value", [](const ObjectReference& r) { return r.value.Get(); });
    b.Class<LuaComponent::String>("LuaComponent.String")
        .ValueType()
        .ReadOnlyField("name", &LuaComponent::String::name)
        .ReadOnlyField("value", &LuaComponent::String::value);
    b.Class<LuaComponent::Toggle>("LuaComponent.Toggle")
        .ValueType()
        .ReadOnlyField("name", &LuaComponent::Toggle::name)
        .ReadOnlyField("isOn", &LuaComponent::Toggle::isOn);

    b.Class<ReferenceContainer>("ReferenceContainer")
        .Base<engine::Behaviour>()
        .Field("luaClassName", &ReferenceContainer::luaClassName)
        .Property("ObjReferences", [](const ReferenceContainer& c) { return c.ObjReferences(); })
        .Property("Strings", [](const ReferenceContainer& c) { return c.Strings(); })
        .Property("Toggles", [](const ReferenceContainer& c) { return c.Toggles(); });

    using Trigger = LuaEventTrigger;
    b.Class<Trigger>("LuaEventTrigger")
        .Base<engine::Behaviour>()
        .Field("OnLuaBeginDrag", &Trigger::OnLuaBeginDrag)
        .Field("OnLuaDrag", &Trigger::OnLuaDrag)
        .Field("OnLuaEndDrag", &Trigger::OnLuaEndDrag)
        .Field("OnLuaPointerClick", &Trigger::OnLuaPointerClick)
        .Field("OnLuaPointerDown", &Trigger::OnLuaPointerDown)
        .Field("OnLuaPointerExit", &Trigger::OnLuaPointerExit)
        .Field("OnLuaPointerUp", &Trigger::OnLuaPointerUp)
        .Field("OnLuaScroll", &Trigger::OnLuaScroll)
        .Method("ClearLuaEvent", &Trigger::ClearLuaEvent)
        .Method("ResetPressedState", &Trigger::ResetPressedState);

    b.Class<LuaCanvasRaycastFilter>("LuaCanvasRaycastFilter")
        .Base<DisposableBehaviour>()
        .Field("defaultValid", &LuaCanvasRaycastFilter::defaultValid)
        .Field("OnLuaIsRaycastLocationValid", &LuaCanvasRaycastFilter::OnLuaIsRaycastLocationValid)
        .Method("IsRaycastLocationValid", &LuaCanvasRaycastFilter::IsRaycastLocationValid);
}

void BindExtensions(lua::Binder& b) {
    using engine::Node;
    using engine::RectNode;
    using engine::SceneObject;
    b.Class<StringHelper>("StringHelper")
        .StaticFunction("GetMD5", [](const std::string& msg) { return StringHelper::GetMD5(msg); })
        .StaticFunction("ReplaceTraceBack", [](const std::string& msg) { return StringHelper::ReplaceTraceBack(msg); })
        .StaticFunction("StringComparerEx", [](const std::string& a, const std::string& c) { return StringHelper::StringComparerEx(a, c); });

    b.Class<Physics2DExtensions>("Physics2DExtensions")
        .StaticFunction("OverlapPoint", [](const engine::Vector2& p) { return Physics2DExtensions::OverlapPoint(p); })
        .StaticFunction("OverlapPoint", [](float x, float y) { return Physics2DExtensions::OverlapPoint(x, y); })
        .Params({"point"});

    b.Class<TransformExt>("TransformExt")
        .StaticFunction("DestroyAllChildren", &TransformExt::DestroyAllChildren)
        .StaticFunction("SetPosX", &TransformExt::SetPosX)
        .StaticFunction("SetPosY", &TransformExt::SetPosY)
        .StaticFunction("SetPosZ", &TransformExt::SetPosZ)
        .StaticFunction("SetPosXY", &TransformExt::SetPosXY)
        .StaticFunction("SetLocalPosX", &TransformExt::SetLocalPosX)
        .StaticFunction("SetLocalPosY", &TransformExt::SetLocalPosY)
        .StaticFunction("SetLocalPosZ", &TransformExt::SetLocalPosZ)
        .StaticFunction("SetLocalPosXY", &TransformExt::SetLocalPosXY)
        .StaticFunction("SetAnchoredPosX", &TransformExt::SetAnchoredPosX)
        .StaticFunction("SetAnchoredPosY", &TransformExt::SetAnchoredPosY)
        .StaticFunction("SetAnchoredPosXY", &TransformExt::SetAnchoredPosXY)
        .StaticFunction("SetLocalScale", &TransformExt::SetLocalScale)
        .StaticFunction("SetLocalScaleX", &TransformExt::SetLocalScaleX)
        .StaticFunction("SetLocalScaleY", &TransformExt::SetLocalScaleY)
        .StaticFunction("SetLocalScaleXY", &TransformExt::SetLocalScaleXY)
        .StaticFunction("SetLocalRotationZ", &TransformExt::SetLocalRotationZ)
        .StaticFunction("SetSizeDeltaWidth", &TransformExt::SetSizeDeltaWidth)
        .StaticFunction("SetSizeDeltaHeight", &TransformExt::SetSizeDeltaHeight)
        .StaticFunction("DORotateLoop", &TransformExt::DORotateLoop)
        .StaticFunction("SetLayerRecursively", &TransformExt::SetLayerRecursively);

    using Ext = OrvoEngineObjectExtention;
    b.Class<Ext>("OrvoEngineObjectExtention")
        .RawMethod("IsNull", &IsNullForScripts)
        .StaticFunction("RemoveSelf", [](engine::Object* o) { Ext::RemoveSelf(o); })
        .StaticFunction("RemoveChildren", &Ext::RemoveChildren)
        .StaticFunction("SetPos", &Ext::SetPos)
        .StaticFunction("SetPosition", &Ext::SetPosition)
        .StaticFunction("GetPos", [](const SceneObject* o) {
            const engine::Vector3 p = Ext::GetPos(o);
            return std::tuple<float, float, float>(p.x, p.y, p.z);
        })
        .StaticFunction("SetTransform", &Ext::SetTransform)
        .StaticFunction("SetLocalScale", &Ext::SetLocalScale)
        .StaticFunction("SetLocalRotation", &Ext::SetLocalRotation)
        .StaticFunction("GetLuaTable", [](SceneObject* o, std::optional<std::string> name) {
            return LuaObjectExtention::GetLuaTable(o, name.value_or(""));
        })
        .StaticFunction("GetAllLuaTable", &LuaObjectExtention::GetAllLuaTable)
        .StaticFunction("EncodeToPNGData", &Ext::EncodeToPNGData);

    struct EnumExtTag {};
    b.Class<EnumExtTag>("EnumExt").StaticFunction("GetValue", [](std::int32_t value) { return value; });
}
