// Sprite atlas bytes from bundles: any input decodes to an atlas or a refusal, never a crash.
#include <cstdint>
#include <span>
#include <string>

#include "platform/content/sprite_atlas.h"
#include "platform/engine/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        return true;
    }();
    (void)quiet;
    std::string error;
    auto atlas = content::SpriteAtlas::Decode(std::span<const std::uint8_t>(data, size), &error);
    if (atlas)
        for (const auto& s : atlas->sprites()) (void)s->innerUV();
    return 0;
}
