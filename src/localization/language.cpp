/*
 * Converts two enums to text and back, with one name table for each. ToString writes the decimal
 * number of a value that has no name, and the parsers accept a number as well as a name, so
 * unlisted values can still be written and read.
 */
#include "localization/language.h"

#include <array>
#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

namespace {

constexpr std::array<std::pair<Language, const char*>, 9> LANGUAGES = {{
    {Language::ZH_TW, "ZH_TW"}, {Language::EN_US, "EN_US"}, {Language::ES, "ES"}, {Language::FR, "FR"}, {Language::DE, "DE"},
    {Language::KO, "KO"}, {Language::JA, "JA"}, {Language::PT, "PT"}, {Language::IT, "IT"},
}};

constexpr std::array<std::pair<RivoMaterialType, const char*>, 6> MATERIAL_TYPES = {{
    {RivoMaterialType::Default, "Default"}, {RivoMaterialType::Activity, "Activity"},
    {RivoMaterialType::WindowTitle, "WindowTitle"}, {RivoMaterialType::ArtText, "ArtText"},
    {RivoMaterialType::StarterBundle, "StarterBundle"}, {RivoMaterialType::CommonDesc, "CommonDesc"},
}};

// std::from_chars takes a leading minus but no plus, so one plus is dropped first: "+5" gives 5.
// On failure out is left as it was.
bool ParseInt32(std::string_view text, std::int32_t& out) {
    if (text.empty()) return false;
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+') return false;
    // The wider type lets 2147483648 be read and then refused by the range check.
    long long value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Parsing must reach the end of the text, so "5x" and "5 " fail.
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

// Names are tried first and are case-sensitive: "EN_US" matches, while "en_us" is also no number
// and fails. A number is not looked up in the table, so success does not prove a listed member;
// for a Language, IsMember tells.
template <class E, std::size_t N>
bool TryParse(std::string_view text, const std::array<std::pair<E, const char*>, N>& names, E& out) {
    for (const auto& [value, name] : names)
        if (text == name) {
            out = value;
            return true;
        }
    std::int32_t number = 0;
    if (!ParseInt32(text, number)) return false;
    out = static_cast<E>(number);
    return true;
}

}  // namespace

std::string ToString(Language language) {
    for (const auto& [value, name] : LANGUAGES)
        if (value == language) return name;
    return std::to_string(static_cast<std::int32_t>(language));
}

std::string ToString(RivoMaterialType type) {
    for (const auto& [value, name] : MATERIAL_TYPES)
        if (value == type) return name;
    return std::to_string(static_cast<std::int32_t>(type));
}

bool IsMember(Language language) {
    for (const auto& entry : LANGUAGES)
        if (entry.first == language) return true;
    return false;
}

bool TryParseLanguage(std::string_view text, Language& out) { return TryParse(text, LANGUAGES, out); }

bool TryParseRivoMaterialType(std::string_view text, RivoMaterialType& out) { return TryParse(text, MATERIAL_TYPES, out); }
