// An input module: turns one kind of input into UI events for the event system on its object.
// The event system activates one module at a time and calls its Process() once per frame.
//
// The base offers what every module needs: the topmost hit of a raycast, and the enter and exit
// events as a pointer moves from one object to another (exits go to every object left, innermost
// first, up to the common ancestor; enters to every object entered below it). Main thread.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/ui/event_data.h"

namespace engine {
class SceneObject;
}

namespace ui {

class EventSystem;

class BaseInputModule : public engine::Behaviour {
public:
    virtual void Process() = 0;
    // Every frame, for every module of the system, before one is chosen.
    virtual void UpdateModule() {}
    virtual bool IsModuleSupported() const { return true; }
    virtual bool ShouldActivateModule() const { return isActiveAndEnabled(); }
    virtual void ActivateModule() {}
    virtual void DeactivateModule() {}
    virtual bool IsPointerOverObject(int /*pointerId*/) const { return false; }
    // What the module tracks, for debugging displays (one line per fact).
    virtual std::string Describe() const { return {}; }

    // The event system on this module's object (null when there is none).
    EventSystem* eventSystem() const;

    // The first hit with an object, or null.
    static const RaycastResult* FindFirstRaycast(const std::vector<RaycastResult>& candidates);
    // The nearest object that is `a` or an ancestor of it and also `b` or an ancestor of `b`.
    static engine::SceneObject* FindCommonRoot(engine::SceneObject* a, engine::SceneObject* b);

protected:
    void OnEnable() override;
    void OnDisable() override;

    // Sends exit and enter events as the pointer's object changes to `newEnterTarget` (null:
    // the pointer left everything).
    void HandlePointerExitAndEnter(PointerEventData& currentPointerData, engine::SceneObject* newEnterTarget);

    std::vector<RaycastResult> m_RaycastResultCache;
};

}  // namespace ui
