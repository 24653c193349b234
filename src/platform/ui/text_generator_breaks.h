// Where a line may wrap. Between words (after spaces), after a hyphen, and between any two
// characters of Chinese, Japanese and Korean ideographs, kana and full-width forms, except:
//   - no line starts with closing punctuation, a small kana or a prolonged sound mark
//     ("，。、；：？！）」』】》〉…" and ASCII ",.;:?!)]}%");
//   - no line ends with opening punctuation ("（「『【《〈" and ASCII "([{$");
//   - never next to a no-break character (U+00A0, U+2007, U+2011, U+202F, U+2060, U+FEFF).
// Hangul is wrapped at spaces like Latin text. Pure functions.
#pragma once

namespace ui {

bool IsBreakingSpace(char32_t c);   // a space a line may wrap after (not the no-break ones)
bool IsNoBreak(char32_t c);
bool IsCjkBreakable(char32_t c);    // breakable on either side (subject to the rules above)
bool IsNoLineStart(char32_t c);
bool IsNoLineEnd(char32_t c);
// A line may wrap between `before` and `after`.
bool CanBreakBetween(char32_t before, char32_t after);

}  // namespace ui
