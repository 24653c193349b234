/*
 * Takes URLs apart through views: AuthorityPart cuts out the host and port section, SplitHostPort
 * divides it, and ParsePort checks the number. ParseAuthority and ParseUdpUrl build on these
 * three, return nothing for a URL they cannot accept, and put lower-cased copies in their results.
 * The endpoint key made by ParseUdpUrl is what UDP requests and sockets are matched by, so one
 * host and port must give one spelling.
 */
#include "platform/netlib/url.h"

#include <charconv>

#include "platform/netlib/text.h"

namespace netlib {

namespace {

std::optional<std::uint16_t> ParsePort(std::string_view digits) {
    // Five digits cannot overflow unsigned, and 99999 is caught by the range check below.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end test refuses trailing characters, as in "80a".
    if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

struct HostPort {
    std::string_view host;      // as written, brackets removed
    std::string_view hostRaw;   // as written, brackets kept
    std::string_view port;      // may be empty
};

// Splits "host[:port]" / "[v6][:port]".
std::optional<HostPort> SplitHostPort(std::string_view authority) {
    HostPort out;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close == 1) return std::nullopt;
        // For "[::1]:53" close is 4: host is "::1", hostRaw "[::1]" and port "53".
        out.host = authority.substr(1, close - 1);
        out.hostRaw = authority.substr(0, close + 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            out.port = rest.substr(1);
            if (out.port.empty()) return std::nullopt;
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            out.host = authority.substr(0, colon);
            out.port = authority.substr(colon + 1);
            if (out.port.empty()) return std::nullopt;
        } else {
            out.host = authority;
        }
        out.hostRaw = out.host;
        // A second colon suggests an IPv6 address without brackets, where host and port cannot be
        // told apart.
        if (out.host.find(':') != std::string_view::npos) return std::nullopt;
    }
    if (out.host.empty() || !text::IsClean(out.host) || out.host.find_first_of(" /?#@") != std::string_view::npos) {
        return std::nullopt;
    }
    return out;
}

std::string_view AuthorityPart(std::string_view afterScheme) {
    const std::size_t end = afterScheme.find_first_of("/?#");
    std::string_view authority = afterScheme.substr(0, end);
    // The last '@' ends the user info: "user:pw@host:80" becomes "host:80".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    return authority;
}

}  // namespace

std::optional<Authority> ParseAuthority(std::string_view url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    Authority out;
    out.scheme = text::ToLower(url.substr(0, sep));
    const auto hp = SplitHostPort(AuthorityPart(url.substr(sep + 3)));
    if (!hp) return std::nullopt;
    out.host = text::ToLower(hp->host);
    if (!hp->port.empty()) {
        const auto port = ParsePort(hp->port);
        if (!port) return std::nullopt;
        out.port = *port;
    } else if (out.scheme == "http") {
        out.port = 80;
    } else if (out.scheme == "https") {
        out.port = 443;
    }
    return out;
}

std::optional<UdpEndpointAddress> ParseUdpUrl(std::string_view url) {
    constexpr std::string_view scheme = "udp://";
    if (!text::StartsWithNoCase(url, scheme)) return std::nullopt;
    const auto hp = SplitHostPort(AuthorityPart(url.substr(scheme.size())));
    if (!hp || hp->port.empty()) return std::nullopt;
    const auto port = ParsePort(hp->port);
    if (!port) return std::nullopt;
    UdpEndpointAddress out;
    out.host = text::ToLower(hp->host);
    out.port = *port;
    out.key = text::ToLower(hp->hostRaw) + ":" + std::to_string(*port);
    return out;
}

bool UrlHasPrefixKey(std::string_view url, std::string_view key) {
    if (key.empty() || url.size() < key.size() || url.substr(0, key.size()) != key) return false;
    if (url.size() == key.size() || key.back() == '/') return true;
    const char next = url[key.size()];
    return next == '/' || next == '?' || next == '#';
}

}  // namespace netlib
