// A text element of the loading screen as a front end draws it: the text, the name of its font
// ("" = the element's own) and its local position. The headless client host reads these.
#pragma once

#include <string>

#include "platform/engine/math.h"

struct LoadingText {
    std::string text;
    std::string font;
    engine::Vector3 localPosition{};
};
