// Cost of text: DejaVu Sans (Debian's fonts-dejavu-core) with Noto Sans CJK as its fallback.
//
// 1. Laying out and meshing a 2,000-character paragraph (Latin with some CJK and tags) in a 600 px
//    wide box: the generator from scratch each time (glyphs already in the atlas), and the same as
//    the rich-text element's full rebuild (layout, text records, mesh).
// 2. Steady frames of 200 UI texts on a canvas (nothing changes): time per frame (mostly the
//    software rasteriser drawing a 1080x1920 screen), texts laid out again (goal 0), graphics
//    rebuilt (goal 0), heap allocations (goal 0), and the canvas update's own share.
// 3. Frames in which one of them changes its text: one text laid out and rebuilt per frame.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/rivo_font_asset.h"
#include "platform/ui/rivo_text.h"
#include "platform/ui/text.h"
#include "platform/ui/text_generator.h"

namespace {

const char* LATIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr int TEXTS = 200, FRAMES = 60;

double Seconds(auto&& body, int reps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

std::string Paragraph(std::size_t characters) {
    const std::string pieces[] = {"The quick brown fox jumps over the lazy dog. ", "<b>Bold words</b> and <color=#ff8000>colour</color>, ",
                                  "中文的句子，也有标点。", "numbers 1234567890 "};
    std::string s;
    std::size_t count = 0, i = 0;
    while (count < characters) {
        const std::string& p = pieces[i++ % 4];
        s += p;
        for (unsigned char c : p) count += (c & 0xC0) != 0x80;  // code points, tags counted too
    }
    return s;
}

}  // namespace

int main() {
    if (!std::filesystem::exists(LATIN) || !std::filesystem::exists(CJK)) {
        std::printf("skipped: the test fonts are not installed (scripts/setup installs fonts-dejavu-core and fonts-noto-cjk)\n");
        return 0;
    }
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    std::string error;
    auto font = ui::Font::LoadFile(LATIN, 0, &error);
    font->SetFallbackFonts({ui::Font::LoadFile(CJK, 0, &error)});
    const std::string text = Paragraph(2000);

    // 1. Layout and mesh of 2,000 characters.
    ui::TextGenerationSettings s;
    s.font = font;
    s.fontSize = 18;
    s.generationExtents = {600, 4000};
    ui::TextGenerator g;
    g.Populate(text, s);  // renders the glyphs once
    const double layout = Seconds(
        [&] {
            g.Invalidate();
            g.Populate(text, s);
        },
        50);
    std::printf("layout + mesh, %zu-byte text (%d UTF-16 units, %d lines, %d quads): %.3f ms\n", text.size(), static_cast<int>(g.text().size()),
                g.lineCount(), g.vertexCount() / 4, layout * 1e3);
    const double cached = Seconds([&] { g.Populate(text, s); }, 1000);
    std::printf("the same text again, unchanged: %.4f ms (answered from the cache)\n", cached * 1e3);

    auto asset = ui::RivoFontAsset::LoadFile(LATIN, 0, &error);
    ui::RivoText rich;
    rich.SetFont(asset);
    rich.SetFontSize(18);
    rich.SetRect({600, 4000}, {0, 1});
    rich.SetText(text);
    rich.ForceMeshUpdate();
    const double rivo = Seconds([&] { rich.ForceMeshUpdate(); }, 50);
    std::printf("rich-text element rebuild (layout, records, mesh) of the same text: %.3f ms (%d characters, %d words)\n", rivo * 1e3,
                rich.textInfo().characterCount, rich.textInfo().wordCount);

    // 2. Steady frames of UI texts.
    engine::Device::SetScreenSize(1080, 1920);
    engine::Engine e;
    auto* canvasObject = engine::SceneObject::Create("Canvas", {.rect = true});
    canvasObject->AddComponent<ui::Canvas>();
    std::vector<ui::Text*> texts;
    for (int i = 0; i < TEXTS; ++i) {
        auto* o = engine::SceneObject::Create("text", {.parent = &canvasObject->node(), .rect = true});
        o->rectNode()->sizeDelta = {300, 60};
        o->rectNode()->SetAnchoredPosition({static_cast<float>(i % 3) * 320 - 320, static_cast<float>(i / 3) * 28 - 900});
        auto* t = o->AddComponent<ui::Text>();
        t->SetFont(font);
        t->SetFontSize(16);
        t->SetText("Label " + std::to_string(i) + ": 金币 x" + std::to_string(i * 7));
        texts.push_back(t);
    }
    for (int i = 0; i < 5; ++i) e.RunFrame(0.016f);
    auto populated = [&] {
        int n = 0;
        for (ui::Text* t : texts) n += t->cachedTextGenerator().populateCount();
        return n;
    };
    const int layoutsBefore = populated();
    int rebuilt = 0;
    const auto allocationsBefore = AllocationCounter::Total();
    const double steady = Seconds(
        [&] {
            e.RunFrame(0.016f);
            rebuilt += ui::CanvasUpdateRegistry::lastUpdateStats().graphicRebuilds;
        },
        FRAMES);
    std::printf("steady frame, %d UI texts: %.3f ms; %d texts laid out, %d graphics rebuilt, %llu heap allocations over %d frames (goal 0 each)\n",
                TEXTS, steady * 1e3, populated() - layoutsBefore, rebuilt,
                static_cast<unsigned long long>(AllocationCounter::Total() - allocationsBefore), FRAMES);

    const double update = Seconds([] { ui::CanvasUpdateRegistry::PerformUpdate(); }, 1000);
    std::printf("  of which the canvas update (the texts' per-frame checks, nothing to rebuild): %.4f ms\n", update * 1e3);

    // 3. One text changes every frame.
    int frame = 0;
    const int before = populated();
    rebuilt = 0;
    const double changing = Seconds(
        [&] {
            texts[0]->SetText("Score " + std::to_string(++frame));
            e.RunFrame(0.016f);
            rebuilt += ui::CanvasUpdateRegistry::lastUpdateStats().graphicRebuilds;
        },
        FRAMES);
    std::printf("one text changing per frame: %.3f ms; %d layouts and %d graphics rebuilt over %d frames\n", changing * 1e3,
                populated() - before, rebuilt, FRAMES);
    return 0;
}
