// The common part of the horizontal and the vertical layout groups: children in one row or one
// column, with spacing, child alignment, and per axis whether the group sets the children's size
// (childControl), whether children share free space even without a flexible size
// (childForceExpand) and whether the children's scale counts (childScale).
//
// Along the group's own axis the children get their min size, growing toward their preferred
// sizes as the group grows from its total min to its total preferred size, and then the space
// left over in proportion to their flexible sizes. Across it each child gets the inner size,
// clamped between its min size and (flexible: the group's size, else its preferred size).
#pragma once

#include "platform/ui/layout_group.h"

namespace ui {

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, m_IsVertical); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, m_IsVertical); }
    void SetLayoutVertical() override;

    float spacing() const { return m_Spacing; }
    void SetSpacing(float v) { SetProperty(m_Spacing, v); }
    bool childForceExpandWidth() const { return m_ChildForceExpandWidth; }
    void SetChildForceExpandWidth(bool v) { SetProperty(m_ChildForceExpandWidth, v); }
    bool childForceExpandHeight() const { return m_ChildForceExpandHeight; }
    void SetChildForceExpandHeight(bool v) { SetProperty(m_ChildForceExpandHeight, v); }
    bool childControlWidth() const { return m_ChildControlWidth; }
    void SetChildControlWidth(bool v) { SetProperty(m_ChildControlWidth, v); }
    bool childControlHeight() const { return m_ChildControlHeight; }
    void SetChildControlHeight(bool v) { SetProperty(m_ChildControlHeight, v); }
    bool childScaleWidth() const { return m_ChildScaleWidth; }
    void SetChildScaleWidth(bool v) { SetProperty(m_ChildScaleWidth, v); }
    bool childScaleHeight() const { return m_ChildScaleHeight; }
    void SetChildScaleHeight(bool v) { SetProperty(m_ChildScaleHeight, v); }
    // Lays the children out last to first.
    bool reverseArrangement() const { return m_ReverseArrangement; }
    void SetReverseArrangement(bool v) { SetProperty(m_ReverseArrangement, v); }

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool isVertical) : m_IsVertical(isVertical) {}
    void CopySettingsFrom(const HorizontalOrVerticalLayoutGroup& other);
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    void GetChildSizes(engine::RectNode& child, int axis, bool controlSize, bool forceExpand, float& min,
                       float& preferred, float& flexible) const;

    bool m_IsVertical;
    float m_Spacing = 0;
    bool m_ChildForceExpandWidth = true;
    bool m_ChildForceExpandHeight = true;
    bool m_ChildControlWidth = true;
    bool m_ChildControlHeight = true;
    bool m_ChildScaleWidth = false;
    bool m_ChildScaleHeight = false;
    bool m_ReverseArrangement = false;
};

}  // namespace ui
