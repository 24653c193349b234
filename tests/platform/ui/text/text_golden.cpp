/*
 * Helpers for golden text pictures: one sets up a draw list over a target, the other compares the
 * finished buffer with the stored picture of that name.
 */
#include "text_golden.h"

#include "platform/render/golden_image.h"  // tests/platform/render

namespace texttest {

std::string MatchTextGolden(const std::string& name, const render::FrameBuffer& picture) {
    return rendertest::MatchGoldenIn("tests/platform/ui/golden/text", name, picture.width(), picture.height(), picture.color());
}

render::DrawList PixelList(render::FrameBuffer& target, engine::Color background) {
    render::DrawList list;
    // One unit is one pixel, counted from the target's lower-left corner.
    list.Reset(&target, target.bounds(),
               engine::Matrix4x4::Ortho(0, static_cast<float>(target.width()), 0, static_cast<float>(target.height()), -1, 1));
    list.clear = {true, true, background};
    list.label = "text golden";
    return list;
}

}  // namespace texttest
