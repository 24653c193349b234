/*
 * Gathers the children that take part in a group's layout, stores its totals and turns padding and
 * alignment into start positions. CalculateLayoutInputHorizontal has to run before RememberLayout,
 * which records the children it collected. Update compares the present state with that record and
 * asks for a rebuild when they differ.
 */
#include "platform/ui/layout_group.h"


#include "platform/engine/scene_object.h"
#include "platform/ui/layout_rebuilder.h"
#include "platform/ui/layout_utility.h"

namespace ui {
bool TakesPartInLayout(const engine::Node& child) {
    if (!child.IsRect() || !child.sceneObject().activeInHierarchy()) return false;
    bool ignore = false;
    // One enabled ignorer that says yes is enough, whatever the others answer.
    ForEachEnabled<ILayoutIgnorer>(child.sceneObject(), [&](ILayoutIgnorer& i) { ignore = ignore || i.ignoreLayout(); });
    return !ignore;
}

engine::RectNode& LayoutGroup::rectTransform() const { return *sceneObject().rectNode(); }

void LayoutGroup::SetPadding(RectOffset padding) { SetProperty(m_Padding, padding); }
void LayoutGroup::SetChildAlignment(TextAnchor alignment) { SetProperty(m_ChildAlignment, alignment); }

void LayoutGroup::CalculateLayoutInputHorizontal() {
    m_RectChildren.clear();
    // The cast relies on TakesPartInLayout having checked IsRect.
    for (engine::Node* child : rectTransform().children())
        if (TakesPartInLayout(*child)) m_RectChildren.push_back(static_cast<engine::RectNode*>(child));
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
    AxisRef(m_TotalMinSize, axis) = totalMin;
    AxisRef(m_TotalPreferredSize, axis) = totalPreferred;
    AxisRef(m_TotalFlexibleSize, axis) = totalFlexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    const int a = static_cast<int>(m_ChildAlignment);
    // The value is read as a cell of a three-column grid: 5 gives column 2, so 1.0 horizontally,
    // and row 1, so 0.5 vertically.
    return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float required = requiredSpaceWithoutPadding + (axis == 0 ? m_Padding.horizontal() : m_Padding.vertical());
    const float available = AxisOf(rectTransform().size(), axis);
    // With width 200, left padding 10 of 20 in total and 100 required, the surplus is 80; centred,
    // the start is 10 + 40 = 50. Content that is too large gives a negative surplus, which moves
    // the start back.
    const float surplus = available - required;
    return (axis == 0 ? m_Padding.left : m_Padding.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(engine::RectNode& child, int axis, float pos, float scaleFactor) {
    SetInsetFromParentEdge(child, axis, pos, scaleFactor);
}

void LayoutGroup::SetChildAlongAxis(engine::RectNode& child, int axis, float pos, float size, float scaleFactor) {
    SetInsetAndSizeFromParentEdge(child, axis, pos, size, scaleFactor);
}

void LayoutGroup::SetDirty() {
    if (!sceneObject().IsAlive()) return;
    LayoutRebuilder::MarkLayoutForRebuild(&rectTransform());
}

void LayoutGroup::OnEnable() { SetDirty(); }
void LayoutGroup::OnDisable() { SetDirty(); }

void LayoutGroup::RememberLayout() {
    m_SeenSize = rectTransform().size();
    m_Seen.clear();
    for (engine::RectNode* c : m_RectChildren) m_Seen.push_back({c, SizeInParent(*c, m_SeenSize)});
}

bool LayoutGroup::LayoutChanged() {
    const engine::Vector2 size = rectTransform().size();
    if (!SameSize(size, m_SeenSize)) return true;
    std::size_t i = 0;
    for (engine::Node* child : rectTransform().children()) {
        if (!TakesPartInLayout(*child)) continue;
        // Counts only children that take part, so an added, replaced or reordered child shows up
        // here; ones missing from the end show in the final count.
        if (i == m_Seen.size() || m_Seen[i].child != child) return true;
        if (!SameSize(SizeInParent(*static_cast<engine::RectNode*>(child), size), m_Seen[i].size)) return true;
        ++i;
    }
    return i != m_Seen.size();
}

void LayoutGroup::Update() {
    if (LayoutChanged()) SetDirty();
}

}  // namespace ui
