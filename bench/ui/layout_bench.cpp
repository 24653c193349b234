// Layout and scrolling of a long list.
//
// 1. Rebuild: a scroll list of 1,000 rows (a vertical group under a content size fitter, each row
//    a horizontal group of an icon and a label with layout elements) laid out from scratch, and
//    after one row's height changed (the rebuild the frame's queue runs). Printed in microseconds.
// 2. Scrolling: a frame in which the list coasts on its inertia. Goals: no layout pass runs (the
//    rows move with their content, none is laid out again) and the frame allocates nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/canvas_update_registry.h"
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

}  // namespace

int main() {
    constexpr int kRows = 1000;
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    engine::Engine e;
    engine::RectNode& view = Rect("Scroll", nullptr, {400, 800});
    engine::RectNode& content = Rect("Content", &view, {400, 10});
    content.pivot = {0.5f, 1};
    content.SetAnchoredPosition({0, 400});
    auto* list = content.sceneObject().AddComponent<ui::VerticalLayoutGroup>();
    list->SetSpacing(2);
    list->SetChildForceExpandHeight(false);
    content.sceneObject().AddComponent<ui::ContentSizeFitter>()->SetVerticalFit(ui::ContentSizeFitter::FitMode::PreferredSize);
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
    const bool ok = moved > 100 && after.rebuilds == before.rebuilds && allocations == 0;
    std::printf("%s (goals: the content moves, no layout pass, no allocation in a scroll frame)\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
