// The UI event system: one per scene (the first enabled one is `current`), on an object with the
// input modules that turn the engine's input into events.
//
// Every frame (Update) the current system lets its modules look at the input, activates the
// first module that wants to run (ShouldActivateModule) and lets it process the frame: raycasts
// through every enabled raycaster, pointer events to the objects hit, the update-selected event
// to the selected object. It also keeps the selected object: SetSelectedObject sends deselect to
// the old one and select to the new one (a selection asked for while one is under way is refused
// and logged).
//
// RaycastAll gives every raycaster's hits topmost first: hits seen through a camera of higher
// depth first, then by the raycasters' sort and render priorities (overlay canvases by their
// sorting order), then by the hit's sorting layer and order, then the graphic drawn later first,
// then the nearer, then the raycaster's own order. Main thread.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/pointer_event.h"
#include "platform/ui/event_data.h"

namespace engine {
class SceneObject;
}

namespace ui {

class BaseInputModule;
class BaseRaycaster;

class EventSystem : public engine::Behaviour {
public:
    static constexpr int kDefaultDragThreshold = 10;

    ~EventSystem() override;

    // The first enabled event system (the one made current last comes first), or null.
    static EventSystem* current();
    static void SetCurrent(EventSystem* system);

    // How far (screen pixels) a pressed pointer must move before a drag begins. Negative: 0.
    int pixelDragThreshold() const { return m_dragThreshold; }
    void SetPixelDragThreshold(int pixels) { m_dragThreshold = pixels < 0 ? 0 : pixels; }
    bool sendNavigationEvents() const { return m_sendNavigationEvents; }
    void SetSendNavigationEvents(bool on) { m_sendNavigationEvents = on; }

    engine::SceneObject* currentSelectedObject() const { return m_selected.Get(); }
    // Selected when the system is enabled and nothing else is.
    engine::SceneObject* firstSelectedObject() const { return m_firstSelected.Get(); }
    void SetFirstSelectedObject(engine::SceneObject* object) { m_firstSelected = object; }
    bool alreadySelecting() const { return m_selecting; }
    // Deselects the old object and selects `selected` (null: nothing); `eventData` is passed to
    // their handlers (none: a plain event).
    void SetSelectedObject(engine::SceneObject* selected, engine::BaseEventData* eventData = nullptr);

    // Fills `raycastResults` (cleared first) with every enabled raycaster's hits, topmost first.
    void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& raycastResults);
    // True when the pointer (a touch's finger id, or -1 for the mouse) is over a hit object.
    bool IsPointerOverObject(int pointerId = -1) const;

    BaseInputModule* currentInputModule() const { return m_currentModule.Get(); }
    // Collects the input modules on this object again (they call it when enabled or disabled).
    void UpdateModules();

    // "Selected: <object or none>" and the current module's description, for debugging displays.
    std::string Describe() const;

    // True when `a` sorts above `b` (see the class comment).
    static bool RaycastComparer(const RaycastResult& a, const RaycastResult& b);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void ChangeEventModule(BaseInputModule* module);

    std::vector<engine::Ref<BaseInputModule>> m_modules;
    engine::Ref<BaseInputModule> m_currentModule;
    engine::Ref<engine::SceneObject> m_selected;
    engine::Ref<engine::SceneObject> m_firstSelected;
    bool m_selecting = false;
    bool m_sendNavigationEvents = true;
    int m_dragThreshold = kDefaultDragThreshold;
    engine::BaseEventData m_plainEvent;
    std::vector<BaseRaycaster*> m_raycasters;  // scratch: the raycasters asked in this call
};

}  // namespace ui
