// Object templates from bundles: any bytes decode or fail with a message, and what decodes is
// instantiated into a live scene (components, children, their fields) and destroyed again, never
// a crash.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/content/assets.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine::Engine* running = [] {
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        return new engine::Engine();
    }();
    std::string error;
    auto asset = content::AssetDecoding::Decode({"Assets/fuzz.prefab", "template", std::span<const std::uint8_t>(data, size)},
                                                content::TemplateAsset::TYPE_NAME, &error);
    auto* decoded = dynamic_cast<content::TemplateAsset*>(asset.get());
    if (!decoded) return 0;
    engine::SceneObject* made = engine::Resources::Instantiate(decoded->engineTemplate());
    if (made) running->DestroyImmediate(made);
    running->RunFrame(0.016f);
    return 0;
}
