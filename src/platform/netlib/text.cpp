/*
 * Checks and converts short pieces of text byte by byte, using ASCII rules only and no locale. The
 * checks accept or refuse a value as a whole and change nothing; IsValidHeaderLine hands the part
 * before the separator to IsToken. The case-insensitive compares fold both sides through
 * LowerAscii.
 */
#include "platform/netlib/text.h"

#include <cstdio>

namespace netlib::text {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsTokenChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
        case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

}  // namespace

bool IsClean(std::string_view value) {
    // Unsigned bytes keep UTF-8 text legal: as a signed char, 0xC3 would be negative and fall
    // under the 0x20 test.
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool IsValidHeaderLine(std::string_view line) {
    for (unsigned char c : line) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    const std::size_t sep = line.find_first_of(":;");
    if (sep == std::string_view::npos || sep == 0) return false;
    // The name must be a token, so "X-A: 1" passes with "X-A", while "X A: 1" fails on the space.
    return IsToken(line.substr(0, sep));
}

bool IsToken(std::string_view value) {
    if (value.empty()) return false;
    for (unsigned char c : value) {
        if (!IsTokenChar(c)) return false;
    }
    return true;
}

bool IsValidRange(std::string_view value) {
    if (value.empty()) return false;
    for (char c : value) {
        if (!((c >= '0' && c <= '9') || c == '-' || c == ',')) return false;
    }
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The result is a view into line and must not outlive its text; without a separator the whole
// trimmed line is the name.
std::string_view HeaderName(std::string_view line) {
    const std::size_t sep = line.find_first_of(":;");
    std::string_view name = sep == std::string_view::npos ? line : line.substr(0, sep);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    return name;
}

void AppendJsonString(std::string& out, std::string_view value) {
    out.push_back('"');
    for (unsigned char c : value) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    // Bytes from 0x80 up pass unchanged, so the literal is valid JSON only when
                    // value is valid UTF-8.
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

std::string ToLower(std::string_view value) {
    std::string out(value);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

}  // namespace netlib::text
