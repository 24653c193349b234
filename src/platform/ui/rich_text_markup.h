// Rich-text tags in a UTF-16 text: <name> or <name=value> ... </name>.
//
// Only well-formed pairs are markup: a known name with a value the caller accepts, closed by the
// matching closing tag (innermost first). Anything else (an unknown name, a bad value, an opening
// tag never closed, a closing tag without its opening) stays in the text as written, so an author
// sees the mistake instead of losing text. Values may be quoted ("..." or '...'). Pure functions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/color32.h"

namespace ui {

struct MarkupPair {
    std::u16string name;   // lower case as written ("b", "color", "link")
    std::u16string value;  // after '=', quotes removed; empty without one
    int openStart = 0, openEnd = 0;    // [start, end) of the opening tag, UTF-16 units
    int closeStart = 0, closeEnd = 0;  // of the closing tag
};

// Whether <name=value> (value empty for a bare <name>) is a tag the caller knows.
using MarkupAcceptor = std::function<bool(std::u16string_view name, std::u16string_view value)>;

// The matched pairs ordered by opening position (outer before inner).
std::vector<MarkupPair> ParseMarkup(std::u16string_view text, const MarkupAcceptor& accept);

// Colour values: #RGB, #RGBA, #RRGGBB, #RRGGBBAA, or one of the names black, blue, brown, cyan,
// darkblue, fuchsia, green, grey, lightblue, lime, magenta, maroon, navy, olive, orange, purple,
// red, silver, teal, white, yellow.
std::optional<engine::Color32> ParseMarkupColor(std::u16string_view value);
// Sizes: a whole number of pixels from 1 to 500.
std::optional<int> ParseMarkupSize(std::u16string_view value);

// The tags of plain texts: b, i, color, size.
bool AcceptBasicTag(std::u16string_view name, std::u16string_view value);

}  // namespace ui
