/*
 * Keeps the one handler in a function-local static, built on first use, and passes changed nodes
 * to it.
 */
#include "platform/ui/layout_element.h"

#include <utility>

namespace ui {
namespace {
LayoutDirtyHandler& Handler() {
    static LayoutDirtyHandler h;
    return h;
}
}  // namespace

void SetLayoutDirtyHandler(LayoutDirtyHandler handler) { Handler() = std::move(handler); }

void MarkLayoutDirty(engine::RectNode& node) {
    if (Handler()) Handler()(node);
}

}  // namespace ui
