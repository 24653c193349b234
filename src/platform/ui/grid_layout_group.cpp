/*
 * Measures the grid and places its children in two passes. The horizontal pass only anchors and
 * sizes the children; both coordinates are set in the vertical pass, because a flexible grid's
 * shape depends on the group's width and height. That pass fills a GridPlan step by step: cell
 * counts, then the counts in use, then the start offset, each step reading what the earlier ones
 * wrote.
 */
#include "platform/ui/grid_layout_group.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/ui/layout_utility.h"

namespace ui {
namespace {

// How many cells of `cell` + `spacing` fit into `size` minus the padding; "unlimited" when a
// cell takes no room.
int CellsThatFit(float size, int padding, float cell, float spacing) {
    // Also keeps the divisor below positive.
    if (cell + spacing <= 0) return INT_MAX;
    // n cells have only n - 1 gaps, so one spacing is added to the size: 320 wide with cells of
    // 100 and spacing 10 gives 330 / 110 = 3. The 0.001 keeps rounding from losing a cell that
    // fits exactly.
    const float n = std::floor((size - padding + spacing + 0.001f) / (cell + spacing));
    if (!(n >= 1)) return 1;  // also NaN
    // Checked before the cast, since converting a float outside the int range is undefined.
    return n >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// Adding d - 1 before dividing would overflow when d is INT_MAX, so the remainder is tested
// instead: 7 by 3 gives 2 + 1 = 3.
int CeilDiv(int n, int d) { return d <= 0 ? n : n / d + (n % d > 0 ? 1 : 0); }

}  // namespace

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    const int n = static_cast<int>(m_RectChildren.size());
    const int count = EffectiveConstraintCount();
    int minColumns, preferredColumns;
    if (m_Constraint == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = count;
    } else if (m_Constraint == Constraint::FixedRowCount) {
        // 7 children in 3 rows need 3 columns (2.33 rounded up). The 0.001 stops a rounding error
        // from adding a column when the division is exact.
        minColumns = preferredColumns = static_cast<int>(std::ceil(n / static_cast<float>(count) - 0.001f));
    } else {
        minColumns = 1;
        // Prefers a grid close to square: 10 children give a root of 3.16, so 4 columns.
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
    }
    const engine::Vector2 cell = EffectiveCellSize(), spacing = EffectiveSpacing();
    SetLayoutInputForAxis(m_Padding.horizontal() + (cell.x + spacing.x) * minColumns - spacing.x,
                          m_Padding.horizontal() + (cell.x + spacing.x) * preferredColumns - spacing.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    const int n = static_cast<int>(m_RectChildren.size());
    const int count = EffectiveConstraintCount();
    const engine::Vector2 cell = EffectiveCellSize(), spacing = EffectiveSpacing();
    int minRows;
    if (m_Constraint == Constraint::FixedColumnCount) {
        minRows = static_cast<int>(std::ceil(n / static_cast<float>(count) - 0.001f));
    } else if (m_Constraint == Constraint::FixedRowCount) {
        minRows = count;
    } else {
        // Reads the group's current width, so the width has to be settled before the height is
        // measured.
        const int columns = CellsThatFit(rectTransform().size().x, m_Padding.horizontal(), cell.x, spacing.x);
        minRows = columns == INT_MAX ? (n > 0 ? 1 : 0) : CeilDiv(n, columns);
    }
    const float minSpace = m_Padding.vertical() + (cell.y + spacing.y) * minRows - spacing.y;
    SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

// Copies the settings only; the list of children is not carried over.
std::unique_ptr<engine::Component> GridLayoutGroup::Clone() const {
    auto copy = std::make_unique<GridLayoutGroup>();
    copy->m_Padding = m_Padding;
    copy->m_ChildAlignment = m_ChildAlignment;
    copy->m_StartCorner = m_StartCorner;
    copy->m_StartAxis = m_StartAxis;
    copy->m_CellSize = m_CellSize;
    copy->m_Spacing = m_Spacing;
    copy->m_Constraint = m_Constraint;
    copy->m_ConstraintCount = m_ConstraintCount;
    return copy;
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }

void GridLayoutGroup::SetLayoutVertical() {
    SetCellsAlongAxis(1);
    RememberLayout();
}

void GridLayoutGroup::SizeChildren() {
    const engine::Vector2 cell = EffectiveCellSize();
    for (engine::RectNode* child : m_RectChildren) {
        // With both anchors on one point the parent's size adds nothing, so sizeDelta is the
        // child's size.
        child->anchorMin = {0, 1};
        child->anchorMax = {0, 1};
        child->sizeDelta = cell;
    }
}

void GridLayoutGroup::ComputeCellCounts(GridPlan& plan) const {
    const int n = plan.childCount;
    const int count = EffectiveConstraintCount();
    plan.cellCountX = plan.cellCountY = 1;
    if (m_Constraint == Constraint::FixedColumnCount) {
        plan.cellCountX = count;
        if (n > count) plan.cellCountY = CeilDiv(n, count);
    } else if (m_Constraint == Constraint::FixedRowCount) {
        plan.cellCountY = count;
        if (n > count) plan.cellCountX = CeilDiv(n, count);
    } else {
        const engine::Vector2 size = rectTransform().size();
        // Either count may be INT_MAX when cells take no room; ComputeActualCounts cuts it down to
        // what the children need.
        plan.cellCountX = CellsThatFit(size.x, m_Padding.horizontal(), plan.cellSize.x, plan.spacing.x);
        plan.cellCountY = CellsThatFit(size.y, m_Padding.vertical(), plan.cellSize.y, plan.spacing.y);
    }
}

void GridLayoutGroup::ComputeActualCounts(GridPlan& plan) const {
    // At least 1, so that the upper bounds of the clamps below never drop under their lower bound,
    // even without children.
    const int n = std::max(plan.childCount, 1);
    if (m_StartAxis == Axis::Horizontal) {
        plan.cellsPerMainAxis = plan.cellCountX;
        plan.actualCellCountX = std::clamp(plan.cellCountX, 1, n);
        // With 5 children and room for 3 columns and 4 rows, 3 columns and 2 rows are used. If
        // fewer rows fit than are needed, only those that fit count toward the block, and the
        // remaining children land outside it.
        plan.actualCellCountY = std::clamp(plan.cellCountY, 1, CeilDiv(n, plan.cellsPerMainAxis));
    } else {
        plan.cellsPerMainAxis = plan.cellCountY;
        plan.actualCellCountY = std::clamp(plan.cellCountY, 1, n);
        plan.actualCellCountX = std::clamp(plan.cellCountX, 1, CeilDiv(n, plan.cellsPerMainAxis));
    }
}

void GridLayoutGroup::ComputeStartOffset(GridPlan& plan) const {
    plan.requiredSpace = {plan.actualCellCountX * plan.cellSize.x + (plan.actualCellCountX - 1) * plan.spacing.x,
                          plan.actualCellCountY * plan.cellSize.y + (plan.actualCellCountY - 1) * plan.spacing.y};
    plan.startOffset = {GetStartOffset(0, plan.requiredSpace.x), GetStartOffset(1, plan.requiredSpace.y)};
}

void GridLayoutGroup::CellOf(int index, const GridPlan& plan, int& x, int& y) const {
    if (m_StartAxis == Axis::Horizontal) {
        x = index % plan.cellsPerMainAxis;
        y = index / plan.cellsPerMainAxis;
    } else {
        x = index / plan.cellsPerMainAxis;
        y = index % plan.cellsPerMainAxis;
    }
    // Mirrors within the used cells, not all that fit, so the block stays together: with 3 used
    // columns and a right-hand corner, column 0 becomes 2.
    if (plan.cornerX == 1) x = plan.actualCellCountX - 1 - x;
    if (plan.cornerY == 1) y = plan.actualCellCountY - 1 - y;
}

void GridLayoutGroup::PlaceChildren(const GridPlan& plan) {
    for (int i = 0; i < plan.childCount; ++i) {
        int x, y;
        CellOf(i, plan, x, y);
        engine::RectNode& child = *m_RectChildren[static_cast<std::size_t>(i)];
        // Each step is a cell plus its spacing: offset 10, cell 100 and spacing 5 put column 2 at
        // 220.
        SetChildAlongAxis(child, 0, plan.startOffset.x + (plan.cellSize.x + plan.spacing.x) * x, plan.cellSize.x, 1);
        SetChildAlongAxis(child, 1, plan.startOffset.y + (plan.cellSize.y + plan.spacing.y) * y, plan.cellSize.y, 1);
    }
}

GridLayoutGroup::GridPlan GridLayoutGroup::MakePlan() const {
    GridPlan plan;
    plan.childCount = static_cast<int>(m_RectChildren.size());
    plan.cellSize = EffectiveCellSize();
    plan.spacing = EffectiveSpacing();
    // Relies on the numbering of Corner: odd values are on the right, values from 2 up at the
    // bottom. LowerLeft, 2, gives cornerX 0 and cornerY 1.
    plan.cornerX = static_cast<int>(m_StartCorner) % 2;
    plan.cornerY = static_cast<int>(m_StartCorner) / 2;
    ComputeCellCounts(plan);
    ComputeActualCounts(plan);
    ComputeStartOffset(plan);
    return plan;
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    if (axis == 0) {
        SizeChildren();
        return;
    }
    PlaceChildren(MakePlan());
}

}  // namespace ui
