// The byte layouts that the game's servers reproduce to verify client messages:
//
// - the "Signature" header of API requests: HMAC-SHA256 over a canonical request (method, escaped
//   path and query as they go on the wire, the request's headers, the body hash), with a signing
//   key chained from the secret, the user id, the body length and the HTTP label;
// - the 16-byte MD5 trailer of API datagrams: MD5 over the payload followed by the secret, the user
//   id, the body length and the UDP label.
//
// Plain functions of their inputs: the secrets come in as arguments (Configured…Keys() gives the
// build's), so golden vectors can be checked whatever the build's secrets are. Nothing here logs a
// secret. Thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "net/digest.h"
#include "net/header_map.h"

namespace NetLib {

// Name of the request header that carries the signature.
inline constexpr std::string_view SignatureHeader = "Signature";
// SHA-256 of empty input, the body hash of a request without a body.
inline constexpr std::string_view EmptyBodyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The path (escaped) and query of a URL as libcurl puts them on the request line, parsed with
// libcurl's own URL parser and the options the network library uses, so that what is signed is
// what is sent: dot segments resolved, bytes outside ASCII in the path percent-encoded, the query as
// written. Returns false when libcurl cannot parse the URL (the library then fails the request).
struct RequestTarget {
    std::string path;   // starts with "/"
    std::string query;  // after the first "?", "" when there is none
};
bool ParseRequestTarget(std::string_view url, RequestTarget& out);

// The host of a URL as libcurl reads it (IPv6 without brackets); "" when there is none.
std::string HostOfUrl(std::string_view url);

// The canonical path and query lines: trailing "/" characters of the path and leading "?"
// characters of the query removed.
std::string_view CanonicalPath(std::string_view path);
std::string_view CanonicalQuery(std::string_view query);

// ServerTime (seconds since 1970-01-01 UTC) as "yyyyMMddTHHmmssZ". Times outside the years
// 0001-9999 are clamped to that range, so the text always has its fixed shape.
std::string FormatSignatureDate(std::int64_t serverTime);

struct HttpSignatureKeys {
    std::string_view secret;  // the signing secret
    std::string_view label;   // the HTTP label of the key chain
    static HttpSignatureKeys Configured();  // the build's values
};

struct HttpSignatureInput {
    std::string_view method;
    std::string_view url;
    const HeaderMap* headers = nullptr;       // may be null: no headers
    const HeaderMap* retryHeaders = nullptr;  // walked first when signing a retry
    std::span<const std::uint8_t> body;       // the body as sent (after compression)
    std::uint64_t userId = 0;
    std::int64_t serverTime = 0;
    std::string_view addition;                // empty: none
};

// Every text of one signature; the strings are reused when the same object signs again.
struct HttpSignature {
    std::string canonicalRequest;
    std::string stringToSign;
    std::string signedNames;  // lower-case names joined by ","
    std::string date;
    std::string signature;    // lower-case hex HMAC
    std::string headerValue;  // the value of the "Signature" header
};

// Signs a request. `signatureHeader` names the header that will carry the result (excluded from
// the canonical request, in any case). With `retry`, the retry headers are walked before the
// headers and hide headers of the same lower-case name. Headers whose value is null are neither
// sent nor signed (and a null retry header hides the header it will replace). Returns false when
// the URL cannot be parsed; the signature is then computed over an empty path and query.
bool ComputeHttpSignature(const HttpSignatureInput& input, std::string_view signatureHeader,
                          const HttpSignatureKeys& keys, bool retry, HttpSignature& out);

struct DatagramSignatureKeys {
    std::string_view secret;  // the signing secret
    std::string_view label;   // the UDP label
    static DatagramSignatureKeys Configured();
};

// The MD5 trailer of an API datagram: MD5(payload + secret + userId + bodyLength + label), the
// numbers in decimal. The datagram on the wire is the payload followed by these 16 bytes.
Md5Digest DatagramTrailer(std::span<const std::uint8_t> payload, std::uint64_t userId,
                          std::int32_t bodyLength, const DatagramSignatureKeys& keys);

}  // namespace NetLib
