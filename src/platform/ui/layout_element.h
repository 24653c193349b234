// What the layout system asks of UI elements, and what it drives.
//
// An ILayoutElement reports its minimum, preferred and flexible sizes (-1: no opinion); a layout
// with several elements on one object uses the highest layoutPriority that gives a value.
// CalculateLayoutInputHorizontal runs before the widths are read, Vertical before the heights.
// An ILayoutController sets the sizes of its object (self controllers: content size fitters) or
// of its children (layout groups); horizontal first, then vertical. ILayoutIgnorer takes an
// element out of its parent's layout.
//
// Graphics report layout changes through SetLayoutDirtyHandler: the layout system installs the
// handler that queues the node's layout root for rebuilding (none installed: nothing happens).
// Main thread.
#pragma once

#include <functional>

namespace engine {
class RectNode;
}

namespace ui {

class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() = 0;
    virtual void CalculateLayoutInputVertical() = 0;
    virtual float minWidth() const = 0;
    virtual float preferredWidth() const = 0;
    virtual float flexibleWidth() const = 0;
    virtual float minHeight() const = 0;
    virtual float preferredHeight() const = 0;
    virtual float flexibleHeight() const = 0;
    virtual int layoutPriority() const = 0;
};

class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

// Controls its children (layout groups).
class ILayoutGroup : public ILayoutController {};
// Controls its own size (fitters).
class ILayoutSelfController : public ILayoutController {};

class ILayoutIgnorer {
public:
    virtual ~ILayoutIgnorer() = default;
    virtual bool ignoreLayout() const = 0;
};

// The layout system's entry for "this node's layout changed".
using LayoutDirtyHandler = std::function<void(engine::RectNode& node)>;
void SetLayoutDirtyHandler(LayoutDirtyHandler handler);  // null: none
void MarkLayoutDirty(engine::RectNode& node);

}  // namespace ui
