// Lays its children out in a grid of equal cells.
//
// The children fill the grid from the start corner along the start axis; the grid's shape is
// either flexible (as many cells per line as fit the group's size) or has a fixed column or row
// count. The block of used cells is placed by the child alignment inside the padding.
//
// The layout is split into steps a derived grid may replace (the effective cell size, spacing and
// count, the cell counts, the actual counts, the start offset, and the placing of the children),
// so a grid with per-child-count overrides or its own last-line alignment builds on this one.
#pragma once

#include <memory>

#include "platform/ui/layout_group.h"

namespace ui {

class GridLayoutGroup : public LayoutGroup {
public:
    enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

    Corner startCorner() const { return m_StartCorner; }
    void SetStartCorner(Corner v) { SetProperty(m_StartCorner, v); }
    Axis startAxis() const { return m_StartAxis; }
    void SetStartAxis(Axis v) { SetProperty(m_StartAxis, v); }
    engine::Vector2 cellSize() const { return m_CellSize; }
    void SetCellSize(engine::Vector2 v) { SetProperty(m_CellSize, v); }
    engine::Vector2 spacing() const { return m_Spacing; }
    void SetSpacing(engine::Vector2 v) { SetProperty(m_Spacing, v); }
    Constraint constraint() const { return m_Constraint; }
    void SetConstraint(Constraint v) { SetProperty(m_Constraint, v); }
    // Read as at least 1.
    int constraintCount() const { return m_ConstraintCount; }
    void SetConstraintCount(int v) { SetProperty(m_ConstraintCount, v < 1 ? 1 : v); }

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
    std::unique_ptr<engine::Component> Clone() const override;

    // Everything the placing step needs, computed once per vertical pass.
    struct GridPlan {
        int childCount = 0;
        int cellCountX = 1, cellCountY = 1;        // how many cells fit (or the fixed counts)
        int cellsPerMainAxis = 1;                  // line length along the start axis
        int actualCellCountX = 1, actualCellCountY = 1;  // cells actually used
        engine::Vector2 cellSize{}, spacing{};
        engine::Vector2 requiredSpace{};           // of the used cells, without padding
        engine::Vector2 startOffset{};             // from the left and top edges
        int cornerX = 0, cornerY = 0;              // 1: the start corner is on the right / bottom
    };

protected:
    // Values used by the layout; a derived grid may look them up by child count.
    virtual engine::Vector2 EffectiveCellSize() const { return m_CellSize; }
    virtual engine::Vector2 EffectiveSpacing() const { return m_Spacing; }
    virtual int EffectiveConstraintCount() const { return m_ConstraintCount < 1 ? 1 : m_ConstraintCount; }

    // Horizontal pass: every child anchored at the top left and sized to the cell.
    virtual void SizeChildren();
    // The number of cells along each axis (fixed counts, or how many fit).
    virtual void ComputeCellCounts(GridPlan& plan) const;
    // The used cells along each axis, and the main-axis line length.
    virtual void ComputeActualCounts(GridPlan& plan) const;
    // The required space and the start offset of the block of used cells.
    virtual void ComputeStartOffset(GridPlan& plan) const;
    // The grid cell (column, row) of child `index`, start corner applied.
    virtual void CellOf(int index, const GridPlan& plan, int& x, int& y) const;
    // Places every child at its cell.
    virtual void PlaceChildren(const GridPlan& plan);
    // The whole vertical pass: plan, then place.
    virtual void SetCellsAlongAxis(int axis);
    GridPlan MakePlan() const;

    Corner m_StartCorner = Corner::UpperLeft;
    Axis m_StartAxis = Axis::Horizontal;
    engine::Vector2 m_CellSize{100, 100};
    engine::Vector2 m_Spacing{0, 0};
    Constraint m_Constraint = Constraint::Flexible;
    int m_ConstraintCount = 2;
};

}  // namespace ui
