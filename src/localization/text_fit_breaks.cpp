#include "localization/text_fit_breaks.h"

#include <algorithm>
#include <vector>

#include "platform/ui/text_generator_utf16.h"

namespace textfit {
namespace {

// The characters of the pattern: the alternatives between "(" and ")", each an escaped character.
std::vector<char16_t> PatternCharacters() {
    const std::u16string pattern = ui::Utf8ToUtf16(strRegex);
    std::vector<char16_t> out;
    for (std::size_t i = 1; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == u'\\' && i + 2 < pattern.size()) out.push_back(pattern[++i]);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool IsLineFeed(char16_t c) { return c == u'\n'; }

// Scans back from `from` over punctuation; inserts a line feed before the first other character
// when it is not at the start and neither it nor the one before is a line feed.
bool BreakBefore(std::u16string& text, long from) {
    long i = from;
    while (i >= 0 && IsPunctuation(text[static_cast<std::size_t>(i)])) --i;
    // Never between the two halves of a surrogate pair.
    if (i > 0 && ui::IsLowSurrogate(text[static_cast<std::size_t>(i)]) && ui::IsHighSurrogate(text[static_cast<std::size_t>(i - 1)])) --i;
    if (i <= 0) return false;
    const auto at = static_cast<std::size_t>(i);
    if (IsLineFeed(text[at]) || IsLineFeed(text[at - 1])) return false;
    text.insert(at, 1, u'\n');
    return true;
}

}  // namespace

bool IsPunctuation(char16_t c) {
    static const std::vector<char16_t> characters = PatternCharacters();
    return std::binary_search(characters.begin(), characters.end(), c);
}

bool RepairFirstLine(std::u16string& text, std::span<const int> lineStarts) {
    if (lineStarts.size() <= 1) return false;
    const long size = static_cast<long>(text.size());
    // Starts that go backwards or past the end belong to another text: no repair.
    for (std::size_t line = 0; line < lineStarts.size(); ++line)
        if (lineStarts[line] < 0 || lineStarts[line] > size || (line > 0 && lineStarts[line] < lineStarts[line - 1])) return false;
    for (std::size_t line = 1; line < lineStarts.size(); ++line) {
        const long s = lineStarts[line];
        if (s < 2 || s == size || !IsPunctuation(text[static_cast<std::size_t>(s)])) continue;
        if (IsLineFeed(text[static_cast<std::size_t>(s - 1)])) {
            // An explicit break before the marks: drop it and break before the character ahead.
            text.erase(static_cast<std::size_t>(s - 1), 1);
            BreakBefore(text, s - 2);
            return true;
        }
        return BreakBefore(text, s - 1);
    }
    return false;
}

}  // namespace textfit
