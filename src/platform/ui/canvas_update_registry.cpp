/*
 * Keeps two queues of dirty UI elements, one for layout and one for graphics, and rebuilds them
 * when PerformUpdate runs. Registration appends an element and stores its index in the element
 * itself, so a repeated request or a removal needs no search of the waiting list. PerformUpdate
 * calls the listeners, then finishes the layout queue, LayoutComplete included, before it starts
 * the graphic queue. A layout rebuild can therefore still queue graphics for the same update,
 * while a layout request made during the graphic stages waits for the next one.
 */
#include "platform/ui/canvas_update_registry.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/engine/log.h"
#include "platform/engine/node.h"

namespace ui {
namespace {

enum class Phase { Idle, Layout, Graphics };

// `items` collects requests and `running` holds the batch being rebuilt. An element's slot is an
// index into `items` only, and goes back to -1 when the element moves to `running`.
struct Queue {
    std::vector<ICanvasElement*> items;  // null: left the queue
    std::vector<ICanvasElement*> running;
};

struct State {
    Queue layout, graphic;
    Phase phase = Phase::Idle;
    std::vector<std::pair<int, std::function<void()>>> listeners;
    int nextToken = 1;
    CanvasUpdateStats stats;
};

State& S() {
    static State s;
    return s;
}

// Counts the ancestors of a node: a root gives 0, its child 1, its grandchild 2. RunQueue sorts by
// this number.
int ParentCount(const engine::Node* n) {
    int count = 0;
    for (; n && n->parent(); n = n->parent()) ++count;
    return count;
}

bool Usable(const ICanvasElement* e) { return e && !e->IsDestroyed(); }

// An element or listener that throws is logged and the rest of the queue still runs, as the engine
// does with hooks: one broken element must not stop the UI from rebuilding.
template <class F>
void Guarded(F&& call) {
    try {
        call();
    } catch (...) {
        engine::Log::Exception(std::current_exception());
    }
}

}  // namespace

const char* ToString(CanvasUpdate stage) {
    switch (stage) {
        case CanvasUpdate::Prelayout: return "Prelayout";
        case CanvasUpdate::Layout: return "Layout";
        case CanvasUpdate::PostLayout: return "PostLayout";
        case CanvasUpdate::PreRender: return "PreRender";
        case CanvasUpdate::LatePreRender: return "LatePreRender";
        case CanvasUpdate::MaxUpdateValue: break;
    }
    return "MaxUpdateValue";
}

// Runs when the derived part is already gone, so the unregistering must not make virtual calls
// such as IsDestroyed or transform; it compares pointers only.
ICanvasElement::~ICanvasElement() { CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this); }

// True means the element is queued, also when it already was. The phase test blocks only the queue
// now running: during Phase::Layout a layout request is refused but a graphic one is accepted.
// `warn` is the sole difference between the Register and the Try variants.
bool CanvasUpdateRegistry::Enqueue(ICanvasElement* e, bool layout, bool warn) {
    if (!Usable(e)) return false;
    Queue& q = layout ? S().layout : S().graphic;
    int& slot = layout ? e->m_layoutSlot : e->m_graphicSlot;
    if (slot >= 0) return true;
    if (S().phase == (layout ? Phase::Layout : Phase::Graphics)) {
        if (warn)
            engine::Log::Warning(layout ? "[UI] CanvasUpdateRegistry: trying to add an element for layout rebuild while the layout is being rebuilt"
                                        : "[UI] CanvasUpdateRegistry: trying to add an element for graphic rebuild while graphics are being rebuilt");
        return false;
    }
    slot = static_cast<int>(q.items.size());
    q.items.push_back(e);
    return true;
}

bool CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(ICanvasElement* e) { return Enqueue(e, true, false); }
bool CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(ICanvasElement* e) { return Enqueue(e, true, true); }
bool CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild(ICanvasElement* e) { return Enqueue(e, false, false); }
bool CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(ICanvasElement* e) { return Enqueue(e, false, true); }

// Blanks the entry instead of erasing it, because erasing would shift the later elements and make
// their stored slots wrong. The slot is checked against the list before the write, and calling
// this for an element that is not queued changes nothing.
void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(ICanvasElement* e) {
    if (!e) return;
    for (int* slot : {&e->m_layoutSlot, &e->m_graphicSlot}) {
        Queue& q = slot == &e->m_layoutSlot ? S().layout : S().graphic;
        if (*slot >= 0 && static_cast<std::size_t>(*slot) < q.items.size() && q.items[static_cast<std::size_t>(*slot)] == e)
            q.items[static_cast<std::size_t>(*slot)] = nullptr;
        *slot = -1;
        // It may already have moved from the queue into the list being rebuilt.
        for (ICanvasElement*& r : q.running)
            if (r == e) r = nullptr;
    }
}

bool CanvasUpdateRegistry::IsRebuildingLayout() { return S().phase == Phase::Layout; }
bool CanvasUpdateRegistry::IsRebuildingGraphics() { return S().phase == Phase::Graphics; }

void CanvasUpdateRegistry::PerformUpdate() {
    State& s = S();
    // A nested call returns before the counters are cleared, so the statistics of the update in
    // progress survive it.
    if (s.phase != Phase::Idle) {
        engine::Log::Warning("[UI] CanvasUpdateRegistry: PerformUpdate called while the queue runs; ignored");
        return;
    }
    s.stats = {};
    for (std::size_t i = 0; i < s.listeners.size(); ++i) Guarded([&] { s.listeners[i].second(); });

    // Each queue moves into its running list (so it accepts the next frame's requests), then
    // runs its stages; the layout queue parents first.
    RunQueue(true);
    RunQueue(false);
}

void CanvasUpdateRegistry::RunQueue(bool layout) {
    State& s = S();
    Queue& q = layout ? s.layout : s.graphic;
    q.running.clear();
    // Resetting the slot here lets the element be queued again once this phase is over. Blank
    // entries are dropped on the way.
    for (ICanvasElement* e : q.items)
        if (e) {
            (layout ? e->m_layoutSlot : e->m_graphicSlot) = -1;
            if (!e->IsDestroyed()) q.running.push_back(e);
        }
    q.items.clear();
    // Ordering by depth puts ancestors ahead of their descendants; the stable sort keeps
    // registration order among elements of equal depth.
    if (layout)
        std::stable_sort(q.running.begin(), q.running.end(), [](const ICanvasElement* a, const ICanvasElement* b) {
            return ParentCount(a->transform()) < ParentCount(b->transform());
        });
    s.phase = layout ? Phase::Layout : Phase::Graphics;
    const int first = static_cast<int>(layout ? CanvasUpdate::Prelayout : CanvasUpdate::PreRender);
    const int last = static_cast<int>(layout ? CanvasUpdate::PostLayout : CanvasUpdate::LatePreRender);
    // The stage is the outer loop, so the whole batch passes Prelayout before the first element
    // gets Layout. Entries are read again for each call, since an earlier Rebuild may have blanked
    // or destroyed a later element.
    for (int stage = first; stage <= last; ++stage)
        for (std::size_t i = 0; i < q.running.size(); ++i)
            if (ICanvasElement* e = q.running[i]; Usable(e)) Guarded([&] { e->Rebuild(static_cast<CanvasUpdate>(stage)); });
    // Counts once per surviving element, not per stage: four layout elements give 4, although
    // Rebuild was called twelve times. The phase is still set here, so a completion callback
    // cannot requeue into the same queue either.
    for (std::size_t i = 0; i < q.running.size(); ++i) {
        ICanvasElement* e = q.running[i];
        if (!Usable(e)) continue;
        if (layout) {
            ++s.stats.layoutRebuilds;
            Guarded([&] { e->LayoutComplete(); });
        } else {
            ++s.stats.graphicRebuilds;
            Guarded([&] { e->GraphicUpdateComplete(); });
        }
    }
    q.running.clear();
    s.phase = Phase::Idle;
}

// Tokens count up from 1 and ResetForTests does not restart them, so a token kept from before a
// reset does not match a newer listener.
int CanvasUpdateRegistry::AddWillRenderCanvasesListener(std::function<void()> listener) {
    S().listeners.emplace_back(S().nextToken, std::move(listener));
    return S().nextToken++;
}

void CanvasUpdateRegistry::RemoveWillRenderCanvasesListener(int token) {
    std::erase_if(S().listeners, [token](const auto& e) { return e.first == token; });
}

CanvasUpdateStats CanvasUpdateRegistry::lastUpdateStats() { return S().stats; }

// Slots must return to -1 before the lists are dropped; otherwise Enqueue would take these
// elements for queued and ignore their next request.
void CanvasUpdateRegistry::ResetForTests() {
    State& s = S();
    for (ICanvasElement* e : s.layout.items)
        if (e) e->m_layoutSlot = -1;
    for (ICanvasElement* e : s.graphic.items)
        if (e) e->m_graphicSlot = -1;
    s.layout = {};
    s.graphic = {};
    s.listeners.clear();
    s.phase = Phase::Idle;
    s.stats = {};
}

}  // namespace ui
