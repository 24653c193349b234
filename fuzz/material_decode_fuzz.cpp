// Material descriptions from bundles: any bytes decode or are refused, never crash.
#include <cstdint>
#include <span>
#include <string>

#include "platform/engine/log.h"
#include "platform/render/material_asset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        return true;
    }();
    (void)quiet;
    std::string error;
    auto material = render::DecodeMaterial(std::span(data, size), &error);
    if (material) (void)material->renderQueue();
    return 0;
}
