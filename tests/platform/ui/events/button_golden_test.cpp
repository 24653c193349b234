// A tinted button in each state, drawn through the software rasteriser and compared pixel by
// pixel with golden/events/button_states.png (regenerate with scripts/render-goldens), and the
// sprite swap transition.
#include <memory>
#include <vector>

#include "event_fixture.h"
#include "platform/content/assets.h"
#include "platform/engine/device.h"
#include "platform/render/golden_image.h"
#include "platform/render/graphics.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic_raycaster.h"
#include "platform/ui/image.h"
#include "ui_gallery.h"

namespace uitest {
namespace {

class ButtonGoldenTest : public EventFixture {};

TEST_F(ButtonGoldenTest, ATintedButtonInEachState) {
    // Five buttons of 24 x 16 with 4 pixels between them: normal, highlighted (the mouse over it),
    // pressed (a finger on it), selected, disabled.
    engine::Device::SetScreenSize(144, 24);
    auto* root = engine::SceneObject::Create("Buttons", {.rect = true});
    root->AddComponent<ui::Canvas>();
    root->AddComponent<ui::GraphicRaycaster>();
    auto* background = MakeRect("background", root, {144, 24})->AddComponent<ui::Image>();
    background->SetColor({0.12f, 0.12f, 0.15f, 1});
    background->SetRaycastTarget(false);
    ui::ColorBlock colors;
    colors.normalColor = {1, 1, 1, 1};
    colors.highlightedColor = {1, 1, 0.55f, 1};
    colors.pressedColor = {0.55f, 0.6f, 1, 1};
    colors.selectedColor = {0.55f, 1, 0.6f, 1};
    colors.disabledColor = {1, 0.5f, 0.5f, 0.5f};
    std::vector<ui::Button*> buttons;
    for (int i = 0; i < 5; ++i) {
        auto* image = MakeRect("button", root, {24, 16}, {-56.0f + 28 * i, 0})->AddComponent<ui::Image>();
        image->SetSprite(FramedSprite());
        image->SetType(ui::ImageType::Sliced);
        auto* button = image->sceneObject().AddComponent<ui::Button>();
        button->SetColors(colors);
        buttons.push_back(button);
    }
    Frame();  // the overlay canvas takes the screen's place
    // Screen x of button i's centre: 16 + 28 i.
    Mouse({44, 12}, false);                                                  // over the second
    Frame({engine::Touch{0, {72, 12}, {}, engine::TouchPhase::Began, 1}});  // the third held
    system->SetSelectedObject(&buttons[3]->sceneObject());
    buttons[4]->SetInteractable(false);
    for (int i = 0; i < 10; ++i) Frame({engine::Touch{0, {72, 12}, {}, engine::TouchPhase::Stationary, 1}});
    const State want[] = {State::Normal, State::Highlighted, State::Pressed, State::Selected, State::Disabled};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(buttons[i]->currentSelectionState(), want[i]) << i;
    const render::FrameBuffer& screen = render::Screen::buffer();
    EXPECT_EQ(rendertest::MatchGoldenIn("tests/platform/ui/golden/events", "button_states", screen.width(), screen.height(), screen.color()), "");
}

std::shared_ptr<const content::Sprite> Solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> px(4 * 4 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    return std::make_shared<content::Sprite>(std::make_shared<content::Texture2D>(4, 4, std::move(px)), engine::Rect{0, 0, 4, 4},
                                             engine::Vector2{0.5f, 0.5f});
}

TEST_F(ButtonGoldenTest, SpriteSwapShowsEachStatesSprite) {
    ui::Canvas* canvas = MakeCanvas();
    auto* image = MakeRect("button", &canvas->sceneObject(), {100, 100})->AddComponent<ui::Image>();
    const auto own = Solid(255, 255, 255), pressed = Solid(0, 0, 255), disabled = Solid(90, 90, 90);
    image->SetSprite(own);
    auto* button = image->sceneObject().AddComponent<ui::Button>();
    button->SetTransition(ui::Selectable::Transition::SpriteSwap);
    ui::SpriteState sprites;
    sprites.pressedSprite = pressed;
    sprites.disabledSprite = disabled;
    button->SetSpriteState(sprites);
    EXPECT_EQ(button->image(), image);
    TouchDown({200, 200});
    EXPECT_EQ(image->activeSprite(), pressed);
    TouchUp({200, 200});
    EXPECT_EQ(image->activeSprite(), own);  // selected has no sprite of its own: the image's
    button->SetInteractable(false);
    EXPECT_EQ(image->activeSprite(), disabled);
    button->SetTransition(ui::Selectable::Transition::ColorTint);  // the swap is undone
    EXPECT_EQ(image->activeSprite(), own);
}

}  // namespace
}  // namespace uitest
