/*
 * Describes two text component classes to Lua and registers them as one binder. Both get their
 * static Get and Add from the ComponentAccess template, which finds or attaches the component on a
 * scene object. Properties pass through to the C++ members, with engine references unwrapped to
 * plain pointers on reading and assigned from pointers on writing.
 */
#include "localization/localization_component_bindings.h"

#include <string>

#include "localization/localization_component.h"
#include "localization/text_fit.h"
#include "localization/text_fit_breaks.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"
#include "platform/ui/rivo_text_3d.h"
#include "platform/ui/rivo_text_ui.h"

namespace {

// Shared by both classes, so their lookup behaves alike: Get accepts a nil object and gives null.
template <class C>
void ComponentAccess(lua::ClassBuilder<C>& c) {
    c.StaticFunction("Get", [](engine::SceneObject* go) { return go ? go->GetComponent<C>() : nullptr; }).Params({"object"})
        .StaticFunction("Add", [](engine::SceneObject* go) {
            // Add has nothing to attach to without an object, so nil is an error on argument 1
            // here.
            if (!go) throw lua::detail::ArgError(1, "Engine.SceneObject expected, got nil");
            return go->AddComponent<C>();
        })
        .Params({"object"});
}

void BindTextFit(lua::Binder& b) {
    // The builder is kept in a variable because ComponentAccess takes it by non-const reference,
    // which a temporary cannot bind to.
    auto c = b.Class<TextFit>("TextFit");
    c.Base<ui::Text>()
        .Constant("strRegex", std::string(textfit::strRegex))
        .Constant("kMaxPasses", static_cast<std::int64_t>(TextFit::kMaxPasses))
        .Property("passCount", [](const TextFit& t) { return static_cast<std::int64_t>(t.passCount()); });
    ComponentAccess(c);
}

void BindLocalizationComponent(lua::Binder& b) {
    using L = LocalizationComponent;
    auto c = b.Class<L>("LocalizationComponent");
    // m_params is read as a copy, so a script changes it by assigning a whole list; editing the
    // one it read leaves the component alone. m_key has no setter and is written through SetKey.
    c.Base<engine::Behaviour>()
        .Property("TextCmp", &L::TextCmp, [](L& l, ui::Text* t) { l.SetTextCmp(t); })
        .Property("m_rivotext", [](const L& l) { return l.m_rivotext.Get(); }, [](L& l, ui::RivoTextUI* r) { l.m_rivotext = r; })
        .Property("m_rivotext3D", [](const L& l) { return l.m_rivotext3D.Get(); }, [](L& l, ui::RivoText3D* r) { l.m_rivotext3D = r; })
        .Property("m_rivoMaterialType", [](const L& l) { return l.m_rivoMaterialType; }, [](L& l, RivoMaterialType t) { l.m_rivoMaterialType = t; })
        .Property("m_localizeFont", [](const L& l) { return l.m_localizeFont; }, [](L& l, bool on) { l.m_localizeFont = on; })
        .Property("m_key", [](const L& l) { return l.m_key; })
        .Property("m_useOrvoBestFit", [](const L& l) { return l.m_useOrvoBestFit; }, [](L& l, bool on) { l.m_useOrvoBestFit = on; })
        .Property("m_params", [](const L& l) { return l.m_params; }, [](L& l, std::vector<std::string> p) { l.m_params = std::move(p); })
        .Property("bestFit", &L::bestFit)
        .Method("SetKey", [](L& l, std::string key) { l.SetKey(std::move(key)); }).Params({"key"})
        .Method("LocalizeFont", &L::LocalizeFont)
        .Method("ForceENUSFont", &L::ForceENUSFont);
    ComponentAccess(c);
}

}  // namespace

void BindLocalizationComponents(lua::Binder& b) {
    BindTextFit(b);
    BindLocalizationComponent(b);
}

void RegisterLocalizationComponentBindings() { lua::Bindings::Register("localization_components", &BindLocalizationComponents); }
