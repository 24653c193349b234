/*
 * Sizes a rectangle from its aspect ratio in two layout steps. The horizontal step handles the
 * modes that set the width or fit the parent, the vertical step sets the height from the width and
 * then records the sizes it saw. Update compares the current sizes with the recorded ones and asks
 * for a new layout when they differ.
 */
#include "platform/ui/aspect_ratio_fitter.h"

#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/layout_utility.h"

namespace ui {

void AspectRatioFitter::SetAspectMode(AspectMode v) { SetProperty(m_AspectMode, v); }

// An unusable ratio is still stored; the layout steps then leave the rect's size as it is.
void AspectRatioFitter::SetAspectRatio(float v) {
    if (m_AspectRatio == v) return;
    m_AspectRatio = v;
    if (!RatioUsable()) engine::Log::Error("[Layout] AspectRatioFitter: unusable aspect ratio on " + sceneObject().name());
    SetDirty();
}

bool AspectRatioFitter::RatioUsable() const { return std::isfinite(m_AspectRatio) && m_AspectRatio > 0; }

engine::Vector2 AspectRatioFitter::ParentSize() const {
    const engine::Node* p = sceneObject().node().parent();
    if (p && p->IsRect()) return static_cast<const engine::RectNode*>(p)->size();
    return {};
}

void AspectRatioFitter::SetLayoutHorizontal() {
    engine::RectNode* rect = sceneObject().rectNode();
    if (!rect || !RatioUsable()) return;
    switch (m_AspectMode) {
    case AspectMode::HeightControlsWidth:
        rect->SetSizeWithCurrentAnchors(0, rect->size().y * m_AspectRatio);
        break;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
        const engine::Vector2 parent = ParentSize();
        // A parent without height counts as wider, which avoids dividing by zero. With a 200 x 100
        // parent and ratio 1, 2 > 1 makes it wider: FitInParent takes the height and gives 100 x
        // 100, EnvelopeParent takes the width and gives 200 x 200.
        const bool parentWider = parent.y <= 0 || parent.x / parent.y > m_AspectRatio;
        const bool heightLimits = (m_AspectMode == AspectMode::FitInParent) == parentWider;
        engine::Vector2 size = heightLimits ? engine::Vector2{parent.y * m_AspectRatio, parent.y}
                                            : engine::Vector2{parent.x, parent.x / m_AspectRatio};
        rect->anchorMin = {0, 0};
        rect->anchorMax = {1, 1};
        // With the anchors on the parent's corners, sizeDelta is the difference from the parent's
        // size: (-100, 0) for 100 x 100 in 200 x 100.
        rect->sizeDelta = size - parent;
        // Centred in the parent: the parent's centre, offset by where the pivot lies in the rect.
        const engine::Node* p = rect->parent();
        engine::Rect pr = p && p->IsRect() ? static_cast<const engine::RectNode*>(p)->rect() : engine::Rect{};
        const engine::Vector3 lp = rect->localPosition();
        rect->SetLocalPosition({pr.x + pr.width / 2 + (rect->pivot.x - 0.5f) * size.x,
                                pr.y + pr.height / 2 + (rect->pivot.y - 0.5f) * size.y, lp.z});
        break;
    }
    default:
        break;
    }
}

void AspectRatioFitter::SetLayoutVertical() {
    engine::RectNode* rect = sceneObject().rectNode();
    if (!rect) return;
    if (RatioUsable() && m_AspectMode == AspectMode::WidthControlsHeight)
        rect->SetSizeWithCurrentAnchors(1, rect->size().x / m_AspectRatio);
    // Recorded after the fitter's own change, so that Update does not take it for an outside one.
    m_SeenSize = rect->size();
    m_SeenParentSize = ParentSize();
}

void AspectRatioFitter::Update() {
    if (m_AspectMode == AspectMode::None) return;
    engine::RectNode* rect = sceneObject().rectNode();
    if (rect && !(SameSize(rect->size(), m_SeenSize) && SameSize(ParentSize(), m_SeenParentSize))) SetDirty();
}

// The seen sizes are not copied; they start at (-1, -1), so the copy's first Update sees a change.
std::unique_ptr<engine::Component> AspectRatioFitter::Clone() const {
    auto copy = std::make_unique<AspectRatioFitter>();
    copy->m_AspectMode = m_AspectMode;
    copy->m_AspectRatio = m_AspectRatio;
    return copy;
}

}  // namespace ui
