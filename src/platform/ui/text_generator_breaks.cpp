/*
 * Decides from two neighbouring code points whether a text line may wrap between them.
 * CanBreakBetween lets the vetoes speak first (no-break characters, a following space, the two
 * punctuation tables) and only then the permissions (a space, a hyphen, CJK text). Nothing is
 * stored, so an answer depends on the pair alone.
 */
#include "platform/ui/text_generator_breaks.h"

#include <string_view>

namespace ui {
namespace {

bool In(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

constexpr std::u32string_view NO_LINE_START =
    U",.;:?!)]}%"
    U"、。，．：；？！）］｝〕〉》」』】〙〗〟’”｠»"
    U"ゝゞーァィゥェォッャュョヮヵヶぁぃぅぇぉっゃゅょゎゕゖㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ々〻"
    U"‐゠–〜～…‥・･：；！？％"
    U"ｧｨｩｪｫｯｬｭｮｰ";
constexpr std::u32string_view NO_LINE_END = U"([{$（［｛〔〈《「『【〘〖〝‘“｟«￥＄£¥";

}  // namespace

bool IsBreakingSpace(char32_t c) {
    // The ranges stop at 0x2006 and resume at 0x2008 because 0x2007 is one of the no-break
    // characters.
    return c == U' ' || c == U'\t' || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200B) ||
           c == 0x205F || c == 0x3000;
}

bool IsNoBreak(char32_t c) { return c == 0x00A0 || c == 0x2007 || c == 0x2011 || c == 0x202F || c == 0x2060 || c == 0xFEFF; }

bool IsCjkBreakable(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) ||   // radicals
           (c >= 0x3000 && c <= 0x303F) ||   // CJK symbols and punctuation
           (c >= 0x3040 && c <= 0x30FF) ||   // kana
           (c >= 0x3100 && c <= 0x31FF) ||   // bopomofo, kana extensions
           (c >= 0x3200 && c <= 0x4DBF) ||   // enclosed, compatibility, extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||   // unified ideographs
           (c >= 0xF900 && c <= 0xFAFF) ||   // compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) ||   // compatibility forms
           (c >= 0xFF00 && c <= 0xFFEF) ||   // full-width and half-width forms
           (c >= 0x20000 && c <= 0x3FFFF);   // supplementary ideographic planes
}

bool IsNoLineStart(char32_t c) { return In(NO_LINE_START, c); }
bool IsNoLineEnd(char32_t c) { return In(NO_LINE_END, c); }

bool CanBreakBetween(char32_t before, char32_t after) {
    if (IsNoBreak(before) || IsNoBreak(after)) return false;
    if (IsBreakingSpace(after)) return false;  // wrap after the whole run of spaces
    // Tested before the space rule, so a closing bracket is not wrapped to a new line even when a
    // space precedes it.
    if (IsNoLineStart(after) || IsNoLineEnd(before)) return false;
    if (IsBreakingSpace(before)) return true;
    // A hyphen before an ASCII digit holds, so "-5" and "10-20" stay whole, while "well-known" may
    // wrap after its hyphen.
    if (before == U'-' || before == 0x2010) return after < U'0' || after > U'9';
    return IsCjkBreakable(before) || IsCjkBreakable(after);
}

}  // namespace ui
