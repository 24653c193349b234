// The engine: owner of every scene object, and the frame loop that drives them.
//
// One Engine exists at a time (tests make one per test). RunFrame(dt) runs one frame:
//   1. time advances (manual clock: by dt; paced loop: by the measured time);
//   2. work posted from other threads runs, queued log messages reach their subscribers;
//   3. platform pumps run (web requests, content operations);
//   4. Start of newly enabled behaviours, then Update of every live behaviour, by execution order;
//   5. the task phase: tasks waiting for the next frame, a condition or an operation resume;
//   6. tweens advance; 7. LateUpdate;
//   8. end of frame: pending destroys take effect, finished tasks' frames and destroyed objects'
//      memory are freed.
// The dispatch of steps 4-7 allocates nothing in a steady-state frame: behaviours sit in sorted
// vectors whose removals leave holes that are compacted at the end of the frame.
// A hook that throws is logged (Log::Exception) and the frame goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"

namespace engine {

class Scene;

struct EngineOptions {
    // Manual clock: real time advances only by RunFrame's dt (deterministic tests). Otherwise the
    // engine reads a monotonic clock.
    bool manualClock = true;
    std::string bootSceneName = "Boot";
};

struct RunOptions {
    std::int64_t maxFrames = -1;  // <0: until Application::Quit
    int targetFrameRate = -1;     // <0: Application::targetFrameRate(); 0: unpaced
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();  // runs the quit sequence if it has not run, then destroys everything
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The live engine, or null.
    static Engine* Current();

    void RunFrame(float unscaledDeltaSeconds);
    // The paced loop of the client: frames at the target frame rate until quit or maxFrames.
    // Returns the number of frames run.
    std::int64_t Run(const RunOptions& options = {});

    // Application events, delivered to every live behaviour in execution order.
    void SetPaused(bool paused);
    void SetFocused(bool focused);
    void NotifyLowMemory();
    // The quit sequence (once): OnApplicationQuit, quitting listeners, then scenes are unloaded.
    void RunQuitSequence();
    bool quitRequested() const { return m_quitRequested; }

    // Platform layers hook their per-frame pumps here (step 3). Returns a token.
    int AddPump(std::function<void()> pump);
    void RemovePump(int token);

    // --- object bookkeeping used by SceneObject, Component and the free functions below ---
    void Destroy(Object* object);
    void DestroyImmediate(Object* object);
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive) const;
    std::size_t objectCount() const { return m_objects.size(); }
    std::size_t liveBehaviourCount() const;

    struct TimeState {
        float deltaTime = 0, unscaledDeltaTime = 0, timeScale = 1;
        double time = 0, unscaledTime = 0, realtime = 0;
        std::int64_t frameCount = 0;
        // Main-thread time of the last complete RunFrame, measured on the monotonic clock (also
        // with a manual clock): the profiler's "Main Thread" counter. 0 before the first frame.
        std::int64_t lastFrameMainThreadNanoseconds = 0;
    };
    const TimeState& time() const { return m_time; }
    void SetTimeScale(float scale) { m_time.timeScale = scale < 0 ? 0 : scale; }

    struct AppState {
        int targetFrameRate = -1;
        bool paused = false, focused = true, quitting = false;
        int backgroundLoadingPriority = 1;
    };
    AppState& app() { return m_app; }
    void RequestQuit() { m_quitRequested = true; }
    int AddQuittingListener(std::function<void()> l);
    void RemoveQuittingListener(int token);
    int AddLowMemoryListener(std::function<void()> l);
    void RemoveLowMemoryListener(int token);

    SceneManagerState& scenes() { return *m_scenes; }

private:
    friend class SceneObject;
    friend class Behaviour;
    friend class Node;
    friend class SceneManager;

    struct Entry {
        int order;
        std::uint64_t seq;
        Behaviour* behaviour;  // null once removed (compacted at the end of the frame)
    };

    // Lifecycle plumbing.
    SceneObject* Register(std::unique_ptr<SceneObject> object);
    void OnComponentAttached(SceneObject& object, Component& component);
    void RefreshActive(SceneObject& root);  // recompute activeInHierarchy below root, run hooks
    void Wake(SceneObject& object);
    void Sleep(SceneObject& object);
    void SetLive(Behaviour& b, bool live);
    void DestroyNow(Object& object);
    void DestroyObjectNow(SceneObject& object);
    void DestroyComponentNow(Component& component);
    void EndOfFrame();
    void MergePending();
    void RunStarts();
    template <class F> void Dispatch(F&& call);
    void Compact();
    void AdvanceClock(float unscaledDt);
    double ReadClock() const;

    EngineOptions m_options;
    TimeState m_time;
    AppState m_app;
    bool m_quitRequested = false;
    bool m_quitDone = false;
    double m_clockStart = 0;

    std::vector<std::unique_ptr<SceneObject>> m_objects;
    std::vector<std::unique_ptr<Object>> m_graveyard;          // freed at the end of the frame
    std::vector<std::unique_ptr<Component>> m_componentGraveyard;
    std::vector<Ref<Object>> m_destroyQueue;

    std::vector<Entry> m_live;      // sorted by (order, seq)
    std::vector<Entry> m_pending;   // became live since the last merge
    std::vector<Ref<Behaviour>> m_startQueue;
    std::vector<Ref<Behaviour>> m_startRunning;
    bool m_liveHoles = false;
    std::uint64_t m_nextSeq = 1;

    struct Pump {
        int token;
        std::unique_ptr<std::function<void()>> fn;  // heap: stays put while the list grows
        bool removed = false;
    };
    std::vector<Pump> m_pumps;
    std::vector<Ref<SceneObject>> m_componentCleanup;  // objects with destroyed components
    std::vector<std::pair<int, std::function<void()>>> m_quitListeners;
    std::vector<std::pair<int, std::function<void()>>> m_lowMemoryListeners;
    int m_nextToken = 1;

    std::unique_ptr<SceneManagerState> m_scenes;
};

// Destroys a scene object (with its children and components) or a single component at the end of
// the frame. Ref handles read as none from then on.
void Destroy(Object* object);
// Runs the destroy hooks now; handles read as none at once; memory is freed at the end of the frame.
void DestroyImmediate(Object* object);

// Every component of type T in the loaded scenes (kept-objects scene included), scene by scene in
// load order, each scene's roots in order, depth-first; inactive ones included when asked.
template <class T>
std::vector<T*> Engine::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    auto visitScene = [&](const Scene& scene) {
        for (SceneObject* root : scene.rootObjects()) {
            root->VisitSubtree([&](const SceneObject& o) {
                if (includeInactive || o.activeInHierarchy())
                    for (T* t : o.GetComponents<T>()) out.push_back(t);
                return true;
            });
        }
    };
    for (const auto& scene : m_scenes->loaded) visitScene(*scene);
    visitScene(*m_scenes->keep);
    return out;
}

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = true) {
    Engine* e = Engine::Current();
    return e ? e->FindObjectsOfType<T>(includeInactive) : std::vector<T*>{};
}

}  // namespace engine
