/*
 * Gives event tests a fresh engine with an event system, an input module and a raycaster that
 * works on plain rectangles, plus helpers that build objects and play touches or mouse input. A
 * helper writes the input state and runs one engine frame; the events that result reach recorder
 * components, which append "object:Event" to the test's log. Input, log, device and canvas queue
 * are static state shared between tests, so SetUp resets them before the engine is made, and
 * TearDown destroys the engine before it resets them.
 */
#include "event_fixture.h"

#include <utility>

#include "platform/engine/device.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/graphic_raycaster.h"

namespace uitest {

// Reports each listed object whose rectangle contains the pointer, in the order of the entries, so
// tests can have hits without a canvas or graphics.
void RectRaycaster::Raycast(const ui::PointerEventData& eventData, std::vector<ui::RaycastResult>& results) {
    const engine::Vector2 p = eventData.position;
    for (const Entry& e : entries) {
        // The handle yields null once its object is destroyed, so entries of dead objects may stay
        // in the list.
        engine::SceneObject* object = e.object.Get();
        if (!object || !object->activeInHierarchy()) continue;
        // The test is written as "not inside" on purpose: comparisons with NaN are false, so a
        // position that is not a number is skipped. Checking for "outside" with the comparisons
        // turned round would let it through as a hit. The far edges do not count: a rectangle {0,
        // 0, 100, 100} takes 0 but not 100.
        if (!(p.x >= e.rect.x && p.x < e.rect.x + e.rect.width && p.y >= e.rect.y && p.y < e.rect.y + e.rect.height)) continue;
        ui::RaycastResult hit;
        hit.sceneObject = object;
        hit.module = this;
        hit.depth = e.depth;
        hit.sortingOrder = sortingOrder;
        // Hits already in the list when the call starts are counted too; in an empty list the
        // first hit gets 0 and the second 1.
        hit.index = static_cast<float>(results.size());
        hit.screenPosition = p;
        results.push_back(hit);
    }
}

namespace {

// Note uses log without a check, so it has to be set before the first event arrives; AddIf does
// this as soon as it adds the component. The log is borrowed and must outlive the object.
class RecorderBase : public engine::Behaviour {
public:
    Log* log = nullptr;

protected:
    void Note(const char* what) { log->push_back(sceneObject().name() + ":" + what); }
};

// Each recorder implements one group of handler interfaces, because an object receives an event by
// having a component with that interface. Separate components let a test make an object that takes
// clicks but no drags.
struct EnterExitRecorder : RecorderBase, ui::IPointerEnterHandler, ui::IPointerExitHandler {
    void OnPointerEnter(ui::PointerEventData&) override { Note("Enter"); }
    void OnPointerExit(ui::PointerEventData&) override { Note("Exit"); }
};
struct DownUpRecorder : RecorderBase, ui::IPointerDownHandler, ui::IPointerUpHandler {
    void OnPointerDown(ui::PointerEventData&) override { Note("Down"); }
    void OnPointerUp(ui::PointerEventData&) override { Note("Up"); }
};
struct ClickRecorder : RecorderBase, ui::IPointerClickHandler {
    void OnPointerClick(ui::PointerEventData&) override { Note("Click"); }
};
struct DragRecorder : RecorderBase, ui::IInitializePotentialDragHandler, ui::IBeginDragHandler, ui::IDragHandler, ui::IEndDragHandler {
    void OnInitializePotentialDrag(ui::PointerEventData&) override { Note("InitDrag"); }
    void OnBeginDrag(ui::PointerEventData&) override { Note("BeginDrag"); }
    void OnDrag(ui::PointerEventData&) override { Note("Drag"); }
    void OnEndDrag(ui::PointerEventData&) override { Note("EndDrag"); }
};
struct ScrollRecorder : RecorderBase, ui::IScrollHandler {
    void OnScroll(ui::PointerEventData&) override { Note("Scroll"); }
};
struct DropRecorder : RecorderBase, ui::IDropHandler {
    void OnDrop(ui::PointerEventData&) override { Note("Drop"); }
};
// Selection events carry the base event data, not pointer data.
struct SelectRecorder : RecorderBase, ui::ISelectHandler, ui::IDeselectHandler {
    void OnSelect(engine::BaseEventData&) override { Note("Select"); }
    void OnDeselect(engine::BaseEventData&) override { Note("Deselect"); }
};

template <class R>
void AddIf(engine::SceneObject* object, bool wanted, Log* log) {
    if (wanted) object->AddComponent<R>()->log = log;
}

}  // namespace

// The bits of handles can be combined: kDownUp | kClick adds two recorders that write to the same
// log, and the object stays without handlers for the other events.
void AddRecorders(engine::SceneObject* object, unsigned handles, Log* log) {
    AddIf<EnterExitRecorder>(object, handles & kEnterExit, log);
    AddIf<DownUpRecorder>(object, handles & kDownUp, log);
    AddIf<ClickRecorder>(object, handles & kClick, log);
    AddIf<DragRecorder>(object, handles & kDrag, log);
    AddIf<ScrollRecorder>(object, handles & kScroll, log);
    AddIf<DropRecorder>(object, handles & kDrop, log);
    AddIf<SelectRecorder>(object, handles & kSelect, log);
}

void EventFixture::SetUp() {
    log.clear();
    frameSeconds = 1.0f / 60;
    engine::Input::ResetForTests();
    engine::Log::ResetForTests();
    ui::CanvasUpdateRegistry::ResetForTests();
    engine::Device::SetScreenSize(kScreen, kScreen);
    engine = std::make_unique<engine::Engine>();
    logged.clear();
    // The listener captures this fixture, so the token is kept and TearDown removes it before the
    // fixture goes away.
    logToken = engine::Log::AddMessageListener([this](const std::string& message, const std::string&, engine::LogType) {
        logged += message + "\n";
    });
    engine::SceneObject* es = engine::SceneObject::Create("EventSystem");
    system = es->AddComponent<ui::EventSystem>();
    module = es->AddComponent<ui::StandaloneInputModule>();
    // The raycaster sits on an object of its own, so a test can destroy it and leave the event
    // system running.
    raycaster = engine::SceneObject::Create("Raycaster")->AddComponent<RectRaycaster>();
}

// Queued messages are delivered to the listener first; without that, the text could lack what was
// logged last.
std::string EventFixture::Joined() {
    engine::Log::DrainQueued();
    return logged;
}

void EventFixture::TearDown() {
    // The listener goes first, so messages logged while the engine shuts down no longer reach the
    // fixture.
    engine::Log::RemoveMessageListener(logToken);
    engine.reset();
    engine::Input::ResetForTests();
    ui::CanvasUpdateRegistry::ResetForTests();
    engine::Device::ResetForTests();
}

ui::Canvas* EventFixture::MakeCanvas(const std::string& name, int sortingOrder) {
    auto* o = engine::SceneObject::Create(name, {.rect = true});
    // Position and size are set by hand to cover the screen, so the canvas is usable before a
    // frame has run.
    o->node().SetPosition({kScreen / 2.0f, kScreen / 2.0f, 0});
    o->rectNode()->sizeDelta = {kScreen, kScreen};
    auto* canvas = o->AddComponent<ui::Canvas>();
    canvas->SetSortingOrder(sortingOrder);
    o->AddComponent<ui::GraphicRaycaster>();
    return canvas;
}

// The centre is an offset from the rectangle's anchor in its parent, not a screen position.
// Without a parent the object becomes a root.
engine::SceneObject* EventFixture::MakeRect(const std::string& name, engine::SceneObject* parent, engine::Vector2 size,
                                            engine::Vector2 center) {
    auto* o = engine::SceneObject::Create(name, {.parent = parent ? &parent->node() : nullptr, .rect = true});
    o->rectNode()->sizeDelta = size;
    o->rectNode()->SetAnchoredPosition(center);
    return o;
}

engine::SceneObject* EventFixture::Object(const std::string& name, engine::SceneObject* parent) {
    engine::SceneObject::CreateOptions options;
    options.parent = parent ? &parent->node() : nullptr;
    return engine::SceneObject::Create(name, options);
}

// Touches are given anew for each frame: a finger that stays down has to be passed again, and an
// empty list means that no finger is there.
void EventFixture::Frame(std::vector<engine::Touch> touches) {
    engine::Input::SetTouches(std::move(touches));
    engine->RunFrame(frameSeconds);
}

void EventFixture::TouchDown(engine::Vector2 p, int finger) { Frame({engine::Touch{finger, p, {}, engine::TouchPhase::Began, 1}}); }
void EventFixture::TouchMove(engine::Vector2 p, int finger) { Frame({engine::Touch{finger, p, {}, engine::TouchPhase::Moved, 1}}); }
// The extra frame without touches clears the ended touch, so the next gesture starts from an empty
// state.
void EventFixture::TouchUp(engine::Vector2 p, int finger) {
    Frame({engine::Touch{finger, p, {}, engine::TouchPhase::Ended, 1}});
    Frame();
}

// Position and button keep their values after the call, so a held button stays held through later
// frames. The scroll delta belongs to a single frame and is cleared, or the next frame would
// scroll again.
void EventFixture::Mouse(engine::Vector2 p, bool leftHeld, engine::Vector2 scroll) {
    engine::Input::SetMousePresent(true);
    engine::Input::SetMousePosition(p);
    engine::Input::SetMouseButton(0, leftHeld);
    engine::Input::SetMouseScrollDelta(scroll);
    Frame();
    engine::Input::SetMouseScrollDelta({});
}

}  // namespace uitest
