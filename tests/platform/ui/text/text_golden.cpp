#include "text_golden.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "platform/content/assets.h"
#include "platform/render/png.h"
#include "platform/render/golden_image.h"  // tests/platform/render

namespace texttest {

std::string MatchTextGolden(const std::string& name, const render::FrameBuffer& picture) {
    const char* source = std::getenv("HARBEL_SOURCE_DIR");
    const std::filesystem::path path = std::filesystem::path(source ? source : ".") / "tests/platform/ui/golden/text" / (name + ".png");
    const bool update = std::getenv("HARBEL_UPDATE_GOLDEN") && std::string(std::getenv("HARBEL_UPDATE_GOLDEN")) == "1";
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto golden = bytes.empty() ? nullptr : content::Texture2D::Decode(bytes);
    const int w = picture.width(), h = picture.height();
    const rendertest::ImageDiff diff =
        golden ? rendertest::Compare(w, h, picture.color(), golden->width(), golden->height(), golden->pixels()) : rendertest::ImageDiff{};
    if (golden && !diff.sizeDiffers && diff.differing == 0) return "";
    const std::string what = golden ? diff.Describe() : "no golden image at " + path.string();
    if (update) {
        std::filesystem::create_directories(path.parent_path());
        std::string error;
        if (!render::WritePNG(path.string(), w, h, picture.color(), &error)) return "cannot write " + path.string() + ": " + error;
        std::cout << "golden " << name << ": " << (golden ? "changed: " + what : "new") << " -> " << path.string() << "\n";
        return "";
    }
    render::WritePNG(name + ".actual.png", w, h, picture.color());
    return name + ": " + what + " (actual image: " + (std::filesystem::current_path() / (name + ".actual.png")).string() +
           "; regenerate with scripts/render-goldens)";
}

render::DrawList PixelList(render::FrameBuffer& target, engine::Color background) {
    render::DrawList list;
    list.Reset(&target, target.bounds(),
               engine::Matrix4x4::Ortho(0, static_cast<float>(target.width()), 0, static_cast<float>(target.height()), -1, 1));
    list.clear = {true, true, background};
    list.label = "text golden";
    return list;
}

}  // namespace texttest
