/*
 * Picks apart text received from a server: a header line into name and value, and a Content-Range
 * value into start and total. Both parsers report a bad shape by returning false, and the outputs
 * may be used only after true.
 */
#include "net/header_line.h"

#include <charconv>

namespace NetLib {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

bool SplitHeaderLine(std::string_view line, std::string& lowerName, std::string& value) {
    // The first colon splits the line, so a value may hold more of them: "Host: a:80" gives "host"
    // and "a:80".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view name = Trim(line.substr(0, colon));
    if (name.empty()) return false;
    lowerName.assign(name);
    for (char& c : lowerName)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    value.assign(Trim(line.substr(colon + 1)));
    return true;
}

bool ParseContentRange(std::string_view text, std::int64_t& start, std::int64_t& total) {
    constexpr std::string_view unit = "bytes ";
    if (text.size() < unit.size() || text.substr(0, unit.size()) != unit) return false;
    text.remove_prefix(unit.size());
    const std::size_t dash = text.find('-');
    const std::size_t slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return false;
    const std::string_view first = text.substr(0, dash);
    const auto r1 = std::from_chars(first.data(), first.data() + first.size(), start);
    // The number must fill the whole piece, so "12x" fails although it starts with digits.
    if (r1.ec != std::errc() || r1.ptr != first.data() + first.size() || start < 0) return false;
    const std::string_view last = text.substr(slash + 1);
    if (last == "*") {
        total = -1;
        return true;
    }
    const auto r2 = std::from_chars(last.data(), last.data() + last.size(), total);
    return r2.ec == std::errc() && r2.ptr == last.data() + last.size() && total >= 0;
}

}  // namespace NetLib
