// Layout and scrolling of a long list.
//
// 1. Rebuild: a scroll list of 1,000 rows (a vertical group under a content size fitter, each row
//    a horizontal group of an icon and a label with layout elements) laid out from scratch, and
//    after one row's height changed (the rebuild the frame's queue runs). Printed in microseconds.
// 2. Scrolling: a frame in which the list coasts on its inertia. Goals: no layout pass runs (the
//    rows move with their content, none is laid out again) and the frame allocates nothing.
// 3. The same list drawn: an overlay canvas, a clipping viewport, an image per row, drawn by the
//    software rasteriser. Goals for coasting frames: no layout pass, no allocation, and graphics
//    rebuilt only for rows that came into view (the clip culls the others; rows that stay in
//    view move with their content and keep their meshes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/image.h"
#include "platform/ui/mask.h"
#include "platform/ui/content_size_fitter.h"
#include "platform/ui/horizontal_layout_group.h"
#include "platform/ui/layout_element_component.h"
#include "platform/ui/layout_rebuilder.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/vertical_layout_group.h"

namespace {

engine::RectNode& Rect(const char* name, engine::RectNode* parent, engine::Vector2 size) {
    engine::SceneObject::CreateOptions o;
    o.parent = parent;
    o.rect = true;
    engine::RectNode& r = *engine::SceneObject::Create(name, o)->rectNode();
    r.sizeDelta = size;
    return r;
}

double Seconds(auto&& body, int reps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

void Frame(engine::Engine& e) {
    e.RunFrame(1.0f / 60);
    ui::CanvasUpdateRegistry::PerformUpdate();
}

constexpr int kRows = 1000;

// A list content hanging from the top of `viewport` (400 x 800): a vertical group under a fitter.
engine::RectNode& ListContent(engine::RectNode& viewport) {
    engine::RectNode& content = Rect("Content", &viewport, {400, 10});
    content.pivot = {0.5f, 1};
    content.SetAnchoredPosition({0, 400});
    auto* list = content.sceneObject().AddComponent<ui::VerticalLayoutGroup>();
    list->SetSpacing(2);
    list->SetChildForceExpandHeight(false);
    content.sceneObject().AddComponent<ui::ContentSizeFitter>()->SetVerticalFit(ui::ContentSizeFitter::FitMode::PreferredSize);
    return content;
}

bool LayoutOnly() {
    engine::Engine e;
    engine::RectNode& view = Rect("Scroll", nullptr, {400, 800});
    engine::RectNode& content = ListContent(view);
    std::vector<ui::LayoutElement*> rows;
    for (int i = 0; i < kRows; ++i) {
        engine::RectNode& row = Rect("Row", &content, {400, 60});
        row.sceneObject().AddComponent<ui::HorizontalLayoutGroup>()->SetSpacing(8);
        rows.push_back(row.sceneObject().AddComponent<ui::LayoutElement>());
        rows.back()->SetPreferredHeight(60);
        auto* icon = Rect("Icon", &row, {48, 48}).sceneObject().AddComponent<ui::LayoutElement>();
        icon->SetPreferredWidth(48);
        auto* label = Rect("Label", &row, {100, 30}).sceneObject().AddComponent<ui::LayoutElement>();
        label->SetFlexibleWidth(1);
        label->SetPreferredWidth(200);
    }
    auto* scroll = view.sceneObject().AddComponent<ui::ScrollRect>();
    scroll->SetContent(&content);
    scroll->SetHorizontal(false);
    for (int i = 0; i < 3; ++i) Frame(e);

    double full = 1e9, oneRow = 1e9;
    for (int trial = 0; trial < 10; ++trial) {
        full = std::min(full, Seconds([&] { ui::LayoutRebuilder::ForceRebuildLayoutImmediate(&content); }, 5));
        oneRow = std::min(oneRow, Seconds([&] {
                              rows[500]->SetPreferredHeight(rows[500]->preferredHeight() == 60 ? 61 : 60);
                              ui::CanvasUpdateRegistry::PerformUpdate();
                          }, 5));
    }
    std::printf("rebuild of %d rows (3,001 groups and elements): %.0f us from scratch, %.0f us after one row changed\n",
                kRows, full * 1e6, oneRow * 1e6);
    std::printf("content height: %.0f\n", content.size().y);

    // Coasting: set a velocity the inertia carries for many frames.
    scroll->SetNormalizedPosition({0, 0.5f});
    scroll->SetVelocity({0, 2000});
    for (int i = 0; i < 3; ++i) Frame(e);
    const auto before = ui::LayoutRebuilder::countersForTests();
    const float y0 = content.anchoredPosition().y;
    constexpr int kFrames = 60;
    const auto allocBefore = AllocationCounter::Total();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) Frame(e);
    const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kFrames;
    const auto allocations = AllocationCounter::Total() - allocBefore;
    const auto after = ui::LayoutRebuilder::countersForTests();
    const float moved = content.anchoredPosition().y - y0;
    std::printf("scroll frame over %d rows: %.1f us; content moved %.0f units in %d frames; "
                "%llu layout rebuilds, %llu layout inputs, %llu heap allocations\n",
                kRows, frame * 1e6, moved, kFrames, static_cast<unsigned long long>(after.rebuilds - before.rebuilds),
                static_cast<unsigned long long>(after.inputsCalculated - before.inputsCalculated),
                static_cast<unsigned long long>(allocations));
    return moved > 100 && after.rebuilds == before.rebuilds && allocations == 0;
}

bool Drawn() {
    engine::Device::SetScreenSize(480, 854);
    engine::Engine e;
    engine::RectNode& canvas = Rect("Canvas", nullptr, {480, 854});
    canvas.sceneObject().AddComponent<ui::Canvas>();
    engine::RectNode& view = Rect("Scroll", &canvas, {400, 800});
    engine::RectNode& viewport = Rect("Viewport", &view, {400, 800});
    viewport.sceneObject().AddComponent<ui::RectMask2D>();
    engine::RectNode& content = ListContent(viewport);
    for (int i = 0; i < kRows; ++i) {
        engine::RectNode& row = Rect("Row", &content, {400, 60});
        row.sceneObject().AddComponent<ui::LayoutElement>()->SetPreferredHeight(60);
        row.sceneObject().AddComponent<ui::Image>()->SetColor({0.5f + 0.5f * static_cast<float>(i % 2), 0.6f, 0.7f, 1});
    }
    auto* scroll = view.sceneObject().AddComponent<ui::ScrollRect>();
    scroll->SetViewport(&viewport);
    scroll->SetContent(&content);
    scroll->SetHorizontal(false);
    for (int i = 0; i < 3; ++i) e.RunFrame(1.0f / 60);
    scroll->SetNormalizedPosition({0, 0.5f});
    scroll->SetVelocity({0, 2000});
    for (int i = 0; i < 3; ++i) e.RunFrame(1.0f / 60);
    const auto before = ui::LayoutRebuilder::countersForTests();
    const float y0 = content.anchoredPosition().y;
    constexpr int kFrames = 30;
    int graphics = 0;
    const auto allocBefore = AllocationCounter::Total();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        e.RunFrame(1.0f / 60);
        graphics += ui::CanvasUpdateRegistry::lastUpdateStats().graphicRebuilds;
    }
    const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kFrames;
    const auto allocations = AllocationCounter::Total() - allocBefore;
    const auto after = ui::LayoutRebuilder::countersForTests();
    const float moved = content.anchoredPosition().y - y0;
    std::printf("drawn scroll frame over %d image rows (480x854 screen, rasterised): %.0f us; moved %.0f units in %d frames; "
                "%llu layout rebuilds, %d graphics rebuilt, %llu heap allocations\n",
                kRows, frame * 1e6, moved, kFrames, static_cast<unsigned long long>(after.rebuilds - before.rebuilds), graphics,
                static_cast<unsigned long long>(allocations));
    const int entered = static_cast<int>(moved / 62) + 2;  // rows of 60 + 2 spacing that scrolled in
    std::printf("  rows that came into view: at most %d\n", entered);
    engine::Device::ResetForTests();
    return moved > 100 && after.rebuilds == before.rebuilds && graphics <= entered && allocations == 0;
}

}  // namespace

int main() {
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    const bool layout = LayoutOnly();
    const bool drawn = Drawn();
    const bool ok = layout && drawn;
    std::printf("%s (goals: the content moves; in a scroll frame no layout pass and no allocation; only rows that come into view rebuild)\n",
                ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
