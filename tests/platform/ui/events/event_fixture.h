// A scene for event tests: an engine on the manual clock, an event system with the standalone
// input module, a raycaster of plain rectangles (so pointer logic is tested apart from graphics),
// and recorders that log every event they receive as "object:Event".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/math.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/base_raycaster.h"
#include "platform/ui/event_handlers.h"
#include "platform/ui/event_system.h"
#include "platform/ui/selectable.h"
#include "platform/ui/standalone_input_module.h"

namespace ui {
class Canvas;
}

namespace uitest {

using Log = std::vector<std::string>;
using State = ui::Selectable::SelectionState;

// Hits every live, active object whose rectangle (screen pixels) holds the point.
class RectRaycaster : public ui::BaseRaycaster {
public:
    struct Entry {
        engine::Ref<engine::SceneObject> object;
        engine::Rect rect;
        int depth = 0;
    };
    std::vector<Entry> entries;
    int sortingOrder = 0;

    void Add(engine::SceneObject* object, engine::Rect rect, int depth) { entries.push_back({object, rect, depth}); }
    void Raycast(const ui::PointerEventData& eventData, std::vector<ui::RaycastResult>& results) override;
    render::Camera* eventCamera() const override { return nullptr; }
    int sortOrderPriority() const override { return sortingOrder; }
};

// Which events a recorder takes.
enum Handles : unsigned {
    kEnterExit = 1, kDownUp = 2, kClick = 4, kDrag = 8, kScroll = 16, kDrop = 32, kSelect = 64,
    kButtonLike = kEnterExit | kDownUp | kClick,
};

// Adds one recording component per kind in `handles` (so the object handles exactly those).
void AddRecorders(engine::SceneObject* object, unsigned handles, Log* log);

class EventFixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    engine::SceneObject* Object(const std::string& name, engine::SceneObject* parent = nullptr);

    // One frame with the given touches (each phase as given).
    void Frame(std::vector<engine::Touch> touches = {});
    void TouchDown(engine::Vector2 p, int finger = 0);
    void TouchMove(engine::Vector2 p, int finger = 0);
    void TouchUp(engine::Vector2 p, int finger = 0);  // and one frame without the touch
    void Tap(engine::Vector2 p) { TouchDown(p); TouchUp(p); }
    // A root overlay canvas over the whole screen (kScreen square), with a graphic raycaster.
    ui::Canvas* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0);
    // A rect-node object below `parent`, `size` large, its centre at `center` of the parent's
    // rectangle measured from the parent's centre.
    engine::SceneObject* MakeRect(const std::string& name, engine::SceneObject* parent, engine::Vector2 size,
                                  engine::Vector2 center = {});
    static constexpr int kScreen = 400;

    // The mouse (present from the first call on).
    void Mouse(engine::Vector2 p, bool leftHeld, engine::Vector2 scroll = {});

    // Every log line since the test began, one per line.
    std::string Joined();

    std::unique_ptr<engine::Engine> engine;
    ui::EventSystem* system = nullptr;
    ui::StandaloneInputModule* module = nullptr;
    float frameSeconds = 1.0f / 60;  // the manual clock's step per frame
    RectRaycaster* raycaster = nullptr;
    Log log;
    std::string logged;
    int logToken = 0;
};

}  // namespace uitest
