/*
 * Makes one blocking HTTP request with libcurl and offers two small JSON helpers for the request
 * and answer texts. SendToStandIn checks the address, sets up a fresh handle and collects the body
 * in a local string. It returns no value only when no complete answer came; an error status such
 * as 500 is still an answer, for the caller to judge. For https, SetStandInCaFile has to be called
 * first.
 */
#include "platform/services/service_http.h"

#include <curl/curl.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>

#include "platform/engine/json_parse.h"

namespace services {

// Writes members in the order given, with values as JSON strings and special characters escaped;
// an empty list gives "{}".
std::string JsonObjectText(const std::vector<std::pair<std::string, std::string>>& members) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [name, value] : members) {
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// An empty return can mean an empty member or none; found, which may be null, tells them apart.
std::string JsonStringMember(const std::string& objectText, const char* name, bool* found) {
    if (found) *found = false;
    rapidjson::Document doc;
    if (!engine::ParseJson(doc, objectText) || !doc.IsObject()) return {};
    auto it = doc.FindMember(name);
    if (it == doc.MemberEnd() || !it->value.IsString()) return {};
    if (found) *found = true;
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

namespace {

// libcurl may call this several times per answer, with data that is not null-terminated. Returning
// anything but the full byte count would abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
// Shared by the whole process and read without a lock on whichever thread sends, so set it before
// requests start.
std::string& CaFile() {
    static std::string path;
    return path;
}

struct HeaderListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

void SetStandInCaFile(std::string path) { CaFile() = std::move(path); }

std::optional<HttpAnswer> SendToStandIn(const std::string& baseUrl, const HttpCall& call, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<HttpAnswer> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    // rfind from position 0 matches only at the very start, so this is a prefix test.
    const bool https = baseUrl.rfind("https://", 0) == 0;
    if (https && CaFile().empty()) return fail("https needs the stand-in's certificate authority: " + baseUrl);
    if (!https && baseUrl.rfind("http://", 0) != 0) return fail("not an http:// address: " + baseUrl);
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return fail("no HTTP client");
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    // The list is released before appending because libcurl returns the same head for a non-empty
    // list; resetting to a pointer still owned would free it while in use.
    auto addHeader = [&](const std::string& line) { headers.reset(curl_slist_append(headers.release(), line.c_str())); };
    for (const auto& [name, value] : call.headers) addHeader(name + ": " + value);
    const std::string url = baseUrl + call.path;
    std::string body;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
    if (https) curl_easy_setopt(c, CURLOPT_CAINFO, CaFile().c_str());
    // Keeps libcurl from using signals for timeouts, which matters as requests run on several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Bypasses any proxy set in the environment.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(call.timeoutSeconds));
    // Caps the whole transfer, connecting included: with 10 seconds both phases share the 10, they
    // do not get 10 each.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(call.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    if (call.method != "GET") {
        addHeader("Content-Type: " + call.contentType);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying; call.body outlives the transfer because
        // perform blocks. The explicit size lets a body with null bytes go out whole.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    }
    // Set after the last addHeader, since the first append changes the list's head from null.
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) return fail(curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return HttpAnswer{static_cast<int>(status), std::move(body)};
}

}  // namespace services
