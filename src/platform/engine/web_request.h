// The engine's web requests: HTTP GET/PUT/POST (and HEAD/DELETE) on libcurl's multi interface,
// run by the engine's web I/O thread, so transfers move on between frames and a frame never pays
// for the bytes of a download.
//
//   WebRequestOptions options = WebRequestOptions::Get(url);
//   options.timeoutMs = 3000;
//   WebRequests::Send(options, [](const WebRequest& request) {
//       if (request.Result() == WebRequestResult::Success) Use(request.Body());
//   });
//
// Lifecycle of a request: Send hands it to the I/O thread and returns at once; Engine::RunFrame
// calls WebRequests::Pump() once per frame, which delivers the completions of the requests that
// ended since, in the order they ended. So a completion callback always runs on the main thread
// inside a later Pump, never inside the call that started the request, and exactly once per
// request (an aborted request completes too, with an error). The public operations are for the
// main thread only; the answer (status, headers, body) becomes visible when the request is done,
// the progress figures while it runs.
//
// Certificates: https requests are always fully verified (a chain to a trusted root, the host name,
// the validity period). Nothing can switch that off; the certificate check of a request can only
// name the trusted roots (a CA file) and add a check of its own on top (e.g. pinning).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

namespace webdetail {
struct Transfer;
}

enum class WebRequestMethod { Get, Post, Put, Delete, Head };
const char* ToString(WebRequestMethod method);

enum class WebRequestResult {
    InProgress,           // not finished yet
    Success,              // a complete answer with a status below 400
    ConnectionError,      // no complete answer: bad URL or header, refused, name lookup, TLS or
                          // certificate failure, timeout, connection cut, aborted
    ProtocolError,        // a complete answer with an HTTP status of 400 or more (ResponseCode())
    DataProcessingError,  // the answer could not be processed: undecodable content encoding,
                          // body over the request's size limit
};
const char* ToString(WebRequestResult result);

// The server's certificate chain as OpenSSL verified it, each certificate DER-encoded, the
// server's own certificate first and the trusted root last.
struct CertificateChain {
    std::vector<std::string> der;
};

struct CertificateCheck {
    // PEM file with the roots to trust instead of the system's store; "" uses the system's store.
    std::string caFile;
    // A further check on top of full verification: called with a chain that passed the chain and
    // validity checks (the host name is checked as well, and the server must pass both). Returning
    // false (or throwing) rejects the server and the request ends in ConnectionError. Called on the
    // main thread during Pump, once per new TLS connection of this request (the handshake waits
    // for it on the I/O thread). A request with a check
    // never reuses a connection or TLS session that another request opened, so the check cannot be
    // skipped.
    std::function<bool(const CertificateChain&)> accept;
};

using WebHeaders = std::vector<std::pair<std::string, std::string>>;

struct WebRequestOptions {
    WebRequestMethod method = WebRequestMethod::Get;
    std::string url;  // http:// or https:// only
    // Sent in this order. A name must be an HTTP token and a value must not hold CR, LF or NUL, or
    // the request ends in ConnectionError without being sent. "Accept-Encoding" (e.g. "gzip") is
    // sent as given and the answer is decoded accordingly, so Body() is the decoded content.
    WebHeaders headers;
    // The request body of Post, Put and Delete (ignored for Get and Head). Without a Content-Type
    // header it is sent as "application/octet-stream".
    std::string body;
    int timeoutMs = 0;           // the whole request, connecting included; 0: no limit
    int connectTimeoutMs = 0;    // connecting only; 0: libcurl's default
    int maxRedirects = 32;       // 0: redirects are not followed (the 3xx answer is the result)
    size_t maxBodyBytes = 0;     // 0: no limit; a longer body ends in DataProcessingError
    CertificateCheck certificate;
    // Requests naming the same queue run at most `queueSlots` (at least 1) at once, in the order
    // they were sent; the next one starts the moment one ends, between frames too. "": no limit.
    std::string queue;
    int queueSlots = 0;
    // Runs once on a worker of the engine's pool when the answer has arrived whole with a status
    // below 400 (what the completion will see as Success), before the completion is handed to the
    // main thread: the completion then runs in the Pump after it has returned, so a check or write
    // of the body costs the caller no frame of its own. It must not touch engine objects; what it
    // makes reaches the completion through state both capture. Not run for failures or aborted
    // requests. Requests with it complete in the order their step ended, not their transfer.
    std::function<void(const std::string& body)> onBodyOffMainThread;

    static WebRequestOptions Get(std::string url);
    static WebRequestOptions Head(std::string url);
    static WebRequestOptions Put(std::string url, std::string body);
    static WebRequestOptions Post(std::string url, std::string body, std::string contentType = "application/octet-stream");
};

// One request. Handles are shared: the request stays alive while it runs even when nobody holds it.
class WebRequest {
public:
    using Completion = std::function<void(const WebRequest&)>;

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const WebRequestOptions& Options() const { return m_options; }
    const std::string& Url() const { return m_options.url; }

    bool IsDone() const { return m_result != WebRequestResult::InProgress; }
    WebRequestResult Result() const { return m_result; }
    // The HTTP status of the last answer (after redirects); 0 while none has arrived.
    long ResponseCode() const;
    // "" on success; otherwise what went wrong, e.g. "HTTP/1.1 404 Not Found", "Request aborted".
    const std::string& Error() const { return m_error; }

    // Headers of the last answer, in order, values without surrounding blanks (once done).
    const WebHeaders& ResponseHeaders() const { return m_responseHeaders; }
    // First value of a response header, name compared case-insensitively; "" when absent.
    std::string ResponseHeader(std::string_view name) const;

    // The whole body once done (kept for error answers too); empty while the request runs.
    const std::string& Body() const { return m_body; }
    // Body bytes received so far.
    uint64_t DownloadedBytes() const;
    // The announced body size, -1 while unknown.
    int64_t ExpectedBytes() const;
    // 0..1: received / announced transfer bytes; 0 while the size is unknown; 1 after success.
    float DownloadProgress() const;
    float UploadProgress() const;

    // Stops a running request: it is done at once and completes (in the next Pump) with
    // ConnectionError and the error "Request aborted". Does nothing once the request has ended.
    void Abort();
    // Replaces the completion callback of a running request; null drops it (an owner going away).
    void SetCompletion(Completion completion);

private:
    friend class WebRequests;
    friend struct WebRequestRegistry;
    explicit WebRequest(WebRequestOptions options);
    void Adopt(webdetail::Transfer& transfer);  // takes the answer of the transfer that ended

    WebRequestOptions m_options;
    Completion m_completion;
    WebRequestResult m_result = WebRequestResult::InProgress;
    long m_status = 0;
    std::string m_error;
    WebHeaders m_responseHeaders;
    std::string m_body;
    int64_t m_expectedBytes = -1;
    double m_downloadNow = 0, m_downloadTotal = 0, m_uploadNow = 0, m_uploadTotal = 0;
    std::shared_ptr<webdetail::Transfer> m_transfer;  // the I/O thread's side while running
};

// The set of running requests and the per-frame pump. Main thread only.
class WebRequests {
public:
    static std::shared_ptr<WebRequest> Send(WebRequestOptions options);
    static std::shared_ptr<WebRequest> Send(WebRequestOptions options, WebRequest::Completion completion);

    // Once per frame (Engine::RunFrame): runs the certificate checks the I/O thread waits for, then
    // the completions of the requests that ended, in the order they ended. A completion that throws
    // is logged and the others still run. A request sent from a completion completes in a later
    // Pump. A Pump nested inside a completion does nothing.
    static void Pump();

    // Blocks up to timeoutMs until a request has ended or a certificate check waits; returns at
    // once when nothing runs. For idle time of a paced loop and for tests.
    static void WaitForActivity(int timeoutMs);

    static size_t RunningCount();  // started and not yet completed (completion pending included)

    // Ends every running request (ConnectionError "Request aborted", no completion) and stops the
    // I/O thread. The engine calls it when it ends: the thread's TLS state must go while the TLS
    // library is still there, not at the process's exit after the library's own clean-up.
    static void Shutdown();

    // Test-only: aborts every request without calling its completion and releases libcurl's
    // state (connections, TLS sessions). Requests can be sent again afterwards.
    static void ShutdownForTests();
    static void ResetForTests();  // the same as ShutdownForTests
};

}  // namespace engine
