// A scroll list of 50 rows drawn through the software rasteriser at the top, the middle and the
// bottom of its range, compared pixel by pixel with golden/layout (regenerate with
// scripts/render-goldens). Each row's marker is as wide as its index's last digit says and takes
// the colour of its tens, so a wrong row at a place shows.
#include <gtest/gtest.h>

#include <string>

#include "layout_fixture.h"
#include "platform/engine/device.h"
#include "platform/render/golden_image.h"
#include "platform/render/graphics.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/content_size_fitter.h"
#include "platform/ui/image.h"
#include "platform/ui/layout_element_component.h"
#include "platform/ui/mask.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/vertical_layout_group.h"

namespace {

class ScrollListGolden : public layouttest::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        ui::CanvasUpdateRegistry::ResetForTests();
        engine::Device::SetScreenSize(120, 200);
    }
    void TearDown() override {
        LayoutTest::TearDown();
        ui::CanvasUpdateRegistry::ResetForTests();
        engine::Device::ResetForTests();
    }
    static ui::Image* Paint(engine::RectNode& r, engine::Color c) {
        auto* img = r.sceneObject().AddComponent<ui::Image>();
        img->SetColor(c);
        return img;
    }
    void Expect(const std::string& name) {
        const render::FrameBuffer& screen = render::Screen::buffer();
        EXPECT_EQ(rendertest::MatchGoldenIn("tests/platform/ui/golden/layout", name, screen.width(), screen.height(), screen.color()), "");
    }
};

TEST_F(ScrollListGolden, FiftyRowsAtThreeScrollPositions) {
    engine::RectNode& canvas = MakeRect("Canvas", nullptr, {120, 200});
    canvas.sceneObject().AddComponent<ui::Canvas>();
    Paint(MakeRect("Background", &canvas, {120, 200}), {0.12f, 0.12f, 0.15f, 1});
    engine::RectNode& view = MakeRect("Scroll", &canvas, {100, 180});
    engine::RectNode& viewport = MakeRect("Viewport", &view, {100, 180});
    viewport.sceneObject().AddComponent<ui::RectMask2D>();
    engine::RectNode& content = MakeRect("Content", &viewport, {100, 10});
    content.pivot = {0.5f, 1};
    content.SetAnchoredPosition({0, 90});
    Paint(content, {0.25f, 0.25f, 0.3f, 1});
    auto* list = content.sceneObject().AddComponent<ui::VerticalLayoutGroup>();
    list->SetPadding({2, 2, 2, 2});
    list->SetSpacing(2);
    list->SetChildForceExpandHeight(false);
    content.sceneObject().AddComponent<ui::ContentSizeFitter>()->SetVerticalFit(ui::ContentSizeFitter::FitMode::PreferredSize);
    const engine::Color tens[5] = {{0.9f, 0.3f, 0.3f, 1}, {0.9f, 0.7f, 0.2f, 1}, {0.3f, 0.8f, 0.3f, 1},
                                   {0.3f, 0.6f, 0.95f, 1}, {0.8f, 0.4f, 0.9f, 1}};
    for (int i = 0; i < 50; ++i) {
        engine::RectNode& row = MakeRect("Row" + std::to_string(i), &content);
        row.sceneObject().AddComponent<ui::LayoutElement>()->SetPreferredHeight(14);
        Paint(row, i % 2 ? engine::Color{0.85f, 0.85f, 0.88f, 1} : engine::Color{0.7f, 0.7f, 0.75f, 1});
        engine::RectNode& marker = MakeRect("Marker", &row, {6.f + 8 * (i % 10), 8});
        marker.anchorMin = marker.anchorMax = {0, 0.5f};
        marker.pivot = {0, 0.5f};
        marker.SetAnchoredPosition({-46, 0});  // 4 in from the row's left edge
        Paint(marker, tens[i / 10]);
    }
    auto* scroll = view.sceneObject().AddComponent<ui::ScrollRect>();
    scroll->SetViewport(&viewport);
    scroll->SetContent(&content);
    scroll->SetHorizontal(false);
    Frames(1);  // lays the list out (4 + 50 x 14 + 49 x 2 = 802 high) and draws the top
    ASSERT_FLOAT_EQ(content.size().y, 802);
    Expect("scroll_list_top");
    const struct {
        float normalized;
        const char* name;
    } positions[] = {{0.5f, "scroll_list_middle"}, {0, "scroll_list_bottom"}};
    for (const auto& p : positions) {
        scroll->SetVerticalNormalizedPosition(p.normalized);
        Frames(1);
        Expect(p.name);
    }
    EXPECT_NEAR(content.anchoredPosition().y, 90 + 802 - 180, 1e-3);
}

}  // namespace
