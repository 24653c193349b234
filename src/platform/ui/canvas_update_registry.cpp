#include "platform/ui/canvas_update_registry.h"

#include <algorithm>

#include "platform/engine/node.h"

namespace ui {
namespace {

struct Queues {
    std::vector<ICanvasElement*> layout;
    std::vector<ICanvasElement*> graphic;
    bool rebuildingLayout = false;
};

Queues& State() {
    static Queues q;
    return q;
}

int Depth(ICanvasElement* e) {
    int d = 0;
    for (engine::Node* n = e->transform(); n; n = n->parent()) ++d;
    return d;
}

}  // namespace

bool CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(ICanvasElement* element) {
    auto& q = State().layout;
    if (!element || std::find(q.begin(), q.end(), element) != q.end()) return false;
    q.push_back(element);
    return true;
}

bool CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(ICanvasElement* element) {
    auto& q = State().graphic;
    if (!element || std::find(q.begin(), q.end(), element) != q.end()) return false;
    q.push_back(element);
    return true;
}

void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(ICanvasElement* element) {
    std::erase(State().layout, element);
    std::erase(State().graphic, element);
}

bool CanvasUpdateRegistry::IsRebuildingLayout() { return State().rebuildingLayout; }

void CanvasUpdateRegistry::PerformUpdate() {
    Queues& s = State();
    std::erase_if(s.layout, [](ICanvasElement* e) { return e->IsDestroyed(); });
    std::stable_sort(s.layout.begin(), s.layout.end(),
                     [](ICanvasElement* a, ICanvasElement* b) { return Depth(a) < Depth(b); });
    s.rebuildingLayout = true;
    for (int stage = 0; stage <= static_cast<int>(CanvasUpdate::PostLayout); ++stage)
        for (std::size_t i = 0; i < s.layout.size(); ++i) s.layout[i]->Rebuild(static_cast<CanvasUpdate>(stage));
    for (std::size_t i = 0; i < s.layout.size(); ++i) s.layout[i]->LayoutComplete();
    s.layout.clear();
    s.rebuildingLayout = false;
    std::erase_if(s.graphic, [](ICanvasElement* e) { return e->IsDestroyed(); });
    for (int stage = static_cast<int>(CanvasUpdate::PreRender); stage <= static_cast<int>(CanvasUpdate::LatePreRender); ++stage)
        for (std::size_t i = 0; i < s.graphic.size(); ++i) s.graphic[i]->Rebuild(static_cast<CanvasUpdate>(stage));
    for (std::size_t i = 0; i < s.graphic.size(); ++i) s.graphic[i]->GraphicUpdateComplete();
    s.graphic.clear();
}

}  // namespace ui
