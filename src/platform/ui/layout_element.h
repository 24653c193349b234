// What the layout system asks of an element and of a controller (temporary copy on this branch
// until the UI core's own header is on main).
#pragma once

namespace ui {

// An element that reports the sizes it wants. Values below 0 mean "not set".
class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    // Called bottom-up before the sizes of an axis are read: horizontal first, then vertical.
    virtual void CalculateLayoutInputHorizontal() = 0;
    virtual void CalculateLayoutInputVertical() = 0;
    virtual float minWidth() = 0;
    virtual float preferredWidth() = 0;
    virtual float flexibleWidth() = 0;
    virtual float minHeight() = 0;
    virtual float preferredHeight() = 0;
    virtual float flexibleHeight() = 0;
    virtual int layoutPriority() = 0;
};

// A component that sets rectangles: called top-down, horizontal pass then vertical pass.
class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

}  // namespace ui
