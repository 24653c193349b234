#include "platform/engine/engine.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene.h"
#include "platform/engine/task.h"
#include "platform/engine/tween.h"
#include "platform/engine/web_request.h"

namespace engine {
namespace {

Engine* g_current = nullptr;

// Runs one hook or callback and turns anything it throws into a log entry tied to context, which
// may be null. The caller carries on with its next item, so one failing hook can't end the frame.
template <class F>
void Guarded(const Object* context, F&& call) {
    try {
        call();
    } catch (...) {
        Log::Exception(std::current_exception(), context);
    }
}

// Orders by execution order, then by attach sequence: (0, 9) comes before (0, 12), and both before
// (5, 1). The key is passed as two values so that MergePending can search with an Entry and
// SetLive with a Behaviour.
bool EntryLess(const auto& a, int order, std::uint64_t seq) {
    return a.order < order || (a.order == order && a.seq < seq);
}

}  // namespace

// A second Engine throws before it touches g_current, and as its destructor then never runs, the
// first one stays current.
Engine::Engine(EngineOptions options) : m_options(std::move(options)), m_scenes(std::make_unique<SceneManagerState>()) {
    if (g_current) throw std::logic_error("only one Engine may exist at a time");
    g_current = this;
    MainThread::Adopt();
    m_clockStart = ReadClock();

    auto boot = std::make_unique<Scene>();
    boot->m_name = m_options.bootSceneName;
    boot->m_handle = m_scenes->nextHandle++;
    m_scenes->active = boot.get();
    m_scenes->loaded.push_back(std::move(boot));
    m_scenes->keep = std::make_unique<Scene>();
    m_scenes->keep->m_name = "DontDestroyOnLoad";
    m_scenes->keep->m_handle = m_scenes->nextHandle++;

    m_live.reserve(1024);
    m_pending.reserve(256);
}

Engine::~Engine() {
    RunQuitSequence();
    TaskScheduler::StopAllForShutdown();
    EndOfFrame();
    Tweens::KillAll(false);
    m_objects.clear();
    WebRequests::Shutdown();  // nothing pumps their completions any more
    g_current = nullptr;
}

Engine* Engine::Current() { return g_current; }

double Engine::ReadClock() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Engine::AdvanceClock(float dt) {
    if (dt < 0) dt = 0;
    m_time.unscaledDeltaTime = dt;
    m_time.deltaTime = dt * m_time.timeScale;
    m_time.unscaledTime += dt;
    m_time.time += m_time.deltaTime;
    // Without a manual clock this is a fresh reading against the start, not a sum of steps, so it
    // doesn't depend on the dt values passed in.
    m_time.realtime = m_options.manualClock ? m_time.realtime + dt : ReadClock() - m_clockStart;
    ++m_time.frameCount;
}

// One frame. Steps 4 to 7 must not allocate in a steady state (see the header).
void Engine::RunFrame(float unscaledDt) {
    const auto frameStart = std::chrono::steady_clock::now();
    AdvanceClock(unscaledDt);

    MainThread::RunPosted();
    Log::DrainQueued();

    WebRequests::Pump();
    // The size is read again on each pass, so a pump added by another pump already runs in this
    // frame. One removed by an earlier pump is skipped.
    for (std::size_t i = 0; i < m_pumps.size(); ++i) {
        if (m_pumps[i].removed) continue;
        // The function lives on the heap, so this pointer holds even if the call adds pumps and
        // m_pumps reallocates.
        std::function<void()>* fn = m_pumps[i].fn.get();
        Guarded(nullptr, [fn] { (*fn)(); });
    }

    // Merging comes before the starts, and both before Update, so a behaviour enabled before this
    // point gets Start and its first Update in the same frame. One enabled later waits for the
    // next frame.
    MergePending();
    RunStarts();
    Dispatch([](Behaviour* b) { b->Update(); });
    TaskScheduler::RunTaskPhase();
    Tweens::Update(m_time.deltaTime, m_time.unscaledDeltaTime);
    Dispatch([](Behaviour* b) { b->LateUpdate(); });

    EndOfFrame();
    m_time.lastFrameMainThreadNanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - frameStart).count();
}

std::int64_t Engine::Run(const RunOptions& options) {
    using clock = std::chrono::steady_clock;
    std::int64_t frames = 0;
    auto last = clock::now();
    auto next = last;
    while (!m_quitRequested && (options.maxFrames < 0 || frames < options.maxFrames)) {
        // Read again for each frame, so a change to the application's rate takes effect on the
        // next one. If the resulting rate is 0 or less, the loop doesn't sleep.
        const int fps = options.targetFrameRate >= 0 ? options.targetFrameRate : m_app.targetFrameRate;
        if (fps > 0) {
            // The target moves on from the previous target, not from now, so late wake-ups don't
            // add up. At 50 fps the targets are 20, 40 and 60 ms; a frame that ends at 45 ms runs
            // the next at once, and the one after waits for 60.
            next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps));
            const auto now = clock::now();
            // Up to 250 ms of lag is made up by frames without sleep; beyond that the schedule
            // restarts from now. This also covers a target gone stale while the loop ran unpaced.
            if (next < now - std::chrono::milliseconds(250)) next = now;  // don't race to catch up
            std::this_thread::sleep_until(next);
        }
        // Measured after the sleep, so dt spans the whole interval since the previous frame began,
        // waiting included.
        const auto now = clock::now();
        const float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        RunFrame(dt);
        ++frames;
    }
    if (m_quitRequested) RunQuitSequence();
    return frames;
}

template <class F>
void Engine::Dispatch(F&& call) {
    // Indexes, not iterators: entries removed during the loop become holes, additions wait in
    // m_pending, so the vector neither shrinks nor grows here.
    const std::size_t count = m_live.size();
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* b = m_live[i].behaviour;
        // A null entry is a hole left by SetLive. The started check keeps Update and LateUpdate
        // from reaching a behaviour before its Start.
        if (!b || !b->m_started) continue;
        try {
            call(b);
        } catch (...) {
            Log::Exception(std::current_exception(), b);
        }
    }
}

void Engine::MergePending() {
    if (m_pending.empty()) return;
    // One sort of the newcomers and one merge, not a sorted insert each: enabling N behaviours
    // that run before the live ones costs O(N log N), not O(N * live).
    std::erase_if(m_pending, [](const Entry& e) { return e.behaviour == nullptr; });
    const auto less = [](const Entry& a, const Entry& b) { return EntryLess(a, b.order, b.seq); };
    std::sort(m_pending.begin(), m_pending.end(), less);
    const auto middle = static_cast<std::ptrdiff_t>(m_live.size());
    m_live.insert(m_live.end(), m_pending.begin(), m_pending.end());
    std::inplace_merge(m_live.begin(), m_live.begin() + middle, m_live.end(), less);
    m_pending.clear();
}

void Engine::RunStarts() {
    if (m_startQueue.empty()) return;
    // Behaviours enabled by a Start go into the emptied queue and wait for the next frame, in step
    // with their entries in m_pending. Swapping also keeps both buffers for reuse.
    m_startRunning.swap(m_startQueue);
    for (const Ref<Behaviour>& ref : m_startRunning) {
        Behaviour* b = ref.Get();
        if (!b) continue;
        // Cleared even when the behaviour is now disabled, so that enabling it later can queue it
        // again.
        b->m_startQueued = false;
        if (!b->m_live || b->m_started) continue;
        // Set before the call, so a Start that throws isn't tried again.
        b->m_started = true;
        Guarded(b, [b] { b->Start(); });
    }
    m_startRunning.clear();
}

void Engine::SetLive(Behaviour& b, bool live) {
    if (b.m_live == live) return;
    b.m_live = live;
    if (live) {
        b.m_order = ExecutionOrder::Get(std::type_index(typeid(b)));
        b.m_pendingSlot = m_pending.size();
        m_pending.push_back({b.m_order, b.m_seq, &b});
        if (!b.m_started && !b.m_startQueued) {
            b.m_startQueued = true;
            m_startQueue.emplace_back(&b);
        }
        Guarded(&b, [&b] { b.OnEnable(); });
    } else {
        if (b.m_pendingSlot < m_pending.size() && m_pending[b.m_pendingSlot].behaviour == &b) {
            m_pending[b.m_pendingSlot].behaviour = nullptr;
        } else {
            // The hole a disable earlier this frame left has the same key: look past it.
            auto at = std::lower_bound(m_live.begin(), m_live.end(), b,
                                       [](const Entry& a, const Behaviour& x) { return EntryLess(a, x.m_order, x.m_seq); });
            for (; at != m_live.end() && at->order == b.m_order && at->seq == b.m_seq; ++at) {
                if (at->behaviour != &b) continue;
                at->behaviour = nullptr;
                m_liveHoles = true;
                break;
            }
        }
        Guarded(&b, [&b] { b.OnDisable(); });
    }
}

// Includes behaviours still waiting for the merge, so the count changes as soon as one is enabled
// or disabled.
std::size_t Engine::liveBehaviourCount() const {
    std::size_t n = 0;
    for (const Entry& e : m_live) n += e.behaviour != nullptr;
    for (const Entry& e : m_pending) n += e.behaviour != nullptr;
    return n;
}

SceneObject* Engine::Register(std::unique_ptr<SceneObject> object) {
    // Each object knows its own slot, which lets DestroyObjectNow unregister it without a search.
    object->m_registryIndex = m_objects.size();
    SceneObject* raw = object.get();
    m_objects.push_back(std::move(object));
    return raw;
}

void Engine::OnComponentAttached(SceneObject& object, Component& component) {
    // Numbered even on an inactive object, so behaviours of equal execution order run in the order
    // they were attached, not the order they woke.
    if (auto* b = dynamic_cast<Behaviour*>(&component)) b->m_seq = m_nextSeq++;
    // On an inactive object Awake waits until Wake runs.
    if (!object.m_activeInHierarchy || object.m_destroying) return;
    if (!component.m_awoken) {
        component.m_awoken = true;
        Guarded(&component, [&component] { component.Awake(); });
    }
    auto* b = dynamic_cast<Behaviour*>(&component);
    // Checked again because Awake may have destroyed or disabled the component, or switched its
    // object off.
    if (b && b->IsAlive() && b->m_enabled && object.m_activeInHierarchy) SetLive(*b, true);
}

void Engine::RefreshActive(SceneObject& root) {
    // First settle the flags of the whole subtree, then run hooks object by object, re-checking
    // each object's state because any hook may change the hierarchy again.
    std::vector<std::pair<Ref<SceneObject>, bool>> changed;
    const Node* parent = root.m_node->parent();
    const bool parentActive = parent ? parent->sceneObject().m_activeInHierarchy : true;
    auto settle = [&](auto& self, SceneObject& o, bool above) -> void {
        // An object is active only if everything above it is. Under an inactive parent a child
        // with m_activeSelf set stays inactive, and gets its hooks when the parent is switched on.
        const bool now = above && o.m_activeSelf && !o.m_destroying;
        if (now != o.m_activeInHierarchy) {
            o.m_activeInHierarchy = now;
            changed.emplace_back(&o, now);
        }
        for (Node* child : o.m_node->children()) self(self, child->sceneObject(), now);
    };
    settle(settle, root, parentActive);
    for (auto& [ref, active] : changed) {
        SceneObject* o = ref.Get();
        // Skips objects that a hook destroyed or switched back; the nested RefreshActive behind
        // such a switch has already run the hooks that fit the newer state.
        if (!o || o->m_activeInHierarchy != active) continue;
        if (active) Wake(*o);
        else Sleep(*o);
    }
}

void Engine::Wake(SceneObject& object) {
    // A hook may attach components, so the size is read on each pass. OnComponentAttached has
    // already woken such a component, and m_awoken and SetLive's own check keep it from being
    // woken twice.
    for (std::size_t i = 0; i < object.m_components.size(); ++i) {
        if (!object.m_activeInHierarchy) return;  // a hook switched it off again
        Component* c = object.m_components[i].get();
        if (!c->IsAlive()) continue;
        if (!c->m_awoken) {
            // Marked first, so an Awake that throws or re-enters isn't run again.
            c->m_awoken = true;
            Guarded(c, [c] { c->Awake(); });
        }
        auto* b = dynamic_cast<Behaviour*>(c);
        if (b && b->IsAlive() && b->m_enabled && object.m_activeInHierarchy) SetLive(*b, true);
    }
}

void Engine::Sleep(SceneObject& object) {
    for (std::size_t i = 0; i < object.m_components.size(); ++i) {
        // A hook switched the object on again, so the remaining behaviours stay live.
        if (object.m_activeInHierarchy) return;
        if (auto* b = dynamic_cast<Behaviour*>(object.m_components[i].get()); b && b->m_live) SetLive(*b, false);
    }
}

// Only queues a handle. Queuing an object twice is harmless: once the first entry has destroyed
// it, the second handle reads as none.
void Engine::Destroy(Object* object) {
    if (!object || !object->IsAlive()) return;
    m_destroyQueue.emplace_back(object);
}

void Engine::DestroyImmediate(Object* object) {
    if (!object || !object->IsAlive()) return;
    DestroyNow(*object);
}

void Engine::DestroyNow(Object& object) {
    if (auto* so = dynamic_cast<SceneObject*>(&object)) DestroyObjectNow(*so);
    else if (auto* c = dynamic_cast<Component*>(&object)) DestroyComponentNow(*c);
}

void Engine::DestroyComponentNow(Component& c) {
    if (!c.IsAlive()) return;
    SceneObject& owner = *c.m_sceneObject;
    if (auto* b = dynamic_cast<Behaviour*>(&c); b && b->m_live) SetLive(*b, false);
    // OnDestroy pairs with Awake: a component that never woke gets neither. It runs before
    // MarkDead, so handles to the component still work inside the hook.
    if (c.m_awoken) Guarded(&c, [&c] { c.OnDestroy(); });
    c.MarkDead();
    // Removed from its object at the end of the frame, so loops over components keep their place.
    m_componentCleanup.emplace_back(&owner);
}

void Engine::DestroyObjectNow(SceneObject& object) {
    if (object.m_destroying) return;
    // Raw pointers are safe for the whole walk: memory is only freed at the end of the frame, and
    // a destroying object can neither be re-parented nor receive children.
    std::vector<SceneObject*> subtree;
    object.VisitSubtree([&](const SceneObject& o) {
        subtree.push_back(const_cast<SceneObject*>(&o));
        return true;
    });
    // Set on the whole subtree before any hook runs, so a hook that destroys one of these objects
    // again returns at once.
    for (SceneObject* o : subtree) o->m_destroying = true;
    // Separate passes give the whole subtree its OnDisable before the first OnDestroy, and keep
    // handles within it valid until the last hook has returned.
    for (SceneObject* o : subtree)
        for (std::size_t i = 0; i < o->m_components.size(); ++i)
            if (auto* b = dynamic_cast<Behaviour*>(o->m_components[i].get()); b && b->m_live) SetLive(*b, false);
    for (SceneObject* o : subtree) {
        for (std::size_t i = 0; i < o->m_components.size(); ++i) {
            Component* c = o->m_components[i].get();
            if (c->IsAlive() && c->m_awoken) Guarded(c, [c] { c->OnDestroy(); });
        }
    }
    for (SceneObject* o : subtree) {
        for (auto& c : o->m_components) c->MarkDead();
        o->m_activeInHierarchy = false;
        o->MarkDead();
    }
    object.m_node->DetachFromParent();
    for (SceneObject* o : subtree) {
        // Swap-and-pop: to remove slot 1 of 4, the object in slot 3 moves to slot 1, takes index
        // 1, and the list shrinks to 3. The index is read inside the loop because an earlier
        // removal may have moved this object. The last slot skips the move, as its pointer has
        // already been taken.
        const std::size_t index = o->m_registryIndex;
        std::unique_ptr<SceneObject> owned = std::move(m_objects[index]);
        if (index + 1 != m_objects.size()) {
            m_objects[index] = std::move(m_objects.back());
            m_objects[index]->m_registryIndex = index;
        }
        m_objects.pop_back();
        m_graveyard.push_back(std::move(owned));
    }
}

void Engine::EndOfFrame() {
    // OnDestroy hooks may queue more objects, so batches are taken until none is left. Swapping
    // keeps the list being walked apart from the one being filled.
    while (!m_destroyQueue.empty()) {
        std::vector<Ref<Object>> batch;
        batch.swap(m_destroyQueue);
        for (auto& ref : batch)
            if (Object* o = ref.Get()) DestroyNow(*o);
    }
    if (!m_componentCleanup.empty()) {
        // An owner appears once for each destroyed component; the first visit removes all its dead
        // ones and later visits find nothing.
        for (auto& ref : m_componentCleanup) {
            SceneObject* o = ref.Get();
            if (!o) continue;  // the whole object went; its components go with it
            auto& list = o->m_components;
            for (auto it = list.begin(); it != list.end();) {
                if ((*it)->IsAlive()) {
                    ++it;
                } else {
                    m_componentGraveyard.push_back(std::move(*it));
                    it = list.erase(it);
                }
            }
        }
        m_componentCleanup.clear();
    }
    // Task frames may refer to their owners: destroy them before the owners' memory goes.
    TaskScheduler::ReapFinished();
    if (!m_graveyard.empty() || !m_componentGraveyard.empty()) {
        // Emptied through locals, so a destructor that retires more objects adds to the member
        // lists, not to a vector being cleared. Those wait for the next EndOfFrame.
        std::vector<std::unique_ptr<Object>> graveyard;
        graveyard.swap(m_graveyard);
        std::vector<std::unique_ptr<Component>> components;
        components.swap(m_componentGraveyard);
        graveyard.clear();
        components.clear();
    }
    // Comes after the destroys above, because their OnDisable calls leave holes too.
    Compact();
    for (auto it = m_pumps.begin(); it != m_pumps.end();) it = it->removed ? m_pumps.erase(it) : it + 1;
}

void Engine::Compact() {
    if (!m_liveHoles) return;
    std::erase_if(m_live, [](const Entry& e) { return e.behaviour == nullptr; });
    m_liveHoles = false;
}

// Pumps and both kinds of listener draw tokens from one counter, so no token is shared between the
// lists.
int Engine::AddPump(std::function<void()> pump) {
    const int token = m_nextToken++;
    m_pumps.push_back({token, std::make_unique<std::function<void()>>(std::move(pump))});
    return token;
}

// Only marks the pump, because a pump may remove itself while it runs; EndOfFrame erases it. An
// unknown token does nothing.
void Engine::RemovePump(int token) {
    for (auto& p : m_pumps)
        if (p.token == token) p.removed = true;
}

namespace {
// Takes handles, not pointers, because a hook may destroy or disable behaviours later in the list;
// callers check both before each call. Merged behaviours come first, then those still pending.
std::vector<Ref<Behaviour>> Snapshot(const auto& live, const auto& pending) {
    std::vector<Ref<Behaviour>> out;
    out.reserve(live.size() + pending.size());
    for (const auto& e : live)
        if (e.behaviour) out.emplace_back(e.behaviour);
    for (const auto& e : pending)
        if (e.behaviour) out.emplace_back(e.behaviour);
    return out;
}

void CallListeners(const std::vector<std::pair<int, std::function<void()>>>& listeners) {
    // A listener may add or remove listeners, so the calls go over a copy. One removed during the
    // round is still called in it.
    auto copy = listeners;
    for (auto& [token, fn] : copy) Guarded(nullptr, fn);
}
}  // namespace

void Engine::SetPaused(bool paused) {
    // Set before the hooks so they read the new state. There is no check for a change: passing the
    // same value twice notifies twice.
    m_app.paused = paused;
    for (auto& ref : Snapshot(m_live, m_pending))
        if (Behaviour* b = ref.Get(); b && b->m_live) Guarded(b, [b, paused] { b->OnApplicationPause(paused); });
}

void Engine::SetFocused(bool focused) {
    m_app.focused = focused;
    for (auto& ref : Snapshot(m_live, m_pending))
        if (Behaviour* b = ref.Get(); b && b->m_live) Guarded(b, [b, focused] { b->OnApplicationFocus(focused); });
}

void Engine::NotifyLowMemory() {
    for (auto& ref : Snapshot(m_live, m_pending))
        if (Behaviour* b = ref.Get(); b && b->m_live) Guarded(b, [b] { b->OnLowMemory(); });
    CallListeners(m_lowMemoryListeners);
}

void Engine::RunQuitSequence() {
    if (m_quitDone) return;
    m_quitDone = true;
    m_app.quitting = true;
    for (auto& ref : Snapshot(m_live, m_pending))
        if (Behaviour* b = ref.Get(); b && b->m_live) Guarded(b, [b] { b->OnApplicationQuit(); });
    CallListeners(m_quitListeners);
    PreferenceStore::SaveSharedIfOpened();
    // Unload everything so every awoken component gets its OnDisable/OnDestroy.
    std::vector<Ref<SceneObject>> roots;
    for (const auto& scene : m_scenes->loaded)
        for (SceneObject* r : scene->m_roots.items()) roots.emplace_back(r);
    for (SceneObject* r : m_scenes->keep->m_roots.items()) roots.emplace_back(r);
    for (auto& ref : roots)
        if (SceneObject* r = ref.Get()) DestroyObjectNow(*r);
    EndOfFrame();
}

int Engine::AddQuittingListener(std::function<void()> l) {
    m_quitListeners.emplace_back(m_nextToken, std::move(l));
    // The entry above holds this same value; the counter moves on only after it has been read.
    return m_nextToken++;
}
void Engine::RemoveQuittingListener(int token) {
    std::erase_if(m_quitListeners, [token](const auto& p) { return p.first == token; });
}
int Engine::AddLowMemoryListener(std::function<void()> l) {
    m_lowMemoryListeners.emplace_back(m_nextToken, std::move(l));
    return m_nextToken++;
}
void Engine::RemoveLowMemoryListener(int token) {
    std::erase_if(m_lowMemoryListeners, [token](const auto& p) { return p.first == token; });
}

void Destroy(Object* object) {
    // Without a live engine the call does nothing.
    if (Engine* e = Engine::Current()) e->Destroy(object);
}

void DestroyImmediate(Object* object) {
    if (Engine* e = Engine::Current()) e->DestroyImmediate(object);
}

}  // namespace engine
