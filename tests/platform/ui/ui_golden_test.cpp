// The UI gallery drawn through the software rasteriser, compared pixel by pixel with the goldens
// in golden/core (regenerate with scripts/render-goldens): each image type, nested masks, a
// scaled canvas at 9:16 and 9:21, a safe area.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/content/assets.h"
#include "platform/engine/device.h"
#include "platform/engine/node.h"
#include "platform/render/graphics.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_scaler.h"
#include "platform/ui/image.h"
#include "platform/ui/raw_image.h"
#include "platform/render/golden_image.h"
#include "ui_fixture.h"
#include "ui_gallery.h"

namespace {

using ui::Image;
using ui::ImageType;

// Compares drawn UI frames with stored golden images. Each test sets the device's screen size
// before it builds a gallery scene, runs one frame so that the scene is drawn, then calls Expect.
// Expect reads the size and colours from the shared screen buffer, so it judges whatever the last
// frame left there. The matcher answers with a string, and an empty one means a match.
class UiGolden : public uitest::UiTest {
protected:
    void Expect(const std::string& name) {
        const render::FrameBuffer& screen = render::Screen::buffer();
        EXPECT_EQ(rendertest::MatchGoldenIn("tests/platform/ui/golden/core", name, screen.width(), screen.height(), screen.color()), "");
    }
};

TEST_F(UiGolden, EachImageType) {
    engine::Device::SetScreenSize(128, 96);
    uitest::BuildImageTypes();
    Frames(1);
    Expect("image_types");
}

TEST_F(UiGolden, ScaledCanvasAt9x16And9x21) {
    for (auto [w, h, name] : {std::tuple{90, 160, "scaled_9x16"}, std::tuple{90, 210, "scaled_9x21"}}) {
        engine::Device::SetScreenSize(w, h);
        engine::SceneObject* root = uitest::BuildScaledScreen();
        Frames(1);
        Expect(name);
        // Both sizes draw into the same screen buffer. The first canvas is destroyed at once and a
        // frame is run without it, so that it cannot appear in the second image.
        engine::DestroyImmediate(root);
        Frames(1);
    }
}

TEST_F(UiGolden, NestedMasks) {
    engine::Device::SetScreenSize(96, 96);
    uitest::BuildNestedMasks();
    Frames(1);
    Expect("nested_masks");
}

TEST_F(UiGolden, SafeArea) {
    engine::Device::SetScreenSize(90, 160);
    // The margins differ on purpose: 10 pixels at one end and 160 - 10 - 136 = 14 at the other, so
    // a vertically flipped area would not match.
    engine::Device::SetSafeArea({0, 10, 90, 136});
    uitest::BuildSafeArea();
    Frames(1);
    Expect("safe_area");
}

}  // namespace
