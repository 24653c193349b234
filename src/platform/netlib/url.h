// The few URL pieces the library needs: the authority of HTTP URLs (for pre-resolved names and the
// log) and the endpoint of "udp://host:port" URLs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace netlib {

struct Authority {
    std::string scheme;  // lower-case, without "://"
    std::string host;    // lower-case, IPv6 without brackets
    std::uint16_t port = 0;  // the URL's port, or the scheme's default (80, 443; 0 when unknown)
};

// scheme "://" [userinfo "@"] host [":" port] ... ; nullopt when there is no usable host or port.
std::optional<Authority> ParseAuthority(std::string_view url);

// A UDP endpoint as written in a "udp://host:port" URL. `key` names the endpoint across the
// library's threads: lower-case host (brackets kept for IPv6) + ":" + port.
struct UdpEndpointAddress {
    std::string host;  // without brackets
    std::uint16_t port = 0;
    std::string key;
};
std::optional<UdpEndpointAddress> ParseUdpUrl(std::string_view url);

// True when url starts with key and the key ends at a boundary of the URL (end, '/', '?', '#'),
// or the key itself ends with '/'.
bool UrlHasPrefixKey(std::string_view url, std::string_view key);

}  // namespace netlib
