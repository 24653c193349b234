/*
 * Stateless helpers that compare, trim and check header text and shorten URLs for the log.
 * Letters, digits and blanks are matched as plain ASCII, so the process locale cannot change a
 * result.
 */
#include "platform/engine/web_text.h"

#include <algorithm>
#include <cstring>

namespace engine::webdetail {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

bool IsToken(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        // strchr also finds the NUL that ends its set, so '\0' is ruled out first; otherwise a
        // name with an embedded NUL would pass.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c));
        if (!ok) return false;
    }
    return true;
}

bool HasHeader(const WebHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return EqualsNoCase(h.first, name); });
}

std::string LoggableUrl(const std::string& url) {
    std::string out = url.substr(0, url.find_first_of("?#"));
    size_t scheme = out.find("://");
    size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    size_t at = out.find('@', hostStart);
    if (at != std::string::npos && at < out.find('/', hostStart)) out.erase(hostStart, at + 1 - hostStart);
    return out;
}

}  // namespace engine::webdetail
