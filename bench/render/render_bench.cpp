// Cost of the software rasteriser.
//
// 1. Fill rate: a 1080x1920 screen covered once by alpha-blended, textured UI quads, compared
//    with a memset of the same buffer. Printed as a ratio (measured, no goal: exactness first).
// 2. A frame of 2,000 UI quads (48x48 pixels each, one shared material, every tenth renderer with
//    its own property block) drawn by a camera in a running engine: time per frame, and heap
//    allocations in steady frames (goal: 0, counted over every thread).
// 3. The same for 500 sprite renderers (64x64 sprites, every fifth tinted): time and allocations.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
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
#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/render_stats.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite_renderer.h"

namespace {

constexpr int W = 1080, H = 1920;
// The fill rate loop folds bytes of the cleared buffer into this volatile, so the compiler must
// carry out the store and cannot drop the memset as unused work.
volatile int g_sink = 0;

// Reads the clock once before and once after all the calls and returns the mean seconds per call,
// so reps must be above zero and the loop's own overhead is included.
double Seconds(auto&& body, int reps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

// Builds the rectangle from four corners and two triangles that share the diagonal from corner 0
// to corner 2, with one colour on every corner. The v coordinate is 1 along y0 and 0 along y1.
std::shared_ptr<render::Mesh> Quad(float x0, float y0, float x1, float y1, engine::Color32 c) {
    auto mesh = std::make_shared<render::Mesh>("quad");
    const engine::Vector3 v[] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    const engine::Vector2 uv[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const engine::Color32 colors[] = {c, c, c, c};
    const std::int32_t tri[] = {0, 1, 2, 0, 2, 3};
    mesh->SetVertices(v);
    mesh->SetUVs(0, uv);
    mesh->SetColors(colors);
    mesh->SetTriangles(tri);
    return mesh;
}

std::shared_ptr<content::Texture2D> Texture() {
    std::vector<std::uint8_t> px(64 * 64 * 4);
    // The cast wraps modulo 256, so byte 37 holds 259 - 256 = 3. Alpha bytes vary along with the
    // colours, so the blend sees many different alphas.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 7);
    return std::make_shared<content::Texture2D>(64, 64, std::move(px));
}

// Times the same draw list and a memset of its target in turn, and keeps the fastest mean of five
// trials for each, which leaves out trials slowed by other load.
double FillRateRatio() {
    render::FrameBuffer screen(W, H);
    auto material = std::make_shared<render::Material>("UI/Default");
    material->SetMainTexture(render::TextureRef(Texture()));
    std::vector<std::shared_ptr<render::Mesh>> quads;
    constexpr int COLS = 8, ROWS = 16;
    // The integer divisions are exact: 1080 / 8 = 135 and 1920 / 16 = 120, so 128 quads tile the
    // screen without gaps or overlap. Counts that do not divide W and H would leave a strip
    // uncovered and overstate the pixel rate.
    for (int y = 0; y < ROWS; ++y)
        for (int x = 0; x < COLS; ++x)
            quads.push_back(Quad(x * (W / COLS), y * (H / ROWS), (x + 1) * (W / COLS), (y + 1) * (H / ROWS), {255, 255, 255, 128}));
    render::DrawList list;
    list.Reset(&screen, screen.bounds(), engine::Matrix4x4::Ortho(0, W, H, 0, -1, 1));
    // The list is given raw pointers, so quads and material must stay alive until the last
    // Execute.
    for (const auto& q : quads) list.Add({.mesh = q.get(), .material = material.get()});

    double fill = 1e9, clear = 1e9;
    for (int trial = 0; trial < 5; ++trial) {
        fill = std::min(fill, Seconds([&] { render::Graphics::Execute(list); }, 3));
        // A clear is short next to a fill, hence 20 calls per timing instead of 3. The fill byte
        // changes with the trial.
        clear = std::min(clear, Seconds([&] {
                             std::memset(screen.color().data(), trial, screen.color().size());
                             g_sink = g_sink + screen.color()[static_cast<std::size_t>(trial) * 997];
                         }, 20));
    }
    std::printf("fill rate: %dx%d of alpha-blended textured UI quads in %.2f ms (%.1f Mpixel/s); memset of the buffer %.3f ms\n",
                W, H, fill * 1e3, W * H / fill / 1e6, clear * 1e3);
    std::printf("fill ratio rasteriser/memset: %.0f\n", fill / clear);
    return fill / clear;
}

// Success depends on the allocation count alone; the times are printed but not judged.
bool UiFrame() {
    engine::Device::SetScreenSize(W, H);
    engine::Engine e;
    auto* camGo = engine::SceneObject::Create("ui camera");
    // With the camera at the screen's centre and a half height of H / 2, one world unit is one
    // pixel, so positions from 0 to W - 1 and 0 to H - 1 land on the screen.
    camGo->node().SetPosition({W / 2.0f, H / 2.0f, -10});
    auto* camera = camGo->AddComponent<render::Camera>();
    camera->orthographic = true;
    camera->orthographicSize = H / 2.0f;
    auto material = std::make_shared<render::Material>("UI/Default");
    material->SetMainTexture(render::TextureRef(Texture()));
    auto mesh = Quad(-24, -24, 24, 24, {255, 255, 255, 200});
    constexpr int QUADS = 2000;
    unsigned seed = 12345;
    for (int i = 0; i < QUADS; ++i) {
        // Unsigned overflow wraps, and the fixed seed gives the same layout on every run. The
        // remainder by W becomes x and the quotient's remainder by H becomes y: a seed of 1085
        // gives x = 5, y = 1.
        seed = seed * 1103515245u + 12345u;
        auto* go = engine::SceneObject::Create("q");
        go->node().SetPosition({static_cast<float>(seed % W), static_cast<float>((seed / W) % H), 0});
        go->AddComponent<render::MeshFilter>()->SetSharedMesh(mesh);
        auto* r = go->AddComponent<render::MeshRenderer>();
        r->SetSharedMaterial(material);
        if (i % 10 == 0) {
            render::MaterialPropertyBlock block;
            block.SetColor("_Color", {1, 0.5f, 0.5f, 1});
            r->SetPropertyBlock(block);
        }
    }
    for (int i = 0; i < 5; ++i) e.RunFrame(0.016f);  // settle scratch buffers
    // Read after the warm-up frames, and compared before anything is printed, so only the timed
    // frames count.
    const auto before = AllocationCounter::Total();
    constexpr int FRAMES = 20;
    const double frame = Seconds([&] { e.RunFrame(0.016f); }, FRAMES);
    const auto allocations = AllocationCounter::Total() - before;
    // These counters describe the last of the timed frames, while the frame time printed beside
    // them is the mean of all 20.
    const render::FrameCounters last = render::RenderStats::lastFrame();
    std::printf("frame of %d UI quads (48x48, %d batches, %d triangles): %.2f ms (camera %.2f ms); %llu heap allocations over %d frames (goal 0)\n",
                QUADS, last.batches, last.triangles, frame * 1e3, static_cast<double>(last.cameraRenderNanoseconds) / 1e6,
                static_cast<unsigned long long>(allocations), FRAMES);
    return allocations == 0;
}

bool SpriteFrame() {
    engine::Device::SetScreenSize(W, H);
    engine::Engine e;
    auto* camGo = engine::SceneObject::Create("camera");
    camGo->node().SetPosition({0, 0, -10});
    auto* camera = camGo->AddComponent<render::Camera>();
    camera->orthographic = true;
    camera->orthographicSize = H / 200.0f;  // one sprite pixel per screen pixel
    auto sprite = std::make_shared<content::Sprite>(Texture(), engine::Rect{0, 0, 64, 64}, engine::Vector2{0.5f, 0.5f});
    constexpr int SPRITES = 500;
    unsigned seed = 777;
    for (int i = 0; i < SPRITES; ++i) {
        seed = seed * 1103515245u + 12345u;
        auto* go = engine::SceneObject::Create("s");
        // The same scatter as for the quads, at 100 pixels per unit and shifted to centre on the
        // camera: x runs from -5.4 to 5.39 and y from -9.6 to 9.59.
        go->node().SetPosition({static_cast<float>(seed % W) / 100 - W / 200.0f, static_cast<float>((seed / W) % H) / 100 - H / 200.0f, 0});
        auto* r = go->AddComponent<render::SpriteRenderer>();
        r->SetSprite(sprite);
        if (i % 5 == 0) r->color = {1, 0.8f, 0.8f, 0.9f};
        // Orders cycle through 0 to 6, so creation order differs from sorting order. As 5 and 7
        // share no factor, tinted sprites occur in every order.
        r->SetSortingOrder(i % 7);
    }
    for (int i = 0; i < 5; ++i) e.RunFrame(0.016f);
    const auto before = AllocationCounter::Total();
    constexpr int FRAMES = 20;
    const double frame = Seconds([&] { e.RunFrame(0.016f); }, FRAMES);
    const auto allocations = AllocationCounter::Total() - before;
    std::printf("frame of %d sprite renderers (64x64): %.2f ms; %llu heap allocations over %d frames (goal 0)\n", SPRITES,
                frame * 1e3, static_cast<unsigned long long>(allocations), FRAMES);
    return allocations == 0;
}

}  // namespace

int main() {
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    FillRateRatio();
    const bool ui = UiFrame();
    // SpriteFrame stands on the left of the && so that it still runs and prints its figures when
    // the UI frame has failed.
    const bool ok = SpriteFrame() && ui;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
