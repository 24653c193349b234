// Scaling of the engine's scene and update lists: every row at 1x, 10x and 100x in one run, with
// the growth from 10x to 100x beside its goal (linear: at most 12).
//
// - destroying root objects one by one (each taken out of its scene's root list), oldest first;
// - the same for the children of one node;
// - enabling behaviours whose type runs before every live one (each joins the sorted update list).
#include <cstdio>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "scaling_rows.h"

namespace {

struct Plain : engine::Behaviour {};
struct Early : engine::Behaviour {};

double DestroyRoots(std::size_t n, bool asChildren) {
    engine::Engine e;
    engine::SceneObject* parent = asChildren ? engine::SceneObject::Create("parent") : nullptr;
    std::vector<engine::SceneObject*> objects;
    objects.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        objects.push_back(engine::SceneObject::Create("o", {.parent = parent ? &parent->node() : nullptr}));
    e.RunFrame(0.016f);
    return benchsupport::Stopwatch([&] {
        for (engine::SceneObject* o : objects) engine::DestroyImmediate(o);
        e.RunFrame(0.016f);
    });
}

double EnableEarly(std::size_t n) {
    engine::Engine e;
    for (std::size_t i = 0; i < n; ++i) engine::SceneObject::Create("live")->AddComponent<Plain>();
    e.RunFrame(0.016f);
    std::vector<Early*> early;
    early.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        early.push_back(engine::SceneObject::Create("early")->AddComponent<Early>());
        early.back()->SetEnabled(false);
    }
    e.RunFrame(0.016f);
    return benchsupport::Stopwatch([&] {
        for (Early* b : early) b->SetEnabled(true);
        e.RunFrame(0.016f);
    });
}

}  // namespace

int main() {
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    engine::ExecutionOrder::Set<Early>(-100);
    benchsupport::PrintScalingRows("destroy root objects one by one", 1000, 12, [](std::size_t n) { return DestroyRoots(n, false); });
    benchsupport::PrintScalingRows("destroy one node's children one by one", 1000, 12, [](std::size_t n) { return DestroyRoots(n, true); });
    benchsupport::PrintScalingRows("enable behaviours of an earlier order than the live ones", 1000, 12, EnableEarly);
    return 0;
}
