/*
 * Builds a scroll view whose content is taller than its viewport, then plays drags by calling the
 * view's handlers directly, with one pointer event carried from begin to end.
 */
#include "scroll_fixture.h"

namespace layouttest {

void ScrollTest::SetUp() {
    LayoutTest::SetUp();
    view = &MakeRect("Scroll", nullptr, {200, 300});
    viewport = &MakeRect("Viewport", view, {200, 300});
    content = &MakeRect("Content", viewport, {200, 1000});
    content->pivot = {0.5f, 1};
    content->anchorMin = content->anchorMax = {0.5f, 1};
    content->SetAnchoredPosition({0, 150});
    scroll = view->sceneObject().AddComponent<ui::ScrollRect>();
    scroll->SetViewport(viewport);
    scroll->SetContent(content);
    scroll->SetHorizontal(false);
    UiFrame();
}

void ScrollTest::BeginDrag(engine::Vector2 at) {
    // Resetting the event keeps a previous gesture's button or scroll delta out of this one.
    pointer = {};
    pointer.position = pointer.pressPosition = at;
    scroll->OnInitializePotentialDrag(pointer);
    pointer.dragging = true;
    scroll->OnBeginDrag(pointer);
}

void ScrollTest::DragTo(engine::Vector2 at) {
    // Taken before the position is overwritten: moving from (0, 5) to (0, 10) gives (0, 5), where
    // the reverse order would give zero.
    pointer.delta = at - pointer.position;
    pointer.position = at;
    scroll->OnDrag(pointer);
}

void ScrollTest::EndDrag() {
    pointer.dragging = false;
    scroll->OnEndDrag(pointer);
}

void ScrollTest::Drag(engine::Vector2 from, const std::vector<engine::Vector2>& points, int holdFrames) {
    BeginDrag(from);
    UiFrame();
    for (engine::Vector2 p : points) {
        DragTo(p);
        UiFrame();
    }
    for (int i = 0; i < holdFrames; ++i) UiFrame();
    EndDrag();
}

}  // namespace layouttest
