/*
 * Drives UI input for the scene: it picks one input module, lets it process the frame, tracks the
 * selected object and sorts raycast hits. Enabled systems share one list, and only the system at
 * its front does work in Update. There the modules are updated first, then one is chosen and
 * activated, then a default selection is made, and last the chosen module processes input. Modules
 * and selection are held by weak handles, so they are looked up again before use.
 */
#include "platform/ui/event_system.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/render/camera.h"
#include "platform/render/sorting_layer.h"
#include "platform/ui/base_input_module.h"
#include "platform/ui/base_raycaster.h"
#include "platform/ui/enabled_list.h"
#include "platform/ui/execute_events.h"

namespace ui {

namespace {
// Enabled systems; the current one first.
using Systems = EnabledList<EventSystem>;
}  // namespace

// Removing a system that already left the list in OnDisable does nothing.
EventSystem::~EventSystem() { Systems::Remove(this); }

EventSystem* EventSystem::current() {
    const auto& list = Systems::Items();
    return list.empty() ? nullptr : list.front();
}

void EventSystem::SetCurrent(EventSystem* system) {
    if (!system) return;
    auto& list = Systems::Items();
    const auto it = std::find(list.begin(), list.end(), system);
    if (it == list.end()) {
        engine::Log::Warning("[EventSystem] " + system->sceneObject().name() + " cannot be made current: it is not enabled");
        return;
    }
    // Moves the system to the front and keeps the order of the others: choosing C in A, B, C gives
    // C, A, B.
    std::rotate(list.begin(), it, it + 1);
}

void EventSystem::OnEnable() {
    Systems::Add(this);
    UpdateModules();
}

void EventSystem::OnDisable() {
    if (BaseInputModule* module = m_currentModule.Get()) module->DeactivateModule();
    m_currentModule.Reset();
    Systems::Remove(this);
}

// Rebuilds the candidates in component order, which is also their priority in Update. A current
// module that is no longer enabled is deactivated here, so Update cannot fall back on it.
void EventSystem::UpdateModules() {
    m_modules.clear();
    for (BaseInputModule* module : sceneObject().GetComponents<BaseInputModule>())
        if (module->isActiveAndEnabled()) m_modules.emplace_back(module);
    if (BaseInputModule* module = m_currentModule.Get(); module && !module->isActiveAndEnabled()) {
        module->DeactivateModule();
        m_currentModule.Reset();
    }
}

// The old module is deactivated before the new one is activated, so the two are not active
// together during a switch.
void EventSystem::ChangeEventModule(BaseInputModule* module) {
    if (m_currentModule == module) return;
    if (BaseInputModule* old = m_currentModule.Get()) old->DeactivateModule();
    m_currentModule = module;
    if (module) module->ActivateModule();
}

void EventSystem::Update() {
    if (current() != this) return;
    for (const auto& ref : m_modules)
        if (BaseInputModule* module = ref.Get()) module->UpdateModule();

    // The first supported module that asks for activation wins. If none asks, the current one
    // stays, and only without a current one is the first supported module taken.
    BaseInputModule* chosen = nullptr;
    for (const auto& ref : m_modules) {
        BaseInputModule* module = ref.Get();
        if (module && module->IsModuleSupported() && module->ShouldActivateModule()) {
            chosen = module;
            break;
        }
    }
    if (!chosen) chosen = m_currentModule.Get();
    if (!chosen) {
        for (const auto& ref : m_modules) {
            if (BaseInputModule* module = ref.Get(); module && module->IsModuleSupported()) {
                chosen = module;
                break;
            }
        }
    }
    ChangeEventModule(chosen);
    // Also applies after the selected object was destroyed or the selection was cleared, so the
    // default returns at the next Update. It comes before Process so that the module already sees
    // it.
    if (!m_selected && m_firstSelected && !m_selecting) SetSelectedObject(m_firstSelected.Get());
    if (BaseInputModule* module = m_currentModule.Get()) module->Process();
}

// Does nothing if the object is already selected. The deselect and select handlers run inside this
// call, and a handler that tries to change the selection meanwhile is refused with an error.
void EventSystem::SetSelectedObject(engine::SceneObject* selected, engine::BaseEventData* eventData) {
    if (m_selecting) {
        engine::Log::Error("[EventSystem] Attempting to select " + (selected ? selected->name() : std::string("nothing")) +
                           " while already selecting an object.");
        return;
    }
    if (selected == m_selected.Get()) return;
    m_selecting = true;
    engine::BaseEventData& data = eventData ? *eventData : m_plainEvent;
    data.Reset();
    const engine::Ref<engine::SceneObject> old = m_selected;
    // Stored before the handlers run, so the deselect handler already sees the new selection. Both
    // objects are read through weak handles, in case a handler destroys one.
    m_selected = selected;
    ExecuteEvents::Execute(old.Get(), data, ExecuteEvents::deselectHandler);
    ExecuteEvents::Execute(m_selected.Get(), data, ExecuteEvents::selectHandler);
    m_selecting = false;
}

// True when `a` belongs in front of `b`. Camera and raycaster priorities count only between
// different raycasters; after that a difference in an earlier key settles it, so depth 7 beats
// depth 3 whatever their distances. Nearer hits come first, and the reporting index breaks the
// remaining ties.
bool EventSystem::RaycastComparer(const RaycastResult& a, const RaycastResult& b) {
    const BaseRaycaster* ma = a.module.Get();
    const BaseRaycaster* mb = b.module.Get();
    if (ma != mb && ma && mb) {
        const render::Camera* ca = ma->eventCamera();
        const render::Camera* cb = mb->eventCamera();
        if (ca && cb && ca->depth != cb->depth) return ca->depth > cb->depth;
        if (ma->sortOrderPriority() != mb->sortOrderPriority()) return ma->sortOrderPriority() > mb->sortOrderPriority();
        if (ma->renderOrderPriority() != mb->renderOrderPriority()) return ma->renderOrderPriority() > mb->renderOrderPriority();
    }
    if (a.sortingLayer != b.sortingLayer) {
        // Layer ids only identify a layer; its place in the drawing order is the value looked up
        // here.
        const int la = render::SortingLayer::GetLayerValueFromID(a.sortingLayer);
        const int lb = render::SortingLayer::GetLayerValueFromID(b.sortingLayer);
        if (la != lb) return la > lb;
    }
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.depth != b.depth) return a.depth > b.depth;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.index < b.index;
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& raycastResults) {
    raycastResults.clear();
    // A copy: a raycast filter may enable or disable raycasters while we ask them.
    m_raycasters.assign(BaseRaycaster::GetRaycasters().begin(), BaseRaycaster::GetRaycasters().end());
    for (BaseRaycaster* raycaster : m_raycasters) {
        const auto& now = BaseRaycaster::GetRaycasters();  // still registered: still alive
        // The search compares pointers only and must come first: a raycaster that has left the
        // list may be destroyed, and isActiveAndEnabled would then read freed memory.
        if (std::find(now.begin(), now.end(), raycaster) == now.end() || !raycaster->isActiveAndEnabled()) continue;
        raycaster->Raycast(eventData, raycastResults);
    }
    // Insertion sort: stable and allocation-free; the hits under one point are few.
    for (std::size_t i = 1; i < raycastResults.size(); ++i) {
        // Swaps only when the later hit is strictly in front, so equal hits keep the order in
        // which they were reported.
        for (std::size_t j = i; j > 0 && RaycastComparer(raycastResults[j], raycastResults[j - 1]); --j)
            std::swap(raycastResults[j], raycastResults[j - 1]);
    }
}

// Without a current module the text is just the selection line.
std::string EventSystem::Describe() const {
    std::string out = "Selected: " + (m_selected ? m_selected->name() : std::string("none")) + "\n";
    if (const BaseInputModule* module = m_currentModule.Get()) out += module->Describe();
    return out;
}

// False while no module is current.
bool EventSystem::IsPointerOverObject(int pointerId) const {
    const BaseInputModule* module = m_currentModule.Get();
    return module && module->IsPointerOverObject(pointerId);
}

}  // namespace ui
