/*
 * Computes the signature header of HTTP requests and the MD5 trailer of datagrams. For HTTP, the
 * URL is split by libcurl and joined with method, headers and body hash into a canonical text; the
 * hash of that text goes into a second text, which is signed with a key derived in three HMAC
 * steps. Working storage is per thread and reused between calls. Byte order, separators and letter
 * case are all part of the result, so a change to any of them changes the signature.
 */
#include "net/message_signature.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "util/build_settings.h"

namespace NetLib {

namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// Strings returned by curl_url_get belong to the caller and must be released with curl_free, not
// delete.
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

constexpr char LF = '\n';

// Independent of the locale, unlike std::tolower: only A to Z change and other bytes pass through,
// so a name gives the same signed text on every device.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void AssignLower(std::string& out, std::string_view text) {
    out.resize(text.size());
    std::transform(text.begin(), text.end(), out.begin(), LowerAscii);
}

void AppendDecimal(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 0000-03-01, so that a leap day ends its year. For 1970-01-01, z = 719468
    // gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day 1, month 1 and year 1969,
    // which the last line raises to 1970.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

// Expects a value that is not negative, since a minus sign would land after the zeros. A longer
// number is not cut.
void AppendPadded(std::string& out, std::int64_t value, int width) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    for (int n = static_cast<int>(result.ptr - digits); n < width; ++n) out.push_back('0');
    out.append(digits, result.ptr);
}

// The names already signed or never to be signed (lower-case). A handful of entries: a linear
// search beats any set, and the storage is reused across signatures.
class NameSet {
public:
    void Reset(std::string_view signatureHeader) {
        m_count = 0;
        Add("content-length");
        Add("transfer-encoding");
        Add("accept-encoding");
        // The carrying header can't cover its own value. It is lower-cased because Contains
        // compares exact bytes.
        std::string& slot = Slot();
        AssignLower(slot, signatureHeader);
    }
    bool Contains(std::string_view lowerName) const {
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_names[i] == lowerName) return true;
        }
        return false;
    }
    void Add(std::string_view lowerName) { Slot().assign(lowerName); }

private:
    std::string& Slot() {
        // Strings past m_count are leftovers of earlier signatures, kept for their capacity;
        // Contains never looks at them. The returned reference is good only until the next call,
        // which may grow the vector.
        if (m_count == m_names.size()) m_names.emplace_back();
        return m_names[m_count++];
    }
    std::vector<std::string> m_names;
    std::size_t m_count = 0;
};

struct Scratch {
    NameSet excluded;
    std::string lowerName;
    RequestTarget target;
};

thread_local Scratch t_scratch;

// Signs headers in the map's own order, without sorting, and keeps the canonical lines and
// signedNames in step. The first entry of a name wins: after a retry header "X-A" with value 2, a
// plain "x-a" with value 1 is skipped and only "x-a:2" is signed.
void WalkHeaders(const HeaderMap* headers, bool hideNullNames, Scratch& scratch, HttpSignature& out) {
    if (!headers) return;
    for (const HeaderEntry& entry : *headers) {
        AssignLower(scratch.lowerName, entry.name);
        if (scratch.excluded.Contains(scratch.lowerName)) continue;
        if (!entry.hasValue) {
            // Not sent, so not signed. A null retry header replaces the header of its name when the
            // retry headers are merged, so that header is not sent either: keep it unsigned.
            if (hideNullNames) scratch.excluded.Add(scratch.lowerName);
            continue;
        }
        out.canonicalRequest.append(scratch.lowerName);
        out.canonicalRequest.push_back(':');
        out.canonicalRequest.append(entry.value);
        out.canonicalRequest.push_back(LF);
        if (!out.signedNames.empty()) out.signedNames.push_back(',');
        out.signedNames.append(scratch.lowerName);
        scratch.excluded.Add(scratch.lowerName);
    }
}

}  // namespace

bool ParseRequestTarget(std::string_view url, RequestTarget& out) {
    // Cleared first, so a failed parse leaves both parts empty instead of those of the previous
    // URL in the reused scratch.
    out.path.clear();
    out.query.clear();
    std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
    if (!handle) return false;
    const std::string text(url);
    // The flags libcurl itself uses when it parses CURLOPT_URL.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return false;
    }
    char* raw = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_PATH, &raw, CURLU_URLENCODE) != CURLUE_OK || !raw) return false;
    std::unique_ptr<char, CurlStringDeleter> path(raw);
    out.path.assign(path.get());
    raw = nullptr;
    // A URL without a query makes this call fail, which is no error: the query stays empty and the
    // result is still true.
    if (curl_url_get(handle.get(), CURLUPART_QUERY, &raw, 0) == CURLUE_OK && raw) {
        std::unique_ptr<char, CurlStringDeleter> query(raw);
        out.query.assign(query.get());
    }
    return true;
}

std::string HostOfUrl(std::string_view url) {
    std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
    if (!handle) return {};
    const std::string text(url);
    // No scheme is guessed here, unlike in ParseRequestTarget, so "example.com/x" yields "".
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
    char* raw = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK || !raw) return {};
    std::unique_ptr<char, CurlStringDeleter> host(raw);
    std::string out(host.get());
    // "[::1]" becomes "::1".
    if (out.size() >= 2 && out.front() == '[' && out.back() == ']') out = out.substr(1, out.size() - 2);
    return out;
}

std::string_view CanonicalPath(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // A view into the argument: "/v1/items//" gives "/v1/items", and the root "/" gives an empty
    // line.
    return path;
}

std::string_view CanonicalQuery(std::string_view query) {
    while (!query.empty() && query.front() == '?') query.remove_prefix(1);
    return query;
}

std::string FormatSignatureDate(std::int64_t serverTime) {
    constexpr std::int64_t kMin = -62135596800;  // 0001-01-01T00:00:00Z
    constexpr std::int64_t kMax = 253402300799;  // 9999-12-31T23:59:59Z
    const std::int64_t t = std::clamp(serverTime, kMin, kMax);
    std::int64_t days = t / 86400;
    std::int64_t secs = t % 86400;
    // Division truncates toward zero, so times before 1970 leave negative seconds. For -1, days 0
    // and secs -1 become day -1 and 86399, giving 19691231T235959Z.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    std::string out;
    out.reserve(16);
    AppendPadded(out, year, 4);
    AppendPadded(out, month, 2);
    AppendPadded(out, day, 2);
    out.push_back('T');
    AppendPadded(out, secs / 3600, 2);
    AppendPadded(out, (secs / 60) % 60, 2);
    AppendPadded(out, secs % 60, 2);
    out.push_back('Z');
    return out;
}

HttpSignatureKeys HttpSignatureKeys::Configured() {
    return {buildsettings::SignatureSecret(), buildsettings::SignatureHttpLabel()};
}

DatagramSignatureKeys DatagramSignatureKeys::Configured() {
    return {buildsettings::SignatureSecret(), buildsettings::SignatureUdpLabel()};
}

// An unparsable URL doesn't stop the work: every text is still filled in and only the result
// reports it. No view in the input may point into out, whose strings are cleared and rewritten
// along the way.
bool ComputeHttpSignature(const HttpSignatureInput& input, std::string_view signatureHeader,
                          const HttpSignatureKeys& keys, bool retry, HttpSignature& out) {
    Scratch& scratch = t_scratch;
    const bool parsed = ParseRequestTarget(input.url, scratch.target);

    // 1. Canonical request.
    std::string& canonical = out.canonicalRequest;
    canonical.clear();
    out.signedNames.clear();
    canonical.append(input.method);
    canonical.push_back(LF);
    canonical.append(CanonicalPath(scratch.target.path));
    canonical.push_back(LF);
    canonical.append(CanonicalQuery(scratch.target.query));
    canonical.push_back(LF);
    scratch.excluded.Reset(signatureHeader);
    // Must run before the plain headers, because names signed or hidden here are then skipped
    // there.
    if (retry) WalkHeaders(input.retryHeaders, true, scratch, out);
    WalkHeaders(input.headers, false, scratch, out);
    if (input.body.empty()) {
        canonical.append(EmptyBodyHash);
    } else {
        // The hash directly follows the last header line, or the query line when no header is
        // signed, and ends the text without a line feed.
        AppendHex(canonical, Sha256(input.body));
    }

    // 2. Date; 3. string to sign.
    out.date = FormatSignatureDate(input.serverTime);
    std::string& toSign = out.stringToSign;
    toSign.clear();
    toSign.append("HMAC-SHA256");
    toSign.push_back(LF);
    toSign.append(out.date);
    toSign.push_back(LF);
    toSign.append(out.signedNames);
    toSign.push_back(LF);
    toSign.append("SIGNED-PAYLOAD");
    toSign.push_back(LF);
    // This line stays, empty, when there is no addition, whereas the header value below drops the
    // field and its separator.
    toSign.append(input.addition);
    toSign.push_back(LF);
    AppendHex(toSign, Sha256(AsBytes(canonical)));

    // 4. Signing key chain; 5. signature.
    char digits[24];
    // The returned view points into the shared digits buffer and is overwritten by the next call,
    // so each one is consumed within its own statement.
    auto decimal = [&digits](std::uint64_t value) {
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        return std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
    };
    // Each digest is the key of the next step, so the order user id, body size, label is fixed.
    // The size is that of the bytes sent, "0" for an empty body.
    const Sha256Digest k1 = HmacSha256(AsBytes(keys.secret), AsBytes(decimal(input.userId)));
    const Sha256Digest k2 = HmacSha256(k1, AsBytes(decimal(input.body.size())));
    const Sha256Digest k3 = HmacSha256(k2, AsBytes(keys.label));
    out.signature.clear();
    AppendHex(out.signature, HmacSha256(k3, AsBytes(toSign)));

    // 6. Header value.
    std::string& value = out.headerValue;
    value.clear();
    value.append("HMAC-SHA256;");
    value.append(out.date);
    value.push_back(';');
    value.append(out.signedNames);
    value.append(";SIGNED-PAYLOAD;");
    value.append(out.signature);
    // Five fields separated by ";" without an addition, six with one.
    if (!input.addition.empty()) {
        value.push_back(';');
        value.append(input.addition);
    }
    return parsed;
}

Md5Digest DatagramTrailer(std::span<const std::uint8_t> payload, std::uint64_t userId, std::int32_t bodyLength,
                          const DatagramSignatureKeys& keys) {
    // The text appended to the payload before hashing; hashed without joining the two.
    thread_local std::string suffix;
    suffix.clear();
    suffix.append(keys.secret);
    AppendDecimal(suffix, userId);
    char digits[16];
    // Formatted as a signed number, which AppendDecimal can't do: it would turn a negative length
    // into a huge unsigned one. The numbers follow each other without a separator, so user 42 and
    // length 128 give "42128".
    const auto result = std::to_chars(digits, digits + sizeof digits, bodyLength);
    suffix.append(digits, result.ptr);
    suffix.append(keys.label);
    return Md5(payload, AsBytes(suffix));
}

}  // namespace NetLib
