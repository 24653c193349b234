/*
 * Finds matched pairs of markup tags in UTF-16 text and parses the values of basic ones.
 * ParseMarkup scans once, keeps open tags on a stack, and asks the caller's acceptor which opening
 * tags count; anything refused or malformed simply stays text. AcceptBasicTag can serve as that
 * acceptor, and uses the colour and size parsers to check values.
 */
#include "platform/ui/rich_text_markup.h"

#include <algorithm>
#include <array>

namespace ui {
namespace {

constexpr std::size_t MAX_TAG_LENGTH = 128;

// An opening tag waiting for its close: start is the index of its first bracket, end is one past
// its last.
struct OpenTag {
    std::u16string name, value;
    int start, end;
};

bool IsNameChar(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' || c == u'_'; }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    c = Lower(c);
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Splits the inside of <...> into a name and a value; false when it is not a tag's shape.
bool ReadTag(std::u16string_view inside, bool& closing, std::u16string& name, std::u16string& value) {
    closing = !inside.empty() && inside[0] == u'/';
    if (closing) inside.remove_prefix(1);
    std::size_t i = 0;
    while (i < inside.size() && IsNameChar(inside[i])) name.push_back(Lower(inside[i++]));
    if (name.empty()) return false;
    if (i == inside.size()) return true;
    // A closing tag may hold nothing but its name, and even a space after a name makes the whole
    // thing plain text.
    if (closing || inside[i] != u'=') return false;
    std::u16string_view v = inside.substr(i + 1);
    // Quotes go only as a matching pair. The size test keeps a lone quote character from being
    // taken as both ends.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    value.assign(v);
    return !value.empty();
}

}  // namespace

std::vector<MarkupPair> ParseMarkup(std::u16string_view text, const MarkupAcceptor& accept) {
    std::vector<MarkupPair> pairs;
    std::vector<OpenTag> stack;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'<') continue;
        const std::size_t close = text.find(u'>', i + 1);
        // With no closing bracket left in the text, no later tag can be complete either.
        if (close == std::u16string_view::npos) break;
        // Only this bracket is given up. The scan resumes at the next character, so a stray
        // bracket does not hide a real tag after it.
        if (close - i - 1 > MAX_TAG_LENGTH) continue;
        bool closing = false;
        std::u16string name, value;
        if (!ReadTag(text.substr(i + 1, close - i - 1), closing, name, value)) continue;
        if (!closing) {
            if (accept(name, value)) {
                stack.push_back({std::move(name), std::move(value), static_cast<int>(i), static_cast<int>(close + 1)});
                // Jumps to the end of the tag, so brackets within it are not scanned again. An
                // accepted tag that is never closed yields no pair.
                i = close;
            }
            continue;
        }
        // Only the innermost open tag can be closed. With b and i opened in that order, a closing
        // b is ignored, the closing i then makes a pair, and b stays unpaired unless closed again
        // later.
        if (!stack.empty() && stack.back().name == name) {
            OpenTag& open = stack.back();
            pairs.push_back({std::move(open.name), std::move(open.value), open.start, open.end, static_cast<int>(i),
                             static_cast<int>(close + 1)});
            stack.pop_back();
            i = close;
        }
    }
    // Pairs were added as they closed, inner before outer; sorting by opening position puts the
    // outer one first.
    std::sort(pairs.begin(), pairs.end(), [](const MarkupPair& a, const MarkupPair& b) { return a.openStart < b.openStart; });
    return pairs;
}

std::optional<engine::Color32> ParseMarkupColor(std::u16string_view v) {
    if (!v.empty() && v[0] == u'#') {
        v.remove_prefix(1);
        std::array<int, 8> d{};
        // Reads at most eight digits to stay inside the array; longer values are refused by the
        // switch on the full length.
        for (std::size_t k = 0; k < v.size() && k < d.size(); ++k)
            if ((d[k] = HexDigit(v[k])) < 0) return std::nullopt;
        auto byte = [&](int hi, int lo) { return static_cast<std::uint8_t>(hi * 16 + lo); };
        switch (v.size()) {
            // Short forms double each digit: f80 becomes ff, 88, 00, that is 255, 136, 0. Without
            // alpha digits the colour is opaque.
            case 3: return engine::Color32{byte(d[0], d[0]), byte(d[1], d[1]), byte(d[2], d[2]), 255};
            case 4: return engine::Color32{byte(d[0], d[0]), byte(d[1], d[1]), byte(d[2], d[2]), byte(d[3], d[3])};
            case 6: return engine::Color32{byte(d[0], d[1]), byte(d[2], d[3]), byte(d[4], d[5]), 255};
            case 8: return engine::Color32{byte(d[0], d[1]), byte(d[2], d[3]), byte(d[4], d[5]), byte(d[6], d[7])};
            default: return std::nullopt;
        }
    }
    struct Named {
        const char16_t* name;
        std::uint32_t rgb;
    };
    static constexpr Named NAMES[] = {
        {u"black", 0x000000}, {u"blue", 0x0000ff},    {u"brown", 0xa52a2a},     {u"cyan", 0x00ffff},   {u"darkblue", 0x0000a0},
        {u"fuchsia", 0xff00ff}, {u"green", 0x008000}, {u"grey", 0x808080},      {u"lightblue", 0xadd8e6}, {u"lime", 0x00ff00},
        {u"magenta", 0xff00ff}, {u"maroon", 0x800000}, {u"navy", 0x000080},     {u"olive", 0x808000},  {u"orange", 0xffa500},
        {u"purple", 0x800080}, {u"red", 0xff0000},    {u"silver", 0xc0c0c0},    {u"teal", 0x008080},   {u"white", 0xffffff},
        {u"yellow", 0xffff00}};
    std::u16string lower(v);
    for (char16_t& c : lower) c = Lower(c);
    // Each name is stored as red, green, blue from the high byte down: orange, 0xffa500, comes out
    // as 255, 165, 0.
    for (const Named& n : NAMES)
        if (lower == n.name)
            return engine::Color32{static_cast<std::uint8_t>(n.rgb >> 16), static_cast<std::uint8_t>((n.rgb >> 8) & 0xff),
                                   static_cast<std::uint8_t>(n.rgb & 0xff), 255};
    return std::nullopt;
}

std::optional<int> ParseMarkupSize(std::u16string_view v) {
    // Three digits at most keep n below 1000, so the sum cannot overflow.
    if (v.empty() || v.size() > 3) return std::nullopt;
    int n = 0;
    for (char16_t c : v) {
        if (c < u'0' || c > u'9') return std::nullopt;
        n = n * 10 + (c - u'0');
    }
    // Sizes 1 to 500 pass: 042 reads as 42, while 0 and 501 are refused.
    if (n < 1 || n > 500) return std::nullopt;
    return n;
}

// Names are compared in lower case, as ReadTag delivers them. A value on b or i, or one that does
// not parse for color or size, refuses the tag.
bool AcceptBasicTag(std::u16string_view name, std::u16string_view value) {
    if (name == u"b" || name == u"i") return value.empty();
    if (name == u"color") return ParseMarkupColor(value).has_value();
    if (name == u"size") return ParseMarkupSize(value).has_value();
    return false;
}

}  // namespace ui
