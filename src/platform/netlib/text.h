// Small text helpers of the library: input checks, case-insensitive compares, JSON escaping.
#pragma once

#include <string>
#include <string_view>

namespace netlib::text {

// True when the text holds no control character (below 0x20, or 0x7F). Option values that end up
// in a request line or header must pass this, so nobody can smuggle a second line in.
bool IsClean(std::string_view value);
// Header lines additionally refuse CR and LF anywhere (the NUL cannot get past the C string) and
// must have a name before ":" or ";". Tabs are allowed inside values.
bool IsValidHeaderLine(std::string_view line);
// An HTTP method is a token: letters, digits and !#$%&'*+-.^_`|~.
bool IsToken(std::string_view value);
// "0-99,200-": digits, '-' and ','.
bool IsValidRange(std::string_view value);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// The name part of a header line: before the first ':' or ';' (trimmed of blanks).
std::string_view HeaderName(std::string_view line);

// Appends value as a JSON string literal (quotes included).
void AppendJsonString(std::string& out, std::string_view value);

std::string ToLower(std::string_view value);

}  // namespace netlib::text
