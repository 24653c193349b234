// Asset entries from bundles: every built-in decoder takes any bytes without a crash. The first
// input byte picks the location type.
#include <cstdint>
#include <span>
#include <string>

#include "platform/content/assets.h"
#include "platform/engine/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    static const char* types[] = {"text", "texture", "sprite", "audio", "data", "template", "scene"};
    const char* type = types[data[0] % 7];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    std::string error;
    for (const char* asked : {"Asset", "TextAsset", "Sprite", "Texture2D"})
        content::AssetDecoding::Decode({"Assets/fuzz.bin", type, bytes}, asked, &error);
    return 0;
}
