#include "platform/ui/layout_rebuilder.h"

#include <memory>
#include <vector>

#include "platform/ui/layout_element.h"
#include "platform/ui/layout_utility.h"

namespace ui {
namespace {

struct Pool {
    std::vector<std::unique_ptr<LayoutRebuilder>> all;
    std::vector<LayoutRebuilder*> free;
    std::vector<LayoutRebuilder*> queued;
    LayoutRebuilder::CountersForTests counters;
};

// Never destroyed: its rebuilders leave the canvas update queue when they die, and that queue may
// be gone already at exit.
Pool& ThePool() {
    static Pool& pool = *new Pool;
    return pool;
}

bool IsLive(const engine::SceneObject& o) { return o.IsAlive() && o.activeInHierarchy(); }

// A parent that takes part in its children's layout: an active object with an enabled group.
bool IsValidGroup(const engine::Node* node) {
    if (!node || !node->IsRect()) return false;
    const engine::SceneObject& o = node->sceneObject();
    return IsLive(o) && HasEnabled<ILayoutGroup>(o);
}

engine::RectNode* RectChild(const engine::Node* child) {
    if (!child->IsRect() || !IsLive(child->sceneObject())) return nullptr;
    return static_cast<engine::RectNode*>(const_cast<engine::Node*>(child));
}

// Children first: a group's sizes depend on its children's.
void CalculateInputs(engine::RectNode& rect, int axis) {
    const engine::SceneObject& o = rect.sceneObject();
    if (HasEnabled<ILayoutGroup>(o))
        for (engine::Node* child : rect.children())
            if (engine::RectNode* r = RectChild(child)) CalculateInputs(*r, axis);
    ForEachEnabled<ILayoutElement>(o, [&](ILayoutElement& e) {
        ++ThePool().counters.inputsCalculated;
        if (axis == 0) e.CalculateLayoutInputHorizontal();
        else e.CalculateLayoutInputVertical();
    });
}

// Parents first: a child's rectangle depends on its parent's.
void Control(engine::RectNode& rect, int axis) {
    const engine::SceneObject& o = rect.sceneObject();
    bool any = false;
    // Self controllers of the object first, then its groups.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : o.components()) {
            const LayoutRoles roles = LayoutRolesOf(*c);
            if (roles.controller == LayoutRoles::kNone || !c->IsAlive()) continue;
            if ((roles.selfController != LayoutRoles::kNone) != (pass == 0)) continue;
            if (roles.behaviour && !static_cast<const engine::Behaviour*>(c.get())->enabled()) continue;
            any = true;
            ++ThePool().counters.controllersRun;
            ILayoutController* controller = AsLayoutRole<ILayoutController>(*c, roles);
            if (axis == 0) controller->SetLayoutHorizontal();
            else controller->SetLayoutVertical();
        }
    }
    if (!any) return;
    for (int i = 0; i < rect.ChildCount(); ++i)  // by index: safe against a controller adding children
        if (engine::RectNode* r = RectChild(rect.GetChild(i))) Control(*r, axis);
}

// Graphics and texts report layout changes through the UI core's hook.
const bool kDirtyHandlerInstalled = [] {
    SetLayoutDirtyHandler([](engine::RectNode& node) { LayoutRebuilder::MarkLayoutForRebuild(&node); });
    return true;
}();

}  // namespace

void LayoutRebuilder::MarkLayoutForRebuild(engine::RectNode* rect) {
    if (!rect || !rect->sceneObject().IsAlive()) return;
    engine::RectNode* root = rect;
    for (engine::Node* p = rect->parent(); IsValidGroup(p); p = p->parent()) root = static_cast<engine::RectNode*>(p);
    if (root == rect && !(IsLive(rect->sceneObject()) && HasEnabled<ILayoutController>(rect->sceneObject()))) return;

    Pool& pool = ThePool();
    for (std::size_t i = 0; i < pool.queued.size();) {
        LayoutRebuilder* q = pool.queued[i];
        // The queue dropped it without completing it (its root went away, or the queue was
        // reset): take it back.
        if (q->IsDestroyed() || !CanvasUpdateRegistry::IsQueuedForLayout(q)) {
            CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(q);
            q->LayoutComplete();
            continue;
        }
        if (q->root() == root) return;
        ++i;
    }
    if (pool.free.empty()) {
        pool.all.push_back(std::make_unique<LayoutRebuilder>());
        pool.free.push_back(pool.all.back().get());
    }
    LayoutRebuilder* r = pool.free.back();
    r->m_root = &root->sceneObject();
    if (!CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(r)) {
        // Marked from inside a layout pass: that pass lays it out already, or the mark is for
        // a later frame's check to find again.
        r->m_root.Reset();
        return;
    }
    pool.free.pop_back();
    r->m_queued = true;
    pool.queued.push_back(r);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(engine::RectNode* rect) {
    if (!rect || !rect->sceneObject().IsAlive()) return;
    RebuildNow(*rect);
}

LayoutRebuilder::CountersForTests LayoutRebuilder::countersForTests() { return ThePool().counters; }

engine::RectNode* LayoutRebuilder::root() const {
    engine::SceneObject* o = m_root.Get();
    return o ? o->rectNode() : nullptr;
}

engine::Node* LayoutRebuilder::transform() const { return root(); }

void LayoutRebuilder::Rebuild(CanvasUpdate executing) {
    if (executing != CanvasUpdate::Layout) return;
    if (engine::RectNode* r = root(); r && IsLive(r->sceneObject())) RebuildNow(*r);
}

void LayoutRebuilder::RebuildNow(engine::RectNode& root) {
    ++ThePool().counters.rebuilds;
    CalculateInputs(root, 0);
    Control(root, 0);
    CalculateInputs(root, 1);
    Control(root, 1);
}

void LayoutRebuilder::LayoutComplete() {
    if (!m_queued) return;
    m_queued = false;
    m_root.Reset();
    Pool& pool = ThePool();
    std::erase(pool.queued, this);
    pool.free.push_back(this);
}

}  // namespace ui
