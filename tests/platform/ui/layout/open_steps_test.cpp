// The grid's layout steps and the scroll view's drag and update steps are open to derived
// components: a grid whose cell size depends on the number of children, and a pager that settles
// on whole pages after the scroll view's own update.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine/smooth_damp.h"
#include "platform/engine/time.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/layout_utility.h"
#include "scroll_fixture.h"

namespace {

// Three children get big cells; any other count the normal ones.
class CountedGrid : public ui::GridLayoutGroup {
protected:
    engine::Vector2 EffectiveCellSize() const override {
        return m_RectChildren.size() == 3 ? engine::Vector2{60, 60} : m_CellSize;
    }
};

class OpenSteps : public layouttest::LayoutTest {};

TEST_F(OpenSteps, ADerivedGridReplacesTheEffectiveCellSize) {
    engine::RectNode& root = MakeRect("Grid", nullptr, {300, 300});
    auto* grid = root.sceneObject().AddComponent<CountedGrid>();
    grid->SetCellSize({40, 40});
    std::vector<engine::RectNode*> kids;
    for (int i = 0; i < 4; ++i) kids.push_back(&MakeRect("Cell", &root, {1, 1}));
    kids[3]->sceneObject().SetActive(false);
    UiFrame();
    EXPECT_BOX(*kids[2], 120, 0, 60, 60);  // 3 children: 60-unit cells, third at x 2 x 60
    EXPECT_FLOAT_EQ(ui::LayoutUtility::GetPreferredWidth(root), 2 * 60);  // ceil(sqrt 3) = 2 columns
    kids[3]->sceneObject().SetActive(true);
    UiFrame();
    EXPECT_BOX(*kids[2], 80, 0, 40, 40);
}

// Pages 200 wide: page p is at content x = -200 p. After the scroll view's own late update it
// eases toward the nearest page unless a drag is on.
class Pager : public ui::ScrollRect {
public:
    void OnBeginDrag(ui::PointerEventData& data) override {
        ScrollRect::OnBeginDrag(data);
        m_pageVelocity = 0;
    }

protected:
    void OnEnable() override {
        ScrollRect::OnEnable();
        SetInertia(false);
        SetMovementType(MovementType::Unrestricted);
    }
    void LateUpdate() override {
        ScrollRect::LateUpdate();
        engine::RectNode* c = content();
        const float dt = engine::Time::unscaledDeltaTime();
        if (!c || dragging() || dt <= 0) return;
        const float x = c->anchoredPosition().x;
        const float target = std::round(x / 200) * 200;
        float next = engine::SmoothDamp(x, target, m_pageVelocity, elasticity(), dt);
        if (std::fabs(m_pageVelocity) < 1) {
            next = target;
            m_pageVelocity = 0;
        }
        SetContentAnchoredPosition({next, c->anchoredPosition().y});
    }
    float m_pageVelocity = 0;  // its own: the scroll view clears its velocity without inertia
};

class PagerTest : public layouttest::LayoutTest {};

TEST_F(PagerTest, ADerivedPagerSettlesBackOnTheStartPage) {
    engine::RectNode& view = MakeRect("Pager", nullptr, {200, 100});
    engine::RectNode& content = MakeRect("Pages", &view, {600, 100});
    content.pivot = {1.f / 6, 0.5f};  // at x = 0 the content's left edge is the view's: page 0
    content.SetAnchoredPosition({0, 0});
    auto* pager = view.sceneObject().AddComponent<Pager>();
    pager->SetContent(&content);
    pager->SetVertical(false);
    UiFrame();
    EXPECT_FALSE(pager->inertia());
    ui::PointerEventData e;
    e.position = {0, 0};
    pager->OnBeginDrag(e);
    e.position = {-80, 0};  // 0.4 pages
    pager->OnDrag(e);
    UiFrame();
    EXPECT_NEAR(content.anchoredPosition().x, -80, 1e-3);
    pager->OnEndDrag(e);
    for (int i = 0; i < 120; ++i) UiFrame();
    EXPECT_FLOAT_EQ(content.anchoredPosition().x, 0);
    // Dragged 0.6 pages it settles on page 1.
    e.position = {0, 0};
    pager->OnBeginDrag(e);
    e.position = {-120, 0};
    pager->OnDrag(e);
    UiFrame();
    pager->OnEndDrag(e);
    for (int i = 0; i < 120; ++i) UiFrame();
    EXPECT_FLOAT_EQ(content.anchoredPosition().x, -200);
}

}  // namespace
