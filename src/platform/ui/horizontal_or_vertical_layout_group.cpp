/*
 * Measures and places children in one line, for rows and columns alike. CalcAlongAxis adds up the
 * child sizes along the line, or takes the largest across it, and stores the totals;
 * SetChildrenAlongAxis reads the totals back to decide how far children grow, so an axis must be
 * measured before it is laid out. Both get each child's sizes from GetChildSizes, which keeps the
 * two passes in agreement. Axis 0 is width and axis 1 is height.
 */
#include "platform/ui/horizontal_or_vertical_layout_group.h"

#include <algorithm>

#include "platform/ui/layout_utility.h"

namespace ui {
namespace {

float ScaleOf(const engine::RectNode& child, int axis) {
    const engine::Vector3 s = child.localScale();
    return axis == 0 ? s.x : s.y;
}

}  // namespace

// The direction is not copied, as the constructor sets it. A new setting has to be added here, or
// clones fall back to its default.
void HorizontalOrVerticalLayoutGroup::CopySettingsFrom(const HorizontalOrVerticalLayoutGroup& other) {
    m_Padding = other.m_Padding;
    m_ChildAlignment = other.m_ChildAlignment;
    m_Spacing = other.m_Spacing;
    m_ChildForceExpandWidth = other.m_ChildForceExpandWidth;
    m_ChildForceExpandHeight = other.m_ChildForceExpandHeight;
    m_ChildControlWidth = other.m_ChildControlWidth;
    m_ChildControlHeight = other.m_ChildControlHeight;
    m_ChildScaleWidth = other.m_ChildScaleWidth;
    m_ChildScaleHeight = other.m_ChildScaleHeight;
    m_ReverseArrangement = other.m_ReverseArrangement;
}

void HorizontalOrVerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, m_IsVertical);
}

void HorizontalOrVerticalLayoutGroup::SetLayoutVertical() {
    SetChildrenAlongAxis(1, m_IsVertical);
    RememberLayout();
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(engine::RectNode& child, int axis, bool controlSize,
                                                    bool forceExpand, float& min, float& preferred,
                                                    float& flexible) const {
    if (!controlSize) {
        // A child whose size is not controlled counts with its current size as both min and
        // preferred, so interpolating between them changes nothing.
        min = AxisOf(child.size(), axis);
        preferred = min;
        flexible = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    // A weight of 0 becomes 1, while 3 stays 3. This also applies to uncontrolled children: their
    // slot grows, but not the child.
    if (forceExpand) flexible = std::max(flexible, 1.f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    const float combinedPadding = axis == 0 ? m_Padding.horizontal() : m_Padding.vertical();
    const bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
    const bool useScale = axis == 0 ? m_ChildScaleWidth : m_ChildScaleHeight;
    const bool forceExpand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;

    float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
    // True when the axis runs across the line: for a column, axis 0 gives true != false, and axis
    // 1 gives true != true.
    const bool alongOtherAxis = isVertical != (axis == 1);
    for (engine::RectNode* child : m_RectChildren) {
        float min, preferred, flexible;
        GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
        if (useScale) {
            const float s = ScaleOf(*child, axis);
            min *= s;
            preferred *= s;
            flexible *= s;
        }
        if (alongOtherAxis) {
            // Across the line the largest child decides: children of 30 and 50 with padding 10
            // give 60. Without children the padding alone remains.
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + m_Spacing;
            totalPreferred += preferred + m_Spacing;
            totalFlexible += flexible;
        }
    }
    if (!alongOtherAxis && !m_RectChildren.empty()) {
        // The loop adds a spacing after every child, so the last one is taken off: 30 and 50 with
        // spacing 5 and padding 10 give 100 - 5 = 95.
        totalMin -= m_Spacing;
        totalPreferred -= m_Spacing;
    }
    // A child's preferred size may be below its min size; the total must not be, since
    // SetChildrenAlongAxis divides by the difference.
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    const float size = AxisOf(rectTransform().size(), axis);
    const bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
    const bool useScale = axis == 0 ? m_ChildScaleWidth : m_ChildScaleHeight;
    const bool forceExpand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
    const float alignmentOnAxis = GetAlignmentOnAxis(axis);
    const bool alongOtherAxis = isVertical != (axis == 1);
    const int count = static_cast<int>(m_RectChildren.size());
    auto childAt = [&](int i) -> engine::RectNode& {
        // Only the order of the walk is reversed; positions still advance from the left or top.
        return *m_RectChildren[static_cast<std::size_t>(m_ReverseArrangement ? count - 1 - i : i)];
    };

    if (alongOtherAxis) {
        const float innerSize = size - (axis == 0 ? m_Padding.horizontal() : m_Padding.vertical());
        for (int i = 0; i < count; ++i) {
            engine::RectNode& child = childAt(i);
            float min, preferred, flexible;
            GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
            const float scale = useScale ? ScaleOf(child, axis) : 1.f;
            // With size 200, inner size 180, min 50 and preferred 80, a child gets 80, or 180 if
            // flexible. The inner max keeps the clamp's bounds in order when preferred is below
            // min.
            const float requiredSpace = std::clamp(innerSize, min, std::max(min, flexible > 0 ? size : preferred));
            const float startOffset = GetStartOffset(axis, requiredSpace * scale);
            if (controlSize) {
                SetChildAlongAxis(child, axis, startOffset, requiredSpace, scale);
            } else {
                // The child keeps its size and is aligned inside its slot: a slot of 180, a child
                // of 80 and alignment 0.5 shift it by 50.
                const float offsetInCell = (requiredSpace - AxisOf(child.size(), axis)) * alignmentOnAxis;
                SetChildAlongAxis(child, axis, startOffset + offsetInCell * scale, scale);
            }
        }
    } else {
        float pos = axis == 0 ? m_Padding.left : m_Padding.top;
        float itemFlexibleMultiplier = 0;
        const float surplusSpace = size - GetTotalPreferredSize(axis);
        if (surplusSpace > 0) {
            // When no child takes the surplus, the line is moved as a block by the alignment.
            // Otherwise it is split by weight: a surplus of 60 over a total of 3 gives 20 per
            // unit, so a child of weight 2 grows by 40.
            if (GetTotalFlexibleSize(axis) == 0)
                pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - (axis == 0 ? m_Padding.horizontal() : m_Padding.vertical()));
            else if (GetTotalFlexibleSize(axis) > 0)
                itemFlexibleMultiplier = surplusSpace / GetTotalFlexibleSize(axis);
        }
        float minMaxLerp = 0;
        // The test avoids dividing by zero. With totals of 100 and 200 and a size of 150 the
        // factor is 0.5, so a child with min 20 and preferred 60 gets 40. Below the total min the
        // factor stays 0 and the children run past the group.
        if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
            minMaxLerp = std::clamp((size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)), 0.f, 1.f);
        for (int i = 0; i < count; ++i) {
            engine::RectNode& child = childAt(i);
            float min, preferred, flexible;
            GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
            const float scale = useScale ? ScaleOf(child, axis) : 1.f;
            float childSize = min + (preferred - min) * minMaxLerp;
            childSize += flexible * itemFlexibleMultiplier;
            if (controlSize) {
                SetChildAlongAxis(child, axis, pos, childSize, scale);
            } else {
                const float offsetInCell = (childSize - AxisOf(child.size(), axis)) * alignmentOnAxis;
                SetChildAlongAxis(child, axis, pos + offsetInCell * scale, scale);
            }
            // The scaled size is what the child takes up: 100 at scale 0.5 with spacing 10 moves
            // on by 60.
            pos += childSize * scale + m_Spacing;
        }
    }
}

}  // namespace ui
