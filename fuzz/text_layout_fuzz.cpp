// Texts from scripts, tables and players: any bytes lay out (ill-formed UTF-8, broken or nested
// tags, odd settings) without a crash, and a font file's bytes load or are refused. The first byte
// chooses the settings; with the top bit set the rest is treated as a font file instead.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/ui/font.h"
#include "platform/ui/text_generator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::shared_ptr<ui::Font> font = [] {
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::string error;
        return std::filesystem::exists(path) ? ui::Font::LoadFile(path, 0, &error) : nullptr;
    }();
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    if (mode & 0x80) {
        std::string error;
        auto loaded = ui::Font::Load({data + 1, data + size}, 0, &error);
        if (loaded) loaded->RequestCharactersInTexture(U"Ag中", 16, ui::FontStyle::Bold);
        return 0;
    }
    if (!font) return 0;
    ui::TextGenerationSettings s;
    s.font = font;
    s.fontSize = 4 + (mode & 0x0F) * 3;
    s.richText = (mode & 0x10) != 0;
    s.horizontalOverflow = (mode & 0x20) ? ui::HorizontalWrapMode::Overflow : ui::HorizontalWrapMode::Wrap;
    s.resizeTextForBestFit = (mode & 0x40) != 0;
    s.generationExtents = {static_cast<float>((mode & 0x07) * 40), static_cast<float>((mode & 0x18) * 10)};
    s.linkTags = true;
    ui::TextGenerator g;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    g.Populate(text, s);
    (void)g.GetPreferredWidth(text, s);
    (void)g.GetPreferredHeight(text, s);
    return 0;
}
