/*
 * Runs HTTP requests on libcurl's multi interface, driven by one thread that calls Pump. Send
 * checks and configures a Transfer, then queues the request in a shared registry without touching
 * the network. Pump attaches queued transfers, lets libcurl work, moves finished, failed or
 * aborted requests from the active list to the ended list, and then runs their completions. The
 * registry holds a shared reference meanwhile, so a caller may drop its own. A Transfer must be
 * destroyed before the multi handle it is attached to.
 */
#include "platform/engine/web_request.h"

#include "platform/engine/log.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

namespace engine {
namespace {

// Folds ASCII letters only, independent of the locale. The size test comes first because
// std::equal reads as many characters from b as a has.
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
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c));
        if (!ok) return false;
    }
    return true;
}

bool HasHeader(const WebHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return EqualsNoCase(h.first, name); });
}

// The URL as it may appear in the log: no user info, query or fragment (they can carry secrets).
std::string LoggableUrl(const std::string& url) {
    // Cutting the query and fragment first keeps an '@' inside them from being taken for the end
    // of the user info.
    std::string out = url.substr(0, url.find_first_of("?#"));
    size_t scheme = out.find("://");
    size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    size_t at = out.find('@', hostStart);
    // Only an '@' before the first slash ends user info; one in the path stays. Without a slash,
    // find returns npos, the largest value, so the test still holds. For example, u:p@host/a?k=1
    // becomes host/a.
    if (at != std::string::npos && at < out.find('/', hostStart)) out.erase(hostStart, at + 1 - hostStart);
    return out;
}

// Send calls this before any other libcurl call, because the global setup has to precede the first
// easy handle.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

const char* ToString(WebRequestMethod method) {
    switch (method) {
        case WebRequestMethod::Get: return "GET";
        case WebRequestMethod::Post: return "POST";
        case WebRequestMethod::Put: return "PUT";
        case WebRequestMethod::Delete: return "DELETE";
        case WebRequestMethod::Head: return "HEAD";
    }
    return "GET";
}

const char* ToString(WebRequestResult result) {
    switch (result) {
        case WebRequestResult::InProgress: return "InProgress";
        case WebRequestResult::Success: return "Success";
        case WebRequestResult::ConnectionError: return "ConnectionError";
        case WebRequestResult::ProtocolError: return "ProtocolError";
        case WebRequestResult::DataProcessingError: return "DataProcessingError";
    }
    return "InProgress";
}

WebRequestOptions WebRequestOptions::Get(std::string url) {
    WebRequestOptions options;
    options.url = std::move(url);
    return options;
}

WebRequestOptions WebRequestOptions::Head(std::string url) {
    WebRequestOptions options = Get(std::move(url));
    options.method = WebRequestMethod::Head;
    return options;
}

// Sets no Content-Type; Configure adds a generic binary one unless the caller supplies its own.
WebRequestOptions WebRequestOptions::Put(std::string url, std::string body) {
    WebRequestOptions options = Get(std::move(url));
    options.method = WebRequestMethod::Put;
    options.body = std::move(body);
    return options;
}

WebRequestOptions WebRequestOptions::Post(std::string url, std::string body, std::string contentType) {
    WebRequestOptions options = Get(std::move(url));
    options.method = WebRequestMethod::Post;
    options.body = std::move(body);
    // Added even when contentType is empty. The header then goes out with an empty value and
    // Configure's default does not apply.
    options.headers.emplace_back("Content-Type", std::move(contentType));
    return options;
}

// ---------------------------------------------------------------------------------------------
// The libcurl side of a running request. Its callbacks run inside curl_multi_perform, that is
// inside Pump on the main thread.

struct WebRequest::Transfer {
    // The request owns this transfer through m_transfer, so the reference stays valid for the
    // transfer's whole life.
    WebRequest& request;
    CURL* easy = nullptr;
    // libcurl uses this list without copying it, so it is freed only after the easy handle is
    // gone.
    curl_slist* headerList = nullptr;
    // libcurl keeps this address and writes here during the transfer, so a Transfer must stay
    // where it was created.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Status line of the latest answer; Finish uses it as the error text for a status of 400 or
    // more.
    std::string statusLine;
    CURLM* multi = nullptr;  // set while the transfer is part of the multi handle
    // Makes OnBody and OnProgress stop libcurl, and tells Pump to drop the transfer.
    bool aborted = false;
    // This flag and the next record why a callback refused, since libcurl itself reports only a
    // general error code.
    bool bodyTooLarge = false;
    bool certificateRejected = false;

    explicit Transfer(WebRequest& r) : request(r) {}
    ~Transfer() {
        if (multi) curl_multi_remove_handle(multi, easy);  // libcurl wants this before the cleanup
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }

    // Sets the request up; returns "" or why it cannot be sent.
    std::string Configure();
    // Fills in the request's result from libcurl's outcome.
    void Finish(CURLcode code);

    // Static because libcurl and OpenSSL take plain function pointers; the Transfer comes back
    // through the user argument.
    static size_t OnBody(char* data, size_t size, size_t count, void* user);
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
    static CURLcode OnSslContext(CURL* easy, void* sslContext, void* user);
    static int VerifyChain(X509_STORE_CTX* store, void* user);
};

// Runs inside Send, before any network work. An early return may leave the easy handle or header
// list behind; the destructor frees both when Send drops the transfer.
std::string WebRequest::Transfer::Configure() {
    const WebRequestOptions& o = request.m_options;
    if (o.url.empty()) return "Empty URL";
    // Header lines go into the request as text: a line break in a value would begin another
    // header, and a zero byte would cut the line short. Names must be plain tokens for the same
    // reason.
    for (const auto& [name, value] : o.headers) {
        if (!IsToken(name)) return "Invalid request header name '" + name + "'";
        // The explicit length 3 keeps the zero byte in the set; as a plain literal the text would
        // end before it.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return "Invalid value of request header '" + name + "'";
    }
    easy = curl_easy_init();
    if (!easy) return "Could not create the transfer";

    bool ok = true;
    // Failure sticks: after one option is refused the rest are skipped, and the return at the end
    // reports it. curl_easy_setopt is variadic, so each value needs the exact type libcurl reads,
    // hence 1L and the casts.
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    set(CURLOPT_URL, o.url.c_str());
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Full verification always; the certificate check can only narrow it further.
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!o.certificate.caFile.empty()) set(CURLOPT_CAINFO, o.certificate.caFile.c_str());
    // With a check installed, libcurl calls OnSslContext while preparing the TLS connection, and
    // that hooks VerifyChain into the handshake. Without one, libcurl's own verification stays as
    // it is.
    if (o.certificate.accept) {
        set(CURLOPT_SSL_CTX_FUNCTION, &Transfer::OnSslContext);
        set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(this));
        // A reused connection or resumed session skips the handshake, and with it the check.
        set(CURLOPT_FRESH_CONNECT, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
        set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }
    // Covers the whole transfer, connecting included. Zero or less leaves libcurl's default for
    // either timeout.
    if (o.timeoutMs > 0) set(CURLOPT_TIMEOUT_MS, static_cast<long>(o.timeoutMs));
    if (o.connectTimeoutMs > 0) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeoutMs));
    // With 0 redirects a 3xx answer is handed back as it is, and Finish counts it as Success
    // because it is below 400. Going over a positive limit is a libcurl error and ends as
    // ConnectionError.
    if (o.maxRedirects > 0) {
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, static_cast<long>(o.maxRedirects));
    }
    set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    set(CURLOPT_NOPROGRESS, 0L);

    // Post and Put send a body even when it is empty, so the server gets a length of 0; Delete
    // sends one only when there is something in it.
    const bool sendsBody = o.method == WebRequestMethod::Post || o.method == WebRequestMethod::Put ||
        (o.method == WebRequestMethod::Delete && !o.body.empty());
    // Post needs nothing here, since setting the body below already selects POST. Put and Delete
    // replace only the method word, and the body still travels by way of the POST fields. NOBODY
    // makes HEAD end after the headers instead of waiting for a body.
    switch (o.method) {
        case WebRequestMethod::Get: set(CURLOPT_HTTPGET, 1L); break;
        case WebRequestMethod::Head: set(CURLOPT_NOBODY, 1L); break;
        case WebRequestMethod::Post: break;
        case WebRequestMethod::Put: set(CURLOPT_CUSTOMREQUEST, "PUT"); break;
        case WebRequestMethod::Delete: set(CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    }
    // The explicit size lets zero bytes inside the body through; otherwise libcurl would measure
    // it as a C string.
    if (sendsBody) {
        // The body lives in the options, which outlive the transfer.
        set(CURLOPT_POSTFIELDS, o.body.data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
    }

    auto add = [&](const std::string& line) {
        // On failure append returns null and leaves the old list alone, so headerList must keep
        // its value to be freed later.
        curl_slist* next = curl_slist_append(headerList, line.c_str());
        if (!next) ok = false;
        else headerList = next;
    };
    for (const auto& [name, value] : o.headers) {
        // An empty value takes the ordinary path below, because libcurl reads an empty string for
        // this option as every encoding it supports.
        if (EqualsNoCase(name, "Accept-Encoding") && !value.empty()) {
            set(CURLOPT_ACCEPT_ENCODING, value.c_str());  // sent as given, and decoded on arrival
            continue;
        }
        add(value.empty() ? name + ";" : name + ": " + value);  // "name;" is libcurl's form of an empty value
    }
    // Without this, libcurl would label the body as form data.
    if (sendsBody && !HasHeader(o.headers, "Content-Type")) add("Content-Type: application/octet-stream");
    // libcurl would otherwise wait for "100 Continue" before larger bodies.
    if (!HasHeader(o.headers, "Expect")) add("Expect:");
    if (headerList) set(CURLOPT_HTTPHEADER, headerList);
    return ok ? std::string() : "Could not set up the transfer";
}

// Gets the body in pieces, already decoded, so the limit counts unpacked bytes. Returning fewer
// bytes than were given makes libcurl stop with CURLE_WRITE_ERROR.
size_t WebRequest::Transfer::OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    WebRequest& r = self->request;
    const size_t bytes = size * count;
    if (self->aborted) return 0;
    // With a limit of 100 and 80 bytes held, 20 more are accepted, but 30 are refused whole and
    // the 80 stay in m_body. A limit of 0 means none.
    if (r.m_options.maxBodyBytes > 0 && r.m_body.size() + bytes > r.m_options.maxBodyBytes) {
        self->bodyTooLarge = true;
        return 0;
    }
    r.m_body.append(data, bytes);
    return bytes;
}

// libcurl calls this once per complete header line, without a terminating zero, which is why the
// line is handled as a view with a length. The blank line that ends the headers has no colon and
// falls through.
size_t WebRequest::Transfer::OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    WebRequest& r = self->request;
    const size_t bytes = size * count;
    std::string_view line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer (after an interim 1xx or a redirect): only the last one counts.
        self->statusLine = Trim(line);
        r.m_responseHeaders.clear();
        // -1 stands for a length not known; a valid Content-Length replaces it.
        r.m_expectedBytes = -1;
        size_t space = self->statusLine.find(' ');
        // atol stops at the first character after the digits: "HTTP/1.1 404 Not Found" has its
        // first space at 8 and gives 404.
        r.m_status = space == std::string::npos ? 0 : std::atol(self->statusLine.c_str() + space + 1);
        return bytes;
    }
    // Splits at the first colon only, so a value may contain more of them. Repeated headers stay
    // separate entries, in arrival order.
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        std::string name = Trim(line.substr(0, colon));
        std::string value = Trim(line.substr(colon + 1));
        if (EqualsNoCase(name, "Content-Length")) {
            char* end = nullptr;
            long long n = std::strtoll(value.c_str(), &end, 10);
            // The number must fill the whole value: "12x" leaves end at the x and is ignored. The
            // empty test is needed because strtoll also stops at the terminating zero when there
            // is nothing to read.
            if (end && *end == '\0' && !value.empty() && n >= 0) r.m_expectedBytes = n;
        }
        r.m_responseHeaders.emplace_back(std::move(name), std::move(value));
    }
    return bytes;
}

// Called only because Configure turns NOPROGRESS off. Totals are 0 while libcurl does not know
// them. A nonzero return ends the transfer, so an abort takes effect even when no body data
// arrives.
int WebRequest::Transfer::OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* self = static_cast<Transfer*>(user);
    WebRequest& r = self->request;
    r.m_downloadTotal = static_cast<double>(dlTotal);
    r.m_downloadNow = static_cast<double>(dlNow);
    r.m_uploadTotal = static_cast<double>(ulTotal);
    r.m_uploadNow = static_cast<double>(ulNow);
    return self->aborted ? 1 : 0;
}

// Receives the Transfer as user and hands it on, so that VerifyChain can reach the request's
// options.
CURLcode WebRequest::Transfer::OnSslContext(CURL*, void* sslContext, void* user) {
    // libcurl has set SSL_VERIFY_PEER; this replaces how the chain is judged, not whether it is.
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), &Transfer::VerifyChain, user);
    return CURLE_OK;
}

// The request's own check runs only after OpenSSL has accepted the chain, so it can refuse a
// server but never admit one that OpenSSL refused. Returns 1 to go on with the handshake and 0 to
// end it.
int WebRequest::Transfer::VerifyChain(X509_STORE_CTX* store, void* user) {
    int verified = X509_verify_cert(store);
    if (verified <= 0) return verified;  // OpenSSL's own verdict stands

    auto* self = static_cast<Transfer*>(user);
    CertificateChain chain;
    // A get0 call lends the chain; it still belongs to the store and must not be freed here.
    if (STACK_OF(X509)* certs = X509_STORE_CTX_get0_chain(store)) {
        for (int i = 0; i < sk_X509_num(certs); ++i) {
            X509* cert = sk_X509_value(certs, i);
            // Called with null, i2d_X509 only returns the encoded length. The second call writes
            // the bytes and moves the pointer it is given forward, hence the separate out
            // variable.
            int length = i2d_X509(cert, nullptr);
            if (length <= 0) continue;
            std::string der(static_cast<size_t>(length), '\0');
            auto* out = reinterpret_cast<unsigned char*>(der.data());
            i2d_X509(cert, &out);
            chain.der.push_back(std::move(der));
        }
    }
    // Starts as false, so a check that throws counts as a refusal.
    bool accepted = false;
    try {
        accepted = self->request.m_options.certificate.accept(chain);
    } catch (const std::exception& e) {
        // Never let an exception unwind through OpenSSL and libcurl.
        Log::Error(std::string("[WebRequest]certificate check threw: ") + e.what());
    } catch (...) {
        Log::Error("[WebRequest]certificate check threw");
    }
    if (accepted) return 1;
    self->certificateRejected = true;
    // The earlier success left the store's error at OK, so the refusal has to be recorded here for
    // OpenSSL to report it.
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}

// Turns libcurl's outcome into the request's result, status and error text. Pump calls it while
// the transfer still exists and only for a request that is not already done.
void WebRequest::Transfer::Finish(CURLcode code) {
    WebRequest& r = request;
    long status = 0;
    // libcurl reports 0 when no answer arrived; the status from OnHeader is kept in that case.
    if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) r.m_status = status;

    // Joins libcurl's general text for the code with the more specific message from errorBuffer,
    // if there is one.
    auto detail = [&] {
        std::string text = curl_easy_strerror(code);
        std::string extra = Trim(errorBuffer);
        if (!extra.empty()) text += ": " + extra;
        return text;
    };
    if (code == CURLE_OK) {
        // To libcurl a 404 is a completed transfer, so HTTP errors are sorted out here. The body
        // and headers stay readable.
        if (r.m_status >= 400) {
            r.m_result = WebRequestResult::ProtocolError;
            r.m_error = statusLine.empty() ? "HTTP error " + std::to_string(r.m_status) : statusLine;
        } else {
            r.m_result = WebRequestResult::Success;
        }
    } else if (bodyTooLarge) {
        // Tested before the general write error: OnBody's refusal arrives as CURLE_WRITE_ERROR
        // too, and its text would not mention the limit.
        r.m_result = WebRequestResult::DataProcessingError;
        r.m_error = "Response body exceeds the limit of " + std::to_string(r.m_options.maxBodyBytes) + " bytes";
    } else if (code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_WRITE_ERROR) {
        r.m_result = WebRequestResult::DataProcessingError;
        r.m_error = detail();
    } else if (certificateRejected) {
        r.m_result = WebRequestResult::ConnectionError;
        r.m_error = "Server certificate rejected by the request's certificate check";
    } else {
        r.m_result = WebRequestResult::ConnectionError;
        r.m_error = detail();
    }
}

// ---------------------------------------------------------------------------------------------

WebRequest::WebRequest(WebRequestOptions options) : m_options(std::move(options)) {}

// Defined here because the unique_ptr needs the complete Transfer type to delete it. Destroying a
// request that is still attached also takes it out of the multi handle.
WebRequest::~WebRequest() = default;

// Returns the first match when a header repeats. An absent header and an empty one both give an
// empty string.
std::string WebRequest::ResponseHeader(std::string_view name) const {
    for (const auto& [key, value] : m_responseHeaders)
        if (EqualsNoCase(key, name)) return value;
    return {};
}

// Success reports 1 even if the total was never known. Until then an unknown total gives 0, and 50
// of 200 bytes give 0.25. A failed request keeps its last ratio.
float WebRequest::DownloadProgress() const {
    if (m_result == WebRequestResult::Success) return 1.0f;
    if (m_downloadTotal <= 0) return 0.0f;
    return static_cast<float>(std::min(1.0, m_downloadNow / m_downloadTotal));
}

float WebRequest::UploadProgress() const {
    if (m_result == WebRequestResult::Success) return 1.0f;
    if (m_uploadTotal <= 0) return 0.0f;
    return static_cast<float>(std::min(1.0, m_uploadNow / m_uploadTotal));
}

// Does nothing once the request is done or has no transfer. The completion does not run here; a
// Pump delivers it later like any other ending.
void WebRequest::Abort() {
    if (IsDone() || !m_transfer) return;
    // The transfer leaves libcurl in the next Pump (never from inside one of libcurl's callbacks);
    // the request is done from now on.
    m_transfer->aborted = true;
    m_result = WebRequestResult::ConnectionError;
    m_error = "Request aborted";
}

// Takes effect until the Pump that delivers the ending has taken the completion; one set after
// that is not called.
void WebRequest::SetCompletion(Completion completion) {
    m_completion = std::move(completion);
}

// ---------------------------------------------------------------------------------------------

namespace {

// State shared by all requests. A request sits in active, then in ended, and the reference held
// there keeps it alive when the caller ignores what Send returned.
struct Registry {
    // Created by the first Pump that has a transfer to start, and again after a shutdown.
    CURLM* multi = nullptr;
    // Requests with a transfer: waiting to start (not yet in the multi handle) or running.
    std::vector<std::shared_ptr<WebRequest>> active;
    // Ended requests whose completion the next Pump delivers, in the order they ended.
    std::vector<std::shared_ptr<WebRequest>> ended;
    // Makes a Pump called from inside a callback or completion return at once.
    bool pumping = false;
    unsigned generation = 0;  // changes with every shutdown

    // At exit. A running request still held elsewhere keeps the multi handle (its transfer
    // leaves it when that holder goes); the process is ending anyway.
    ~Registry() {
        bool held = std::any_of(active.begin(), active.end(), [](const auto& r) { return r.use_count() > 1; });
        // Before the cleanup below, since destroying each transfer detaches it from the multi
        // handle.
        active.clear();
        ended.clear();
        if (multi && !held) curl_multi_cleanup(multi);
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

std::shared_ptr<WebRequest> WebRequests::Send(WebRequestOptions options) {
    return Send(std::move(options), nullptr);
}

// Returns a request that has not started: the first Pump after this attaches it. Options can
// therefore fail only in Configure here, or later inside Pump.
std::shared_ptr<WebRequest> WebRequests::Send(WebRequestOptions options, WebRequest::Completion completion) {
    GlobalInit();
    Registry& registry = TheRegistry();
    std::shared_ptr<WebRequest> request(new WebRequest(std::move(options)));
    request->m_completion = std::move(completion);
    request->m_transfer = std::make_unique<WebRequest::Transfer>(*request);
    std::string problem = request->m_transfer->Configure();
    // A request that cannot be sent goes straight to ended without a transfer, so it still gets
    // its completion.
    if (!problem.empty()) {
        // Never completes inside the call that starts it: the next Pump delivers the failure.
        request->m_transfer.reset();
        request->m_result = WebRequestResult::ConnectionError;
        request->m_error = problem;
        Log::Warning("[WebRequest]" + std::string(ToString(request->m_options.method)) + " " +
            LoggableUrl(request->m_options.url) + " not sent: " + problem);
        registry.ended.push_back(request);
        return request;
    }
    registry.active.push_back(request);
    return request;
}

// Works in a fixed order: drop aborted requests and attach new ones, let libcurl work, collect
// what ended, then run completions. Completions come last so that they may send or abort requests
// while none of the lists is being walked.
void WebRequests::Pump() {
    Registry& registry = TheRegistry();
    if (registry.pumping) return;
    registry.pumping = true;

    auto detach = [](WebRequest& request) { request.m_transfer.reset(); };

    // Aborted requests leave; new ones join the multi handle.
    for (auto it = registry.active.begin(); it != registry.active.end();) {
        // The reference stays valid after the shared pointer is moved to ended, because the
        // request itself does not move.
        WebRequest& request = **it;
        if (request.m_transfer->aborted) {
            detach(request);
            registry.ended.push_back(std::move(*it));
            it = registry.active.erase(it);
            continue;
        }
        if (!request.m_transfer->multi) {
            if (!registry.multi) registry.multi = curl_multi_init();
            if (registry.multi && curl_multi_add_handle(registry.multi, request.m_transfer->easy) == CURLM_OK) {
                // Recorded only once libcurl has taken the handle, since the destructor removes
                // the handle only when this is set.
                request.m_transfer->multi = registry.multi;
            } else {
                request.m_transfer.reset();
                request.m_result = WebRequestResult::ConnectionError;
                request.m_error = "Could not start the transfer";
                registry.ended.push_back(std::move(*it));
                it = registry.active.erase(it);
                continue;
            }
        }
        ++it;
    }

    if (registry.multi && !registry.active.empty()) {
        int running = 0;
        // Does what is possible now without waiting. The running count is not needed, as endings
        // are read from the messages below.
        curl_multi_perform(registry.multi, &running);

        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(registry.multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            void* privateData = nullptr;
            // Gives back the Transfer that Configure stored on the handle; the search below then
            // finds the request that owns it.
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &privateData);
            auto* transfer = static_cast<WebRequest::Transfer*>(privateData);
            auto it = std::find_if(registry.active.begin(), registry.active.end(),
                [&](const auto& r) { return r->m_transfer.get() == transfer; });
            if (it == registry.active.end()) continue;
            WebRequest& request = **it;
            // The message belongs to libcurl and becomes invalid once its handle is removed, so
            // its result is read before detach.
            if (!request.IsDone()) transfer->Finish(message->data.result);  // an abort keeps its own result
            if (request.m_result == WebRequestResult::ConnectionError ||
                request.m_result == WebRequestResult::DataProcessingError) {
                // Aborts are wanted and not logged, and HTTP error statuses are left to the
                // caller.
                if (!transfer->aborted)
                    Log::Warning("[WebRequest]" + std::string(ToString(request.m_options.method)) + " " +
                        LoggableUrl(request.m_options.url) + " failed: " + request.m_error);
            }
            detach(request);
            registry.ended.push_back(std::move(*it));
            registry.active.erase(it);
        }
        // Aborts requested from libcurl's callbacks during this perform.
        for (auto it = registry.active.begin(); it != registry.active.end();) {
            if ((*it)->m_transfer->aborted) {
                detach(**it);
                registry.ended.push_back(std::move(*it));
                it = registry.active.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A completion may send a request that fails at once and lands in registry.ended. Walking a
    // swapped-out list keeps that from disturbing the loop and leaves the new ending for the next
    // Pump.
    std::vector<std::shared_ptr<WebRequest>> ended;
    ended.swap(registry.ended);
    const unsigned generation = registry.generation;
    for (auto& request : ended) {
        // ShutdownForTests cannot see the requests in this local list, so the changed generation
        // is what stops their completions.
        if (registry.generation != generation) break;  // a completion shut everything down
        // Taken out before the call, so it runs at most once and whatever it captured is released
        // afterwards.
        WebRequest::Completion completion = std::move(request->m_completion);
        request->m_completion = nullptr;
        if (!completion) continue;
        // Caught per request, so the other completions still run and the pumping flag is cleared
        // at the end.
        try {
            completion(*request);
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
    registry.pumping = false;
}

// Sleeps until libcurl has network activity or the timeout passes. It returns at once when nothing
// is active, or when a Pump already has something to deliver, start or drop.
void WebRequests::WaitForActivity(int timeoutMs) {
    Registry& registry = TheRegistry();
    if (!registry.multi || !registry.ended.empty() || registry.active.empty()) return;
    for (const auto& request : registry.active)
        if (!request->m_transfer->multi || request->m_transfer->aborted) return;  // the next Pump has work
    curl_multi_poll(registry.multi, nullptr, 0, std::max(0, timeoutMs), nullptr);
}

// Counts requests until their completion is due; one being delivered has already left both lists.
size_t WebRequests::RunningCount() {
    const Registry& registry = TheRegistry();
    return registry.active.size() + registry.ended.size();
}

// Drops everything without running completions. Requests still held by callers end as aborted,
// while those already done keep their result.
void WebRequests::ShutdownForTests() {
    Registry& registry = TheRegistry();
    ++registry.generation;
    std::vector<std::shared_ptr<WebRequest>> all;
    all.swap(registry.active);
    all.insert(all.end(), registry.ended.begin(), registry.ended.end());
    registry.ended.clear();
    for (auto& request : all) {
        // Every transfer has to go before the multi handle is cleaned up below.
        request->m_transfer.reset();
        request->m_completion = nullptr;
        if (!request->IsDone()) {
            request->m_result = WebRequestResult::ConnectionError;
            request->m_error = "Request aborted";
        }
    }
    if (registry.multi) curl_multi_cleanup(registry.multi);
    // Null lets the next Pump that needs a multi handle create a new one, so requests can be sent
    // again after a shutdown.
    registry.multi = nullptr;
}

void WebRequests::ResetForTests() {
    ShutdownForTests();
}

}  // namespace engine
