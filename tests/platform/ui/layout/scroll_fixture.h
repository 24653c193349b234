// A vertical list in a scroll view (view 200 x 300 at the origin, content 200 x 1000 hanging from
// the view's top edge) and pointer gestures played frame by frame on the manual clock. Screen
// points are the view's own coordinates (the scroll view sits at the origin, unscaled).
#pragma once

#include <vector>

#include "layout_fixture.h"
#include "platform/ui/event_data.h"
#include "platform/ui/scroll_rect.h"

namespace layouttest {

class ScrollTest : public LayoutTest {
protected:
    void SetUp() override;
    // Content top at the view top is y = 150; scrolled to the bottom it is y = 850.
    float ContentY() const { return content->anchoredPosition().y; }

    // Press at `from`, then one drag event per frame through `points`, then release (with no
    // frame in between unless `holdFrames`).
    void Drag(engine::Vector2 from, const std::vector<engine::Vector2>& points, int holdFrames = 0);
    void BeginDrag(engine::Vector2 at);
    void DragTo(engine::Vector2 at);
    void EndDrag();

    engine::RectNode* view = nullptr;
    engine::RectNode* viewport = nullptr;
    engine::RectNode* content = nullptr;
    ui::ScrollRect* scroll = nullptr;
    ui::PointerEventData pointer;
};

}  // namespace layouttest
