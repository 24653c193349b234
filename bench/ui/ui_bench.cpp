// Cost of a UI frame: 1,000 images (simple and sliced, two sprites of one texture, every tenth in
// its own colour) on an overlay canvas over a 1080x1920 screen, drawn by the software rasteriser.
//
// 1. Steady frames (nothing changes): time per frame, graphics rebuilt (goal 0), batches rebuilt
//    (goal 0) and heap allocations over every thread (goal 0).
// 2. Frames in which one image changes colour: one graphic rebuilt per frame, the canvas
//    rebatched, and still no heap allocation (goal 0).
// 3. The UI's own share of a frame: the canvas walk that finds nothing changed, and a rebatch.
// 4. Steady frames with a camera drawing the screen (the overlay is drawn again each frame): time and
//    heap allocations (goal 0).
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "platform/content/assets.h"
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/render/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_batcher.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/image.h"

namespace {

constexpr int W = 1080, H = 1920, IMAGES = 1000, FRAMES = 30;

double Seconds(auto&& body, int reps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

std::shared_ptr<content::Texture2D> Texture() {
    std::vector<std::uint8_t> px(64 * 32 * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : i * 7);
    return std::make_shared<content::Texture2D>(64, 32, std::move(px));
}

}  // namespace

int main() {
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    engine::Device::SetScreenSize(W, H);
    engine::Engine e;
    auto texture = Texture();
    auto plain = std::make_shared<content::Sprite>(texture, engine::Rect{0, 0, 32, 32}, engine::Vector2{0.5f, 0.5f});
    auto framed = std::make_shared<content::Sprite>(texture, engine::Rect{32, 0, 32, 32}, engine::Vector2{0.5f, 0.5f},
                                                    engine::Vector4{8, 8, 8, 8});
    auto* canvasObject = engine::SceneObject::Create("Canvas", {.rect = true});
    auto* canvas = canvasObject->AddComponent<ui::Canvas>();
    std::vector<ui::Image*> images;
    unsigned seed = 4242;
    for (int i = 0; i < IMAGES; ++i) {
        seed = seed * 1103515245u + 12345u;
        auto* o = engine::SceneObject::Create("img", {.parent = &canvasObject->node(), .rect = true});
        o->rectNode()->sizeDelta = {24 + static_cast<float>(seed % 24), 24};
        o->rectNode()->SetAnchoredPosition({static_cast<float>(seed % W) - W / 2.0f, static_cast<float>((seed / W) % H) - H / 2.0f});
        auto* img = o->AddComponent<ui::Image>();
        img->SetSprite(i % 2 ? framed : plain);
        img->SetType(i % 2 ? ui::ImageType::Sliced : ui::ImageType::Simple);
        if (i % 10 == 0) img->SetColor({1, 0.6f, 0.6f, 0.9f});
        images.push_back(img);
    }
    for (int i = 0; i < 5; ++i) e.RunFrame(0.016f);  // build everything, settle scratch buffers

    const int batchesBefore = canvas->batcher().rebuildCountForTests();
    int graphicRebuilds = 0;
    auto before = AllocationCounter::Total();
    const double steady = Seconds(
        [&] {
            e.RunFrame(0.016f);
            graphicRebuilds += ui::CanvasUpdateRegistry::lastUpdateStats().graphicRebuilds;
        },
        FRAMES);
    const auto steadyAllocations = AllocationCounter::Total() - before;
    const int steadyBatches = canvas->batcher().rebuildCountForTests() - batchesBefore;
    std::printf("steady UI frame, %d images (%d batches): %.2f ms; %d graphics and %d batch rebuilds, %llu heap allocations over %d frames (goal 0)\n",
                IMAGES, canvas->batcher().batchCount(), steady * 1e3, graphicRebuilds, steadyBatches,
                static_cast<unsigned long long>(steadyAllocations), FRAMES);

    int changedRebuilds = 0;
    int frame = 0;
    before = AllocationCounter::Total();
    const double changing = Seconds(
        [&] {
            ++frame;
            images[static_cast<std::size_t>(frame * 37 % IMAGES)]->SetColor({1, 1, 1, 0.5f + 0.01f * static_cast<float>(frame % 40)});
            e.RunFrame(0.016f);
            changedRebuilds += ui::CanvasUpdateRegistry::lastUpdateStats().graphicRebuilds;
        },
        FRAMES);
    const auto changingAllocations = AllocationCounter::Total() - before;
    std::printf("UI frame with one colour changed: %.2f ms; %d graphics rebuilt over %d frames (goal %d), %llu heap allocations (goal 0)\n",
                changing * 1e3, changedRebuilds, FRAMES, FRAMES, static_cast<unsigned long long>(changingAllocations));

    // The UI's own share, without the rasteriser: the walk that finds nothing changed, and a full
    // rebatch of the 1,000 meshes.
    const double walk = Seconds([&] { canvas->PrepareBatches(); }, 200);
    const double rebatch = Seconds(
        [&] {
            canvas->MarkChanged();
            canvas->PrepareBatches();
        },
        200);
    std::printf("canvas walk finding no change: %.3f ms; full rebatch of %d images: %.3f ms\n", walk * 1e3, IMAGES, rebatch * 1e3);

    // 4. With a camera drawing the screen every frame, the overlay is drawn again every frame too.
    auto* camObject = engine::SceneObject::Create("camera");
    camObject->AddComponent<render::Camera>()->backgroundColor = {0, 0, 0, 1};
    for (int i = 0; i < 3; ++i) e.RunFrame(0.016f);
    before = AllocationCounter::Total();
    const double withCamera = Seconds([&] { e.RunFrame(0.016f); }, FRAMES);
    const auto cameraAllocations = AllocationCounter::Total() - before;
    std::printf("steady UI frame under a camera (screen redrawn): %.2f ms; %llu heap allocations over %d frames (goal 0)\n",
                withCamera * 1e3, static_cast<unsigned long long>(cameraAllocations), FRAMES);

    const bool ok = cameraAllocations == 0 && steadyAllocations == 0 && graphicRebuilds == 0 && steadyBatches == 0 && changedRebuilds == FRAMES &&
                    changingAllocations == 0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
