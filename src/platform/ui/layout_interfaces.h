// The roles a component plays in the layout pass, beyond reporting sizes (ILayoutElement) and
// setting rectangles (ILayoutController).
#pragma once

#include "platform/ui/layout_element.h"

namespace ui {

// A controller that sets the rectangles of its children.
class ILayoutGroup : public ILayoutController {};

// A controller that sets its own rectangle; runs before the groups of the same object.
class ILayoutSelfController : public ILayoutController {};

// An element that asks its parent group to leave it alone.
class ILayoutIgnorer {
public:
    virtual ~ILayoutIgnorer() = default;
    virtual bool ignoreLayout() = 0;
};

}  // namespace ui
