/*
 * Checks and stores the options of one HTTP request and turns them into the self-contained spec of
 * a single attempt. Setters copy their input at once; a bad value leaves the old one in place and
 * records a reason through Refuse, which BuildSpec later returns instead of filling the spec.
 * SetConfig differs: it reports problems to its caller and does not mark the request. BuildSpec is
 * const and can run once per attempt, picking up the options as they are then.
 */
#include "platform/netlib/http_request.h"

#include <curl/curl.h>

#include <charconv>

#include "platform/netlib/text.h"

namespace netlib {

const char* ToString(RequestState state) {
    switch (state) {
        case RequestState::Idle: return "idle";
        case RequestState::Queued: return "queued";
        case RequestState::Running: return "running";
        case RequestState::Finishing: return "finishing";
    }
    return "?";
}

void HttpRequest::Refuse(const std::string& why) {
    // The first reason is kept. A later valid value does not clear it; in this class only ResetAll
    // does.
    if (options.refused.empty()) options.refused = why;
}

void HttpRequest::SetMethod(const char* method) {
    const std::string value = TextOrEmpty(method);
    if (!text::IsToken(value)) {
        Refuse("refused method");
        return;
    }
    options.method = value;
}

void HttpRequest::SetUrl(const char* url) {
    const std::string value = TextOrEmpty(url);
    // A space is refused as well, since it separates the parts of an HTTP request line.
    if (!text::IsClean(value) || value.find(' ') != std::string::npos) {
        Refuse("refused URL");
        return;
    }
    options.url = value;
}

void HttpRequest::SetConnectIp(const char* ip) {
    const std::string value = TextOrEmpty(ip);
    // Refusing a slash keeps out URLs and address ranges: a bare address is wanted.
    if (!text::IsClean(value) || value.find_first_of(" /") != std::string::npos) {
        Refuse("refused connect IP");
        return;
    }
    options.connectIp = value;
}

void HttpRequest::SetProxy(const char* proxy) {
    const std::string value = TextOrEmpty(proxy);
    if (!text::IsClean(value)) {
        Refuse("refused proxy");
        return;
    }
    options.proxy = value;
}

void HttpRequest::SetRange(const char* range) {
    const std::string value = TextOrEmpty(range);
    // An empty value is accepted and clears the range.
    if (!value.empty() && !text::IsValidRange(value)) {
        Refuse("refused range");
        return;
    }
    options.range = value;
}

// Makes a new shared vector each time instead of changing the old one, so a spec already built
// keeps its own bytes.
void HttpRequest::SetBody(const void* data, std::uint32_t length) {
    if (!data || length == 0) {
        // An empty body is not the same as the null pointer of a request whose body was never set.
        options.body = std::make_shared<const std::vector<std::uint8_t>>();
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    options.body = std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + length);
}

bool HttpRequest::AppendHeader(const char* line) {
    const std::string value = TextOrEmpty(line);
    if (!text::IsValidHeaderLine(value)) {
        Refuse("refused header line");
        return false;
    }
    // Lines are added, not replaced, so a repeated name is sent repeatedly. RemoveHeader drops all
    // lines of a name.
    options.headers.push_back(value);
    return true;
}

void HttpRequest::RemoveHeader(const char* name) {
    const std::string value = TextOrEmpty(name);
    std::string_view wanted = text::HeaderName(value);  // tolerate "Name:" as well as "Name"
    auto& lines = options.headers;
    for (auto it = lines.begin(); it != lines.end();) {
        if (text::EqualsNoCase(text::HeaderName(*it), wanted)) {
            it = lines.erase(it);
        } else {
            ++it;
        }
    }
}

std::string HttpRequest::SetConfig(const std::string& key, const std::string& value) {
    // Both spellings of the key are accepted.
    if (key == "hb_http_perfer_version" || key == "hb_http_prefer_version") {
        if (value == "HTTP/1.0") {
            options.httpVersion = CURL_HTTP_VERSION_1_0;
        } else if (value == "HTTP/1.1") {
            options.httpVersion = CURL_HTTP_VERSION_1_1;
        } else if (value == "HTTP/2.0" || value == "HTTP/2") {
            // Asks for HTTP/2 on https only; plain http stays on HTTP/1.1.
            options.httpVersion = CURL_HTTP_VERSION_2TLS;
        } else if (value == "HTTP/3.0" || value == "HTTP/3") {
#ifdef CURL_VERSION_HTTP3
            // The macro covers the curl headers at build time, this test the library loaded at run
            // time, which may lack HTTP/3.
            if (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP3) {
                options.httpVersion = CURL_HTTP_VERSION_3;
                return {};
            }
#endif
            // The one case where the option changes although a message is returned.
            options.httpVersion = CURL_HTTP_VERSION_2TLS;
            return "HTTP/3.0 is not available in this build; using HTTP/2.0";
        } else {
            return "unknown HTTP version " + value;
        }
        return {};
    }
    if (key == "hb_max_buffered_bytes") {
        std::int64_t bytes = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), bytes);
        // The whole text must be a number: "16384k" stops before the end and is refused, as is a
        // value too large for 64 bits. Both limits are themselves allowed, and a refused value
        // leaves the old setting.
        if (ec != std::errc() || end != value.data() + value.size() || bytes < 16 * 1024 ||
            bytes > 64 * 1024 * 1024) {
            return "hb_max_buffered_bytes needs a byte count from 16384 to 67108864";
        }
        options.maxBufferedBytes = bytes;
        return {};
    }
    return "unknown option " + key;
}

// The flow fields are left alone, so the state and any attempt in progress are not reset here.
void HttpRequest::ResetAll() {
    options = HttpOptions{};
    callbacks = HttpCallbacks{};
    outcome = HttpOutcome{};
}

std::string HttpRequest::ProxyType(const std::string& proxy) {
    if (proxy.empty()) return {};
    const std::size_t sep = proxy.find("://");
    return sep == std::string::npos ? std::string("http") : text::ToLower(proxy.substr(0, sep));
}

std::string HttpRequest::BuildSpec(HttpAttemptSpec& spec, const std::string& url, const std::string& caFile,
                                   bool dropRetryStatus) const {
    if (!options.refused.empty()) return options.refused;
    if (url.empty()) return "no URL";
    // Classify depends on this check: it lets curl's unsupported-protocol error be read as a bad
    // answer from the server, which is retryable.
    if (!text::StartsWithNoCase(url, "http://") && !text::StartsWithNoCase(url, "https://")) {
        return "unsupported URL scheme (http and https only)";
    }
    spec.messageId = options.messageId;
    spec.url = url;
    spec.method = options.method;
    // The bytes are shared, not copied, so retries with a large body stay cheap.
    spec.body = options.body;
    spec.streamUpload = static_cast<bool>(callbacks.uploadBody);
    spec.uploadLength = callbacks.uploadLength;
    if (spec.streamUpload && callbacks.uploadLength == 0) {
        // "0 bytes" is an empty body, not a stream.
        spec.streamUpload = false;
        spec.body = std::make_shared<const std::vector<std::uint8_t>>();
    }
    spec.timeoutMs = options.timeoutMs;
    float ratio = options.connectRatio;
    // Written as a negated range test so that NaN also falls back to 1.
    if (!(ratio > 0.0f && ratio <= 1.0f)) ratio = 1.0f;
    // A timeout of 10000 with ratio 0.25 gives 2500. A tiny product such as 1 * 0.5 truncates to
    // 0, which would read as no limit, so it is raised to 1.
    spec.connectTimeoutMs = options.timeoutMs > 0
                                ? std::max<std::uint32_t>(1, static_cast<std::uint32_t>(options.timeoutMs * ratio))
                                : 0;
    spec.lowSpeedLimit = options.lowSpeedLimit;
    spec.lowSpeedTime = options.lowSpeedTime;
    spec.connectIp = options.connectIp;
    spec.proxy = options.proxy;
    spec.range = options.range;
    spec.caFile = caFile;
    spec.httpVersion = options.httpVersion;
    spec.maxBufferedBytes = options.maxBufferedBytes;
    spec.dropRetryStatus = dropRetryStatus;

    bool hasContentType = false;
    bool hasExpect = false;
    spec.headerLines.clear();
    // Room for the caller's lines plus the three that may be added below.
    spec.headerLines.reserve(options.headers.size() + 3);
    for (const auto& line : options.headers) {
        const std::string_view name = text::HeaderName(line);
        // Dropped whatever its case, so the request carries a single Message-Id line.
        if (text::EqualsNoCase(name, "Message-Id")) continue;  // the library's own line wins
        hasContentType = hasContentType || text::EqualsNoCase(name, "Content-Type");
        hasExpect = hasExpect || text::EqualsNoCase(name, "Expect");
        spec.headerLines.push_back(line);
    }
    spec.headerLines.push_back("Message-Id: " + std::to_string(options.messageId));
    // curl would add "application/x-www-form-urlencoded" to bodies and "Expect: 100-continue" to
    // large ones; neither is what a caller that set no such header meant.
    if (!hasContentType) spec.headerLines.emplace_back("Content-Type:");
    if (!hasExpect) spec.headerLines.emplace_back("Expect:");
    return {};
}

}  // namespace netlib
