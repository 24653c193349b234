// The line repair of TextFit: no wrapped line may begin with one of the listed punctuation marks.
// One pass repairs the first such line by moving the last character that is not one of them
// down to that line, together with the marks after it. Texts are UTF-16 units, as the text
// layer indexes its line starts. Pure functions, any thread.
#pragma once

#include <span>
#include <string>

namespace textfit {

// The punctuation pattern: one of these characters.
inline constexpr const char* strRegex =
    "(\\…|\\！|\\？|\\，|\\。|\\《|\\》|\\）|\\(|\\)|\\：|\\“|\\‘|\\、|\\；|\\+|\\-|\\·|\\#|\\￥|\\；|\\”|\\【|\\】|\\—|\\<|\\>)";

// Whether `c` is one of the pattern's characters.
bool IsPunctuation(char16_t c);

// One repair pass over `text` laid out with lines starting at `lineStarts` (ascending UTF-16
// indices into `text`). True when it changed the text; false when nothing needs (or can take) a
// repair, including line starts that do not fit the text (a layout of another text).
bool RepairFirstLine(std::u16string& text, std::span<const int> lineStarts);

}  // namespace textfit
