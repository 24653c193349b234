// The languages the client offers and the roles of rich-text materials. A language is stored by
// its member name ("EN_US").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class Language : std::int32_t { ZH_TW = 0, EN_US = 1, ES = 2, FR = 3, DE = 4, KO = 5, JA = 6, PT = 7, IT = 8 };

enum class RivoMaterialType : std::int32_t { Default = 0, Activity = 1, WindowTitle = 2, ArtText = 3, StarterBundle = 4, CommonDesc = 5 };

// The member name, or the decimal value for a value that is no member.
std::string ToString(Language language);
std::string ToString(RivoMaterialType type);
bool IsMember(Language language);

// A member name exactly as written (case-sensitive) or a decimal value (optional sign, 32 bits;
// a value that is no member is taken as it is). False for anything else.
bool TryParseLanguage(std::string_view text, Language& out);
bool TryParseRivoMaterialType(std::string_view text, RivoMaterialType& out);
