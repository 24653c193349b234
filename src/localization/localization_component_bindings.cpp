#include "localization/localization_component_bindings.h"

#include <string>

#include "localization/text_fit.h"
#include "localization/text_fit_breaks.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"

namespace {

template <class C>
void ComponentAccess(lua::ClassBuilder<C>& c) {
    c.StaticFunction("Get", [](engine::SceneObject* go) { return go ? go->GetComponent<C>() : nullptr; }).Params({"object"})
        .StaticFunction("Add", [](engine::SceneObject* go) {
            if (!go) throw lua::detail::ArgError(1, "Engine.SceneObject expected, got nil");
            return go->AddComponent<C>();
        })
        .Params({"object"});
}

void BindTextFit(lua::Binder& b) {
    auto c = b.Class<TextFit>("TextFit");
    c.Base<ui::Text>()
        .Constant("strRegex", std::string(textfit::strRegex))
        .Constant("kMaxPasses", static_cast<std::int64_t>(TextFit::kMaxPasses))
        .Property("passCount", [](const TextFit& t) { return static_cast<std::int64_t>(t.passCount()); });
    ComponentAccess(c);
}

}  // namespace

void RegisterLocalizationComponentBindings() {
    lua::Bindings::Register("localization_components", [](lua::Binder& b) { BindTextFit(b); });
}
