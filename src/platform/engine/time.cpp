/*
 * Forwards to the time state of the current Engine. With no current engine the getters read one
 * shared default-initialised state and SetTimeScale does nothing, so callers need not check that
 * an engine exists.
 */
#include "platform/engine/time.h"

#include "platform/engine/engine.h"

namespace engine {
namespace {
const Engine::TimeState& T() {
    static const Engine::TimeState none{};
    Engine* e = Engine::Current();
    return e ? e->time() : none;
}
}  // namespace

float Time::deltaTime() { return T().deltaTime; }
float Time::unscaledDeltaTime() { return T().unscaledDeltaTime; }
float Time::timeScale() { return T().timeScale; }
void Time::SetTimeScale(float scale) {
    if (Engine* e = Engine::Current()) e->SetTimeScale(scale);
}
double Time::time() { return T().time; }
double Time::unscaledTime() { return T().unscaledTime; }
double Time::realtimeSinceStartup() { return T().realtime; }
std::int64_t Time::frameCount() { return T().frameCount; }

}  // namespace engine
