// Grid positions for every start corner, start axis and alignment on a small grid, and the
// grid's reported sizes. Expected cells are a hand-written table; alignment only moves the block.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "layout_fixture.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/layout_utility.h"

namespace {

using engine::RectNode;
using ui::GridLayoutGroup;

class Grid : public layouttest::LayoutTest {
protected:
    void Build(int children) {
        root = &MakeRect("Grid", nullptr, {200, 150});
        grid = root->sceneObject().AddComponent<GridLayoutGroup>();
        grid->SetCellSize({40, 30});
        grid->SetSpacing({10, 5});
        grid->SetPadding({5, 5, 8, 2});
        for (int i = 0; i < children; ++i) kids.push_back(&MakeRect("Cell" + std::to_string(i), root, {7, 7}));
    }
    RectNode* root = nullptr;
    GridLayoutGroup* grid = nullptr;
    std::vector<RectNode*> kids;
};

struct CornerCase {
    GridLayoutGroup::Corner corner;
    GridLayoutGroup::Axis axis;
    std::array<std::array<int, 2>, 5> cells;  // (column, row) of children 0..4
};

TEST_F(Grid, EveryCornerAxisAndAlignmentOnThreeColumns) {
    using C = GridLayoutGroup::Corner;
    using A = GridLayoutGroup::Axis;
    // Five children, three fixed columns. Filling rows first: 3 + 2. Filling columns first: the
    // lines are 2 long (two rows), so the children take three columns of 2, 2, 1.
    const CornerCase cases[] = {
        {C::UpperLeft, A::Horizontal, {{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}}},
        {C::UpperRight, A::Horizontal, {{{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}}}},
        {C::LowerLeft, A::Horizontal, {{{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}}}},
        {C::LowerRight, A::Horizontal, {{{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}}}},
        {C::UpperLeft, A::Vertical, {{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}}}},
        {C::UpperRight, A::Vertical, {{{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}}}},
        {C::LowerLeft, A::Vertical, {{{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}}}},
        {C::LowerRight, A::Vertical, {{{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}}}},
    };
    // The used block is 3 x 40 + 2 x 10 = 140 wide and 2 x 30 + 5 = 65 high, inside 200 x 150
    // less padding (10 across, 10 down): 50 spare across, 75 spare down.
    const float startX[3] = {5, 5 + 25, 5 + 50};
    const float startY[3] = {8, 8 + 37.5f, 8 + 75};
    Build(5);
    grid->SetConstraint(GridLayoutGroup::Constraint::FixedColumnCount);
    grid->SetConstraintCount(3);
    for (const CornerCase& cc : cases) {
        for (int alignment = 0; alignment < 9; ++alignment) {
            grid->SetStartCorner(cc.corner);
            grid->SetStartAxis(cc.axis);
            grid->SetChildAlignment(static_cast<ui::TextAnchor>(alignment));
            UiFrame();
            for (int i = 0; i < 5; ++i) {
                SCOPED_TRACE(testing::Message() << "corner " << static_cast<int>(cc.corner) << " axis "
                                                << static_cast<int>(cc.axis) << " alignment " << alignment << " child " << i);
                EXPECT_BOX(*kids[static_cast<std::size_t>(i)], startX[alignment % 3] + 50 * cc.cells[i][0],
                           startY[alignment / 3] + 35 * cc.cells[i][1], 40, 30);
            }
        }
    }
}

TEST_F(Grid, FlexibleGridFillsWhatFitsAndReportsItsSizes) {
    Build(5);
    UiFrame();
    // Columns that fit: floor((200 - 10 + 10) / 50) = 4, so rows 4 + 1.
    EXPECT_BOX(*kids[3], 5 + 150, 8, 40, 30);
    EXPECT_BOX(*kids[4], 5, 8 + 35, 40, 30);
    // min 1 column: 10 + 50 - 10 = 50; preferred ceil(sqrt 5) = 3 columns: 10 + 150 - 10 = 150;
    // height for 4 columns: 2 rows: 10 + 70 - 5 = 75.
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetMinWidth(*root), 50);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredWidth(*root), 150);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredHeight(*root), 75);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetFlexibleWidth(*root), 0);
}

TEST_F(Grid, FixedRowCountAndDegenerateValues) {
    Build(5);
    grid->SetConstraint(GridLayoutGroup::Constraint::FixedRowCount);
    grid->SetConstraintCount(2);
    UiFrame();
    // Two rows, so ceil(5 / 2) = 3 columns: preferred width 10 + 150 - 10 = 150, height 10 + 70 - 5.
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredWidth(*root), 150);
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredHeight(*root), 75);
    EXPECT_BOX(*kids[4], 5 + 50, 8 + 35, 40, 30);
    grid->SetConstraintCount(0);  // read as 1
    EXPECT_EQ(grid->constraintCount(), 1);
    grid->SetConstraint(GridLayoutGroup::Constraint::Flexible);
    grid->SetCellSize({0, 0});  // cells that take no room: unlimited cells per line, no crash
    grid->SetSpacing({0, 0});
    UiFrame();
    EXPECT_BOX(*kids[4], 5, 8, 0, 0);
}

}  // namespace
