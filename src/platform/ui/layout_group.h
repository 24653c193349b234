// The base of the layout groups: a component that sizes and places the children of its rectangle.
//
// Children taking part are the active rect children that do not ignore layout, in sibling order.
// The group is also a layout element: it reports the sizes its children need, so groups nest.
// Changing a property marks the layout for rebuilding. Because the engine has no hierarchy or
// resize notifications, the group compares each frame what it laid out last (its own size, its
// children and their sizes) with what is there now and marks itself on a difference; that check
// allocates nothing. Main thread.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/layout_types.h"

namespace ui {

class LayoutGroup : public engine::Behaviour, public ILayoutElement, public ILayoutGroup {
public:
    RectOffset padding() const { return m_Padding; }
    void SetPadding(RectOffset padding);
    TextAnchor childAlignment() const { return m_ChildAlignment; }
    void SetChildAlignment(TextAnchor alignment);

    // Collects the children; subclasses then compute their horizontal sizes.
    void CalculateLayoutInputHorizontal() override;
    float minWidth() const override { return m_TotalMinSize.x; }
    float preferredWidth() const override { return m_TotalPreferredSize.x; }
    float flexibleWidth() const override { return m_TotalFlexibleSize.x; }
    float minHeight() const override { return m_TotalMinSize.y; }
    float preferredHeight() const override { return m_TotalPreferredSize.y; }
    float flexibleHeight() const override { return m_TotalFlexibleSize.y; }
    int layoutPriority() const override { return 0; }

    // The children laid out by the last horizontal input pass.
    const std::vector<engine::RectNode*>& rectChildren() const { return m_RectChildren; }
    engine::RectNode& rectTransform() const;

    // Marks this group's layout for rebuilding (and, through it, the groups above it).
    void SetDirty();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    float GetTotalMinSize(int axis) const { return axis == 0 ? m_TotalMinSize.x : m_TotalMinSize.y; }
    float GetTotalPreferredSize(int axis) const { return axis == 0 ? m_TotalPreferredSize.x : m_TotalPreferredSize.y; }
    float GetTotalFlexibleSize(int axis) const { return axis == 0 ? m_TotalFlexibleSize.x : m_TotalFlexibleSize.y; }
    // Where a block of `requiredSpaceWithoutPadding` starts on `axis` (from the left or top edge):
    // the padding plus the alignment's share of the free space.
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    // 0, 0.5 or 1: the alignment's place along the axis (left to right, top to bottom).
    float GetAlignmentOnAxis(int axis) const;
    void SetChildAlongAxis(engine::RectNode& child, int axis, float pos, float scaleFactor = 1);
    void SetChildAlongAxis(engine::RectNode& child, int axis, float pos, float size, float scaleFactor);
    // Call at the end of the last layout pass: what the per-frame check compares against.
    void RememberLayout();

    template <class T> void SetProperty(T& field, T value) {
        if (field == value) return;
        field = value;
        SetDirty();
    }

    RectOffset m_Padding{};
    TextAnchor m_ChildAlignment = TextAnchor::UpperLeft;
    std::vector<engine::RectNode*> m_RectChildren;

private:
    bool LayoutChanged();
    struct Seen {
        engine::RectNode* child;
        engine::Vector2 size;
    };
    engine::Vector2 m_TotalMinSize{}, m_TotalPreferredSize{}, m_TotalFlexibleSize{};
    std::vector<Seen> m_Seen;
    engine::Vector2 m_SeenSize{-1, -1};
};

// True when the child takes part in its parent's layout (active, and not ignoring layout).
bool TakesPartInLayout(const engine::Node& child);

}  // namespace ui
