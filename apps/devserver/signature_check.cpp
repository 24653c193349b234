/*
 * Recomputes the signatures of HTTP requests and UDP datagrams from the build's keys and compares
 * them with what was sent. For HTTP, the request is reduced to a canonical text, its hash goes
 * into a second text with the header's own fields, and a chain of HMACs signs that. Datagrams use
 * a single MD5 over the payload and key material instead. Both depend on the player id and body
 * length, so the caller must supply the same values the sender used.
 */
#include "signature_check.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "util/build_settings.h"

namespace devserver {
namespace {

std::string Hex(const unsigned char* data, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

std::string Sha256Hex(std::string_view data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return Hex(digest, sizeof digest);
}

// Returns the raw 32 digest bytes, not hex, because the result serves as the key of the next step.
std::string Hmac(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &len);
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Empty parts are kept: "a,,b" gives three, and an empty string gives one empty part rather than
// none.
std::vector<std::string> Split(std::string_view s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        parts.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

SignatureKeys SignatureKeys::FromBuildSettings() {
    return {std::string(buildsettings::SignatureSecret()), std::string(buildsettings::SignatureHttpLabel()),
            std::string(buildsettings::SignatureUdpLabel())};
}

bool VerifyHttpSignature(const SignedRequest& request, std::uint64_t userId, const SignatureKeys& keys,
                         std::string& why) {
    const std::string* headerValue = nullptr;
    for (const auto& [name, value] : request.headers)
        if (Lower(name) == "signature") headerValue = &value;
    if (!headerValue) {
        why = "no Signature header";
        return false;
    }
    // "HMAC-SHA256;date;names;SIGNED-PAYLOAD;signature[;addition]"
    const std::vector<std::string> parts = Split(*headerValue, ';');
    if (parts.size() < 5 || parts[0] != "HMAC-SHA256" || parts[3] != "SIGNED-PAYLOAD") {
        why = "malformed Signature header";
        return false;
    }
    const std::string& date = parts[1];
    const std::string& names = parts[2];
    const std::string& signature = parts[4];
    std::string addition;
    // Semicolons inside the addition were split too, so the pieces are joined again: "x" and "y"
    // become "x;y".
    for (std::size_t i = 5; i < parts.size(); ++i) addition += (i > 5 ? ";" : "") + parts[i];

    // Trailing slashes do not count: "/api/x/" signs as "/api/x", and "/" as an empty path.
    std::string path = request.path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    std::string_view query = request.query;
    while (!query.empty() && query.front() == '?') query.remove_prefix(1);

    // One line each for method, path and query, then the signed headers in the order the client
    // listed them, then the body's hash. An empty query still takes up its line.
    std::string canonical = request.method + "\n" + path + "\n" + std::string(query) + "\n";
    std::set<std::string> seen;
    // Without the check for an empty list, Split would yield one empty name and the request would
    // fail as missing a header.
    for (const std::string& name : names.empty() ? std::vector<std::string>{} : Split(names, ',')) {
        if (!seen.insert(name).second) {
            why = "a signed name appears twice";
            return false;
        }
        // Only the request's header names are lowercased, so a name listed with capitals finds
        // nothing and is refused.
        const std::string* value = nullptr;
        for (const auto& [n, v] : request.headers)
            if (Lower(n) == name) { value = &v; break; }  // the first of names differing in case
        if (!value) {
            why = "signed header " + name + " is missing";
            return false;
        }
        canonical += name + ":" + *value + "\n";
    }
    canonical += Sha256Hex(request.body);

    std::string toSign = "HMAC-SHA256\n" + date + "\n" + names + "\nSIGNED-PAYLOAD\n";
    // Without an addition its line stays empty, so the hash below still lands on the same line.
    if (!addition.empty()) toSign += addition;
    toSign += "\n" + Sha256Hex(canonical);

    // Each result keys the next HMAC: secret over player id, then body length in decimal, then
    // label, then the text to sign. Changing the order changes every signature.
    const std::string k1 = Hmac(keys.secret, std::to_string(userId));
    const std::string k2 = Hmac(k1, std::to_string(request.body.size()));
    const std::string k3 = Hmac(k2, keys.httpLabel);
    // The temporary string lives until the end of this statement, long enough for Hex to read its
    // 32 bytes.
    const std::string expected = Hex(reinterpret_cast<const unsigned char*>(Hmac(k3, toSign).data()), 32);
    if (expected != signature) {
        why = "signature mismatch";
        return false;
    }
    return true;
}

// `datagram` is the content without its trailer. The key material is appended as text, numbers in
// decimal, and the result is 16 raw bytes.
std::string DatagramTrailer(std::string_view datagram, std::uint64_t userId, std::int32_t bodyLength,
                            const SignatureKeys& keys) {
    std::string input(datagram);
    input += keys.secret + std::to_string(userId) + std::to_string(bodyLength) + keys.udpLabel;
    unsigned char digest[MD5_DIGEST_LENGTH];
    EVP_Digest(input.data(), input.size(), digest, nullptr, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

bool VerifyDatagramTrailer(std::string_view datagram, std::uint64_t userId, const std::vector<std::int32_t>& bodyLengths,
                           const SignatureKeys& keys) {
    // Anything shorter than one MD5 digest cannot hold a trailer, and the subtraction below would
    // wrap around.
    if (datagram.size() < 16) return false;
    const std::string_view payload = datagram.substr(0, datagram.size() - 16);
    const std::string_view trailer = datagram.substr(datagram.size() - 16);
    // The caller passes the body lengths it considers possible and one match is enough; an empty
    // list fails.
    return std::any_of(bodyLengths.begin(), bodyLengths.end(),
                       [&](std::int32_t n) { return DatagramTrailer(payload, userId, n, keys) == trailer; });
}

}  // namespace devserver
