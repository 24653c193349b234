/*
 * Runs three frames through the engine with a singleton component that counts its updates, and
 * returns 0 only when the count is three.
 */
#include <cstdio>

#include "platform/engine/engine.h"
#include "util/singleton.h"

namespace {
struct Counter : SingletonMonoDontDestroy<Counter> {
    int frames = 0;
    void Update() override { ++frames; }
};
}  // namespace

int main() {
    engine::Engine e;
    Counter* c = Counter::Instance();
    for (int i = 0; i < 3; ++i) e.RunFrame(0.016f);
    std::printf("consumer ran %d frames\n", c->frames);
    return c->frames == 3 ? 0 : 1;
}
