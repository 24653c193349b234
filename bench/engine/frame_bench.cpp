// Steady-state frame cost of the engine.
//
// 1. Allocation: a frame over 10,000 behaviours and 10,000 tasks waiting for the next frame must not
//    touch the heap. Counted by the shared allocation counter (every thread).
// 2. Dispatch: the whole frame's cost compared with a plain loop making the same two virtual calls
//    (Update, LateUpdate) on the same behaviour objects. Printed as a ratio (goal: <= 2).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "alloc_counter.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/task.h"


namespace {

volatile long g_sink = 0;

struct Counter : engine::Behaviour {
    long n = 0;
    // Public so the plain loop can make the same virtual calls.
    void Update() override { ++n; }
    void LateUpdate() override { n += 2; }
};

engine::Task<void> Waiter() {
    for (;;) co_await engine::NextFrame{};
}

double Seconds(auto&& body, int reps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

}  // namespace

int main() {
    constexpr int kBehaviours = 10000;
    constexpr int kTasks = 10000;
    engine::Log::SetSink([](engine::LogType, std::string_view) {});

    long allocationsPerFrame = -1;
    {
        engine::Engine e;
        for (int i = 0; i < kBehaviours; ++i) engine::SceneObject::Create("b")->AddComponent<Counter>();
        for (int i = 0; i < kTasks; ++i) engine::StartTask(Waiter());
        for (int i = 0; i < 5; ++i) e.RunFrame(0.016f);  // settle: starts, merges, first waits
        const auto before = static_cast<long>(AllocationCounter::Total());
        constexpr int kFrames = 100;
        for (int i = 0; i < kFrames; ++i) e.RunFrame(0.016f);
        const long counted = static_cast<long>(AllocationCounter::Total()) - before;
        allocationsPerFrame = counted / kFrames;
        std::printf("steady frame, %d behaviours + %d waiting tasks: %ld heap allocations over %d frames\n",
                    kBehaviours, kTasks, counted, kFrames);
    }

    // Dispatch ratio: frames with behaviours only (no tasks) versus the plain loop.
    double engineFrame = 1e9, plainLoop = 1e9;
    {
        engine::Engine e;
        std::vector<Counter*> plain;
        for (int i = 0; i < kBehaviours; ++i) plain.push_back(engine::SceneObject::Create("b")->AddComponent<Counter>());
        for (int i = 0; i < 5; ++i) e.RunFrame(0.016f);
        for (int trial = 0; trial < 15; ++trial) {  // alternate, keep the best of each
            engineFrame = std::min(engineFrame, Seconds([&] { e.RunFrame(0.016f); }, 50));
            plainLoop = std::min(plainLoop, Seconds([&] {
                                     for (Counter* p : plain) p->Update();
                                     for (Counter* p : plain) p->LateUpdate();
                                 }, 50));
        }
        for (Counter* p : plain) g_sink = g_sink + p->n;
    }
    const double ratio = engineFrame / plainLoop;
    std::printf("frame over %d behaviours: %.1f us (%.2f ns per behaviour); plain virtual loop: %.1f us\n",
                kBehaviours, engineFrame * 1e6, engineFrame * 1e9 / kBehaviours, plainLoop * 1e6);
    std::printf("dispatch ratio engine/plain: %.2f (goal <= 2.00)\n", ratio);
    const bool ok = allocationsPerFrame == 0 && ratio <= 2.0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
