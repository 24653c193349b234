// The event system under a long run of random and inconsistent input (phases out of order, fingers
// that never began or end twice, positions that are not numbers, objects destroyed and made again,
// the module switched off and on): nothing crashes or leaks a gesture, and a clean tap afterwards
// clicks as usual.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "event_fixture.h"
#include "platform/engine/engine.h"

namespace uitest {
namespace {

class RandomInputTest : public EventFixture, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(RandomInputTest, ARandomRunLeavesTheSystemWorking) {
    std::uint32_t seed = GetParam();
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::vector<engine::Ref<engine::SceneObject>> objects;
    auto make = [&](int i) {
        engine::SceneObject* parent = objects.empty() || next(2) ? nullptr : objects[next(static_cast<std::uint32_t>(objects.size()))].Get();
        engine::SceneObject* o = Object("o" + std::to_string(i), parent);
        AddRecorders(o, next(128), &log);
        raycaster->Add(o, {static_cast<float>(next(300)), static_cast<float>(next(300)), 50.0f + next(100), 50.0f + next(100)},
                       static_cast<int>(next(5)));
        objects.emplace_back(o);
    };
    for (int i = 0; i < 12; ++i) make(i);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int frame = 0; frame < 1500; ++frame) {
        std::vector<engine::Touch> touches;
        const int fingers = static_cast<int>(next(3));
        for (int f = 0; f < fingers; ++f) {
            engine::Touch t;
            t.fingerId = static_cast<int>(next(4));
            t.position = next(20) == 0 ? engine::Vector2{nan, 1} : engine::Vector2{static_cast<float>(next(400)), static_cast<float>(next(400))};
            t.phase = static_cast<engine::TouchPhase>(next(5));
            touches.push_back(t);
        }
        if (next(4) == 0) Mouse({static_cast<float>(next(400)), static_cast<float>(next(400))}, next(2), {0, static_cast<float>(next(3))});
        Frame(touches);
        switch (next(40)) {
            case 0:
                if (!objects.empty()) engine::DestroyImmediate(objects[next(static_cast<std::uint32_t>(objects.size()))].Get());
                break;
            case 1: make(100 + frame); break;
            case 2: module->SetEnabled(!module->enabled()); break;
            case 3: system->SetPixelDragThreshold(static_cast<int>(next(30))); break;
            default: break;
        }
        if (log.size() > 10000) log.clear();
    }
    // Everything lifted, the module on: a clean tap on a fresh button clicks it.
    module->SetEnabled(true);
    engine::Input::SetMousePresent(false);
    Frame();
    Frame();
    engine::SceneObject* button = Object("button");
    AddRecorders(button, kButtonLike, &log);
    raycaster->entries.clear();
    raycaster->Add(button, {500, 500, 50, 50}, 9);
    log.clear();
    Tap({520, 520});
    EXPECT_EQ(log, (Log{"button:Enter", "button:Down", "button:Up", "button:Click", "button:Exit"}));
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomInputTest, ::testing::Values(12345u, 777u, 4242u, 99u, 31337u));

}  // namespace
}  // namespace uitest
