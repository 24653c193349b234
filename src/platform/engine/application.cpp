/*
 * Forwards each call to the engine that is current at that moment and keeps no state of its own.
 * Without an engine, requests and setters do nothing and getters return fixed fallbacks, so
 * callers need no check of their own.
 */
#include "platform/engine/application.h"

#include "platform/engine/engine.h"

namespace engine {

void Application::Quit() {
    if (Engine* e = Engine::Current()) e->RequestQuit();
}
bool Application::isQuitting() {
    Engine* e = Engine::Current();
    // True from the quit request on, even while the app's quitting flag is still unset.
    return e && (e->quitRequested() || e->app().quitting);
}
int Application::targetFrameRate() {
    Engine* e = Engine::Current();
    return e ? e->app().targetFrameRate : -1;
}
void Application::SetTargetFrameRate(int fps) {
    if (Engine* e = Engine::Current()) e->app().targetFrameRate = fps;
}
bool Application::isPaused() {
    Engine* e = Engine::Current();
    return e && e->app().paused;
}
bool Application::isFocused() {
    Engine* e = Engine::Current();
    // Without an engine the app counts as focused.
    return !e || e->app().focused;
}
int Application::AddQuittingListener(std::function<void()> listener) {
    Engine* e = Engine::Current();
    // 0 means that there was no engine and the listener was dropped; it must be added again once
    // one is current.
    return e ? e->AddQuittingListener(std::move(listener)) : 0;
}
void Application::RemoveQuittingListener(int token) {
    if (Engine* e = Engine::Current()) e->RemoveQuittingListener(token);
}
int Application::AddLowMemoryListener(std::function<void()> listener) {
    Engine* e = Engine::Current();
    return e ? e->AddLowMemoryListener(std::move(listener)) : 0;
}
void Application::RemoveLowMemoryListener(int token) {
    if (Engine* e = Engine::Current()) e->RemoveLowMemoryListener(token);
}
int Application::backgroundLoadingPriority() {
    Engine* e = Engine::Current();
    return e ? e->app().backgroundLoadingPriority : 1;
}
void Application::SetBackgroundLoadingPriority(int priority) {
    if (Engine* e = Engine::Current()) e->app().backgroundLoadingPriority = priority;
}

}  // namespace engine
