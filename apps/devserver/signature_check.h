// The server side of the client's message signatures, written from the wire format alone (it does
// not reuse the client's signing code, so a client-side mistake shows up as a failed check):
// - "Signature" header of API requests: HMAC-SHA256 over the canonical request, key chained from
//   the secret, the user id, the body length and the HTTP label;
// - the 16-byte MD5 trailer of API datagrams.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

struct SignedRequest {
    std::string method;
    std::string path;   // as on the request line (escaped), without the query
    std::string query;  // after "?", "" when none
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    std::string body;   // as received (compressed bodies are signed compressed)
};

struct SignatureKeys {
    std::string secret;
    std::string httpLabel;
    std::string udpLabel;
    static SignatureKeys FromBuildSettings();
};

// Checks the request's "Signature" header for the given user id. On failure `why` says what
// did not match.
bool VerifyHttpSignature(const SignedRequest& request, std::uint64_t userId, const SignatureKeys& keys,
                         std::string& why);

// Checks an API datagram: the last 16 bytes are MD5(rest + secret + userId + bodyLength + label).
// Tries each body length in `bodyLengths` (the server knows it from the message type; the dev
// server accepts the usual candidates).
bool VerifyDatagramTrailer(std::string_view datagram, std::uint64_t userId, const std::vector<std::int32_t>& bodyLengths,
                           const SignatureKeys& keys);

// Builds a trailer (the dev server's own tests and answers).
std::string DatagramTrailer(std::string_view datagram, std::uint64_t userId, std::int32_t bodyLength,
                            const SignatureKeys& keys);

}  // namespace devserver
