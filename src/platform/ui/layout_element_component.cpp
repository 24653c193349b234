/*
 * Carries hand-set sizes and marks the object's node for a layout rebuild when one changes.
 */
#include "platform/ui/layout_element_component.h"

#include "platform/engine/scene_object.h"
#include "platform/ui/layout_rebuilder.h"

namespace ui {

void LayoutElement::SetDirty() {
    if (!IsAlive()) return;
    LayoutRebuilder::MarkLayoutForRebuild(sceneObject().rectNode());
}

// Copies the fields directly instead of through the setters, so cloning marks no layout; a new
// field must be added here too.
std::unique_ptr<engine::Component> LayoutElement::Clone() const {
    auto copy = std::make_unique<LayoutElement>();
    copy->m_IgnoreLayout = m_IgnoreLayout;
    copy->m_MinWidth = m_MinWidth;
    copy->m_MinHeight = m_MinHeight;
    copy->m_PreferredWidth = m_PreferredWidth;
    copy->m_PreferredHeight = m_PreferredHeight;
    copy->m_FlexibleWidth = m_FlexibleWidth;
    copy->m_FlexibleHeight = m_FlexibleHeight;
    copy->m_LayoutPriority = m_LayoutPriority;
    return copy;
}

}  // namespace ui
