// Cost of the UI event system in a frame: 1,000 buttons (images with a button each) on an overlay
// canvas with a graphic raycaster, over a 1080x1920 screen, and the standalone input module.
//
// 1. A finger held still on a button: a raycast through the 1,000 graphics every frame; heap
//    allocations over every thread (goal 0).
// 2. A finger sliding across the buttons (enter and exit events, tint fades): goal 0 allocations.
// 3. A tap in every second frame (press, click, release): goal 0 allocations once the pointer slot,
//    the hovered list and the fades' list have their room.
// Times are of whole frames (the software rasteriser drawing the screen included) and of the event
// system's own processing. Allocations are counted inside the frames (the test sets the touches).
#include <chrono>
#include <cstdio>
#include <vector>

#include "alloc_counter.h"
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic_raycaster.h"
#include "platform/ui/image.h"
#include "platform/ui/standalone_input_module.h"

namespace {

constexpr int W = 1080, H = 1920, COLUMNS = 25, ROWS = 40, FRAMES = 60;

double Seconds(auto&& body, int reps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) body(i);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

void Touch(engine::Vector2 p, engine::TouchPhase phase) { engine::Input::SetTouches({engine::Touch{0, p, {}, phase, 1}}); }

// Heap allocations made inside frames only (setting the frame's touches allocates the list).
std::uint64_t g_frameAllocations = 0;
void Frame(engine::Engine& e) {
    const auto before = AllocationCounter::Total();
    e.RunFrame(0.016f);
    g_frameAllocations += AllocationCounter::Total() - before;
}

}  // namespace

int main() {
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    engine::Device::SetScreenSize(W, H);
    engine::Engine e;
    engine::SceneObject* es = engine::SceneObject::Create("EventSystem");
    auto* system = es->AddComponent<ui::EventSystem>();
    es->AddComponent<ui::StandaloneInputModule>();
    auto* canvasObject = engine::SceneObject::Create("Canvas", {.rect = true});
    canvasObject->AddComponent<ui::Canvas>();
    canvasObject->AddComponent<ui::GraphicRaycaster>();
    int clicks = 0;
    const float cw = static_cast<float>(W) / COLUMNS, ch = static_cast<float>(H) / ROWS;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c) {
            auto* o = engine::SceneObject::Create("button", {.parent = &canvasObject->node(), .rect = true});
            o->rectNode()->sizeDelta = {cw - 4, ch - 4};
            o->rectNode()->SetAnchoredPosition({(c + 0.5f) * cw - W / 2.0f, (r + 0.5f) * ch - H / 2.0f});
            o->AddComponent<ui::Image>()->SetColor({0.4f, 0.6f, 1, 1});
            o->AddComponent<ui::Button>()->onClick.AddListener([&clicks] { ++clicks; });
        }
    auto centre = [&](int c, int r) { return engine::Vector2{(c + 0.5f) * cw, (r + 0.5f) * ch}; };
    for (int i = 0; i < 5; ++i) e.RunFrame(0.016f);

    // Warm every scratch list once: a slide, a tap.
    Touch(centre(0, 0), engine::TouchPhase::Began);
    e.RunFrame(0.016f);
    for (int c = 0; c < COLUMNS; ++c) {
        Touch(centre(c, 0), engine::TouchPhase::Moved);
        e.RunFrame(0.016f);
    }
    Touch(centre(COLUMNS - 1, 0), engine::TouchPhase::Ended);
    e.RunFrame(0.016f);
    engine::Input::SetTouches({});
    for (int i = 0; i < 10; ++i) e.RunFrame(0.016f);

    // 1. Held still.
    Touch(centre(12, 20), engine::TouchPhase::Began);
    e.RunFrame(0.016f);
    Touch(centre(12, 20), engine::TouchPhase::Stationary);
    g_frameAllocations = 0;
    const double held = Seconds([&](int) { Frame(e); }, FRAMES);
    const auto heldAllocations = g_frameAllocations;
    Touch(centre(12, 20), engine::TouchPhase::Ended);
    e.RunFrame(0.016f);
    engine::Input::SetTouches({});
    e.RunFrame(0.016f);

    // The event system's own update (module processing and raycasts), without the canvas.
    Touch(centre(3, 3), engine::TouchPhase::Began);
    e.RunFrame(0.016f);
    Touch(centre(3, 3), engine::TouchPhase::Stationary);
    const double eventsOnly = Seconds([&](int) { system->currentInputModule()->Process(); }, 500);
    Touch(centre(3, 3), engine::TouchPhase::Ended);
    e.RunFrame(0.016f);
    engine::Input::SetTouches({});
    e.RunFrame(0.016f);

    // 2. Sliding across a row.
    Touch(centre(0, 5), engine::TouchPhase::Began);
    e.RunFrame(0.016f);
    g_frameAllocations = 0;
    const double sliding = Seconds(
        [&](int i) {
            Touch(centre(i % COLUMNS, 5), engine::TouchPhase::Moved);
            Frame(e);
        },
        FRAMES);
    const auto slidingAllocations = g_frameAllocations;
    Touch(centre(0, 5), engine::TouchPhase::Ended);
    e.RunFrame(0.016f);
    engine::Input::SetTouches({});
    e.RunFrame(0.016f);

    // 3. Taps.
    const int clicksBefore = clicks;
    g_frameAllocations = 0;
    const double tapping = Seconds(
        [&](int i) {
            Touch(centre(i / 2 % COLUMNS, 7), i % 2 ? engine::TouchPhase::Ended : engine::TouchPhase::Began);
            Frame(e);
        },
        FRAMES);
    const auto tapAllocations = g_frameAllocations;
    const int taps = clicks - clicksBefore;

    std::printf("finger held on one of %d buttons: %.3f ms per frame, %llu heap allocations over %d frames (goal 0)\n", ROWS * COLUMNS,
                held * 1e3, static_cast<unsigned long long>(heldAllocations), FRAMES);
    std::printf("event processing alone (raycast through %d graphics, one pointer): %.3f ms\n", ROWS * COLUMNS, eventsOnly * 1e3);
    std::printf("finger sliding across buttons: %.3f ms per frame, %llu heap allocations over %d frames (goal 0)\n", sliding * 1e3,
                static_cast<unsigned long long>(slidingAllocations), FRAMES);
    std::printf("a tap every second frame: %.3f ms per frame, %d clicks, %llu heap allocations over %d frames (goal 0)\n", tapping * 1e3,
                taps, static_cast<unsigned long long>(tapAllocations), FRAMES);
    const bool ok = heldAllocations == 0 && slidingAllocations == 0 && tapAllocations == 0 && taps == FRAMES / 2;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
