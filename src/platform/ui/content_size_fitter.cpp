/*
 * Resizes the object's own rectangle to its minimum or preferred layout size, one axis at a time.
 * The vertical pass also records the resulting size, and Update compares against that record to
 * notice changes made outside the layout passes.
 */
#include "platform/ui/content_size_fitter.h"

#include "platform/engine/scene_object.h"
#include "platform/ui/layout_utility.h"

namespace ui {

void ContentSizeFitter::SetHorizontalFit(FitMode v) { SetProperty(m_HorizontalFit, v); }
void ContentSizeFitter::SetVerticalFit(FitMode v) { SetProperty(m_VerticalFit, v); }

void ContentSizeFitter::HandleSelfFittingAlongAxis(int axis) {
    engine::RectNode* rect = sceneObject().rectNode();
    if (!rect) return;
    const FitMode fit = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    if (fit != FitMode::Unconstrained) {
        const float size = fit == FitMode::MinSize ? LayoutUtility::GetMinSize(*rect, axis)
                                                   : LayoutUtility::GetPreferredSize(*rect, axis);
        rect->SetSizeWithCurrentAnchors(axis, size);
    }
    // Recorded after the second axis, so it covers both, and also when both are unconstrained;
    // otherwise Update would mark the fitter dirty every frame.
    if (axis == 1) m_SeenSize = rect->size();
}

// A size changed by someone else (an anchor stretch, a script) is fitted again.
void ContentSizeFitter::Update() {
    engine::RectNode* rect = sceneObject().rectNode();
    if (rect && !SameSize(rect->size(), m_SeenSize)) SetDirty();
}

// The seen size is not copied: the clone starts from its own default.
std::unique_ptr<engine::Component> ContentSizeFitter::Clone() const {
    auto copy = std::make_unique<ContentSizeFitter>();
    copy->m_HorizontalFit = m_HorizontalFit;
    copy->m_VerticalFit = m_VerticalFit;
    return copy;
}

}  // namespace ui
