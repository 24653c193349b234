/*
 * Turns request options into libcurl transfers, hands them to the I/O thread and brings the
 * outcomes back to the main thread. Send registers a request under its transfer; Pump answers
 * waiting certificate checks, copies ended transfers into their requests and then runs the
 * completions. While a request holds m_transfer, its progress is read from the transfer's atomics,
 * afterwards from its own fields. Aborted requests and those that could not be configured go
 * through the same ended list, so completions run only inside Pump. The registry has no lock: it
 * belongs to the main thread.
 */
#include "platform/engine/web_request.h"

#include "platform/engine/log.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <unordered_map>

#include "platform/engine/web_io_thread.h"
#include "platform/engine/web_text.h"
#include "platform/engine/web_transfer.h"

namespace engine {
namespace {

// Send calls this before it configures a transfer; the once flag keeps later calls from
// initializing libcurl again.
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
    // Appended as an ordinary header, so a caller that adds another Content-Type ends up with two
    // entries. Put adds none.
    options.headers.emplace_back("Content-Type", std::move(contentType));
    return options;
}

// ---------------------------------------------------------------------------------------------
// Turning a transfer's outcome into the request's result (main thread, once the transfer ended).

void WebRequest::Adopt(webdetail::Transfer& t) {
    // These plain fields are read without a lock, which works because the I/O thread has already
    // given the transfer up through its finished queue. Headers and body are moved out, so a
    // transfer can be adopted only once.
    m_status = t.status;
    m_responseHeaders = std::move(t.headers);
    m_body = std::move(t.body);
    m_expectedBytes = t.expectedBytes;
    m_downloadNow = t.downloadNow.load();
    m_downloadTotal = t.downloadTotal.load();
    m_uploadNow = t.uploadNow.load();
    m_uploadTotal = t.uploadTotal.load();
    if (IsDone()) return;  // an abort keeps its own result
    auto detail = [&] {
        std::string text = curl_easy_strerror(t.code);
        std::string extra = webdetail::Trim(t.errorBuffer);
        if (!extra.empty()) text += ": " + extra;
        return text;
    };
    // The order matters where several conditions hold: the size limit and the rejected certificate
    // have their own flags and messages, and bodyTooLarge is tested before the general write error
    // so that the message naming the limit wins.
    if (t.code == CURLE_OK) {
        // libcurl reports CURLE_OK for an HTTP error too, so the status decides: 404 without a
        // status line becomes "HTTP error 404", while anything below 400 counts as a success.
        if (m_status >= 400) {
            m_result = WebRequestResult::ProtocolError;
            m_error = t.statusLine.empty() ? "HTTP error " + std::to_string(m_status) : t.statusLine;
        } else {
            m_result = WebRequestResult::Success;
        }
    } else if (t.bodyTooLarge) {
        m_result = WebRequestResult::DataProcessingError;
        m_error = "Response body exceeds the limit of " + std::to_string(m_options.maxBodyBytes) + " bytes";
    } else if (t.code == CURLE_BAD_CONTENT_ENCODING || t.code == CURLE_WRITE_ERROR) {
        m_result = WebRequestResult::DataProcessingError;
        m_error = detail();
    } else if (t.certificateRejected) {
        m_result = WebRequestResult::ConnectionError;
        m_error = "Server certificate rejected by the request's certificate check";
    } else if (t.code == CURLE_FAILED_INIT) {
        // The I/O thread sets this code itself when the multi handle refuses the transfer.
        m_result = WebRequestResult::ConnectionError;
        m_error = "Could not start the transfer";
    } else {
        m_result = WebRequestResult::ConnectionError;
        m_error = detail();
    }
    // A ProtocolError is not logged here; the caller finds it in the result and the error text.
    if (m_result == WebRequestResult::ConnectionError || m_result == WebRequestResult::DataProcessingError)
        Log::Warning("[WebRequest]" + std::string(ToString(m_options.method)) + " " + webdetail::LoggableUrl(m_options.url) +
                     " failed: " + m_error);
}

// ---------------------------------------------------------------------------------------------

WebRequest::WebRequest(WebRequestOptions options) : m_options(std::move(options)) {}

WebRequest::~WebRequest() = default;

// Returns the first match, ignoring case. An empty result means an absent header, an empty value,
// or a request that has not adopted its transfer yet.
std::string WebRequest::ResponseHeader(std::string_view name) const {
    for (const auto& [key, value] : m_responseHeaders)
        if (webdetail::EqualsNoCase(key, name)) return value;
    return {};
}

// Relaxed loads are enough in these getters, as each value is read for itself and no other data
// depends on it. An aborted request never adopts its transfer, so it falls back to fields that
// were not filled in.
long WebRequest::ResponseCode() const {
    return m_transfer ? m_transfer->liveStatus.load(std::memory_order_relaxed) : m_status;
}

// Counts received bytes while the transfer is held, then gives the size of the adopted body; after
// an abort that is 0, even if bytes had arrived.
uint64_t WebRequest::DownloadedBytes() const {
    return m_transfer ? static_cast<uint64_t>(m_transfer->receivedBytes.load(std::memory_order_relaxed)) : m_body.size();
}

int64_t WebRequest::ExpectedBytes() const {
    return m_transfer ? m_transfer->announcedBytes.load(std::memory_order_relaxed) : m_expectedBytes;
}

namespace {
// An unknown total (0) gives 0 instead of a division by zero, and the result is capped: 50 of 200
// gives 0.25, 250 of 200 gives 1.
float Fraction(double now, double total) {
    if (total <= 0) return 0.0f;
    return static_cast<float>(std::min(1.0, now / total));
}
}  // namespace

float WebRequest::DownloadProgress() const {
    // A success reads as complete even when the total was never known; a failed transfer keeps the
    // last fraction it reached.
    if (m_result == WebRequestResult::Success) return 1.0f;
    if (m_transfer) return Fraction(m_transfer->downloadNow.load(std::memory_order_relaxed), m_transfer->downloadTotal.load(std::memory_order_relaxed));
    return Fraction(m_downloadNow, m_downloadTotal);
}

float WebRequest::UploadProgress() const {
    if (m_result == WebRequestResult::Success) return 1.0f;
    if (m_transfer) return Fraction(m_transfer->uploadNow.load(std::memory_order_relaxed), m_transfer->uploadTotal.load(std::memory_order_relaxed));
    return Fraction(m_uploadNow, m_uploadTotal);
}

// Replaces an earlier completion. Pump takes the completion out once when it delivers the request,
// so one set after that is not called.
void WebRequest::SetCompletion(Completion completion) {
    m_completion = std::move(completion);
}

// ---------------------------------------------------------------------------------------------

// The requests of the process (main thread).
struct WebRequestRegistry {
    // Requests whose transfer runs on the I/O thread, by their transfer.
    std::unordered_map<const webdetail::Transfer*, std::shared_ptr<WebRequest>> active;
    // Ended requests whose completion the next Pump delivers, in the order they ended.
    std::vector<std::shared_ptr<WebRequest>> ended;
    std::vector<std::shared_ptr<webdetail::Transfer>> finished;  // pooled for Pump
    // Set while Pump runs, so a completion or certificate check that calls Pump again returns at
    // once.
    bool pumping = false;
    unsigned generation = 0;  // changes with every shutdown

    // At exit: the I/O thread stops before the requests go.
    ~WebRequestRegistry() {
        webdetail::IoThread::Shutdown();
        for (auto& [transfer, request] : active) request->m_transfer.reset();
    }

    // Moves a request from active to ended. Taken by value, so the request survives the erase
    // below even when the map held the last other reference.
    void End(std::shared_ptr<WebRequest> request) {
        if (request->m_transfer) {
            // The transfer's address is the map key, so the entry goes before the pointer is
            // reset. Clearing the back pointer makes a certificate check still waiting for this
            // transfer be refused.
            active.erase(request->m_transfer.get());
            request->m_transfer->request = nullptr;
            request->m_transfer.reset();
        }
        ended.push_back(std::move(request));
    }
};

namespace {
using Registry = WebRequestRegistry;

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}
}  // namespace

void WebRequest::Abort() {
    if (IsDone() || !m_transfer) return;
    // The I/O thread drops the transfer; the request is done from now on and completes in the
    // next Pump.
    m_result = WebRequestResult::ConnectionError;
    m_error = "Request aborted";
    // The flag is set before NoteAbort: the I/O thread clears its note and then scans the flags,
    // so in the other order it could scan too early and miss this abort.
    m_transfer->aborted.store(true);
    if (webdetail::IoThread* io = webdetail::IoThread::Current()) io->NoteAbort();
    Registry& registry = TheRegistry();
    auto it = registry.active.find(m_transfer.get());
    // With the map entry gone, Pump skips the transfer when the I/O thread later hands it back, so
    // the request cannot end twice.
    if (it != registry.active.end()) registry.End(it->second);
}

std::shared_ptr<WebRequest> WebRequests::Send(WebRequestOptions options) {
    return Send(std::move(options), nullptr);
}

std::shared_ptr<WebRequest> WebRequests::Send(WebRequestOptions options, WebRequest::Completion completion) {
    GlobalInit();
    Registry& registry = TheRegistry();
    std::shared_ptr<WebRequest> request(new WebRequest(std::move(options)));
    request->m_completion = std::move(completion);
    auto transfer = std::make_shared<webdetail::Transfer>();
    // Uses the request's own options, since the parameter was moved from above. An empty string
    // means the transfer is ready.
    std::string problem = transfer->Configure(request->m_options);
    if (!problem.empty()) {
        // Never completes inside the call that starts it: the next Pump delivers the failure.
        request->m_result = WebRequestResult::ConnectionError;
        request->m_error = problem;
        Log::Warning("[WebRequest]" + std::string(ToString(request->m_options.method)) + " " +
            webdetail::LoggableUrl(request->m_options.url) + " not sent: " + problem);
        registry.ended.push_back(request);
        return request;
    }
    // A raw back pointer: the active map keeps the request alive, and End or Shutdown clears the
    // pointer when the entry goes.
    transfer->request = request.get();
    request->m_transfer = transfer;
    // Registered before Start, because Start takes over the local pointer and its address is
    // needed as the key.
    registry.active.emplace(transfer.get(), request);
    webdetail::IoThread::Started().Start(std::move(transfer));
    return request;
}

void WebRequests::Pump() {
    Registry& registry = TheRegistry();
    if (registry.pumping) return;
    registry.pumping = true;

    if (webdetail::IoThread* io = webdetail::IoThread::Current()) {
        // Checks come first, because the I/O thread is blocked in a handshake until its check is
        // answered.
        io->AnswerChecks([](webdetail::Transfer& t, const CertificateChain& chain) {
            WebRequest* request = t.request;  // null once aborted
            if (!request || !request->m_options.certificate.accept) return false;
            // Nothing may escape this callback: AnswerChecks has already taken the waiting checks
            // off its list, so an exception would leave them unanswered and pumping set. A check
            // that throws counts as a refusal.
            try {
                return request->m_options.certificate.accept(chain);
            } catch (const std::exception& e) {
                Log::Error(std::string("[WebRequest]certificate check threw: ") + e.what());
            } catch (...) {
                Log::Error("[WebRequest]certificate check threw");
            }
            return false;
        });
        io->TakeFinished(registry.finished);
        for (auto& transfer : registry.finished) {
            auto it = registry.active.find(transfer.get());
            if (it == registry.active.end()) continue;  // aborted: already ended
            // A separate reference, as End erases the entry that the iterator points to.
            std::shared_ptr<WebRequest> request = it->second;
            request->Adopt(*transfer);
            registry.End(std::move(request));
        }
        registry.finished.clear();
    }

    std::vector<std::shared_ptr<WebRequest>> ended;
    // Swapped out so that completions may send or abort requests: those that end meanwhile land in
    // the registry's list and wait for the next Pump, leaving this loop's vector untouched.
    ended.swap(registry.ended);
    const unsigned generation = registry.generation;
    for (auto& request : ended) {
        // Shutdown cannot reach the requests in the local list, so the changed generation stops
        // them: if the first of three completions shuts down, the other two are not called.
        if (registry.generation != generation) break;  // a completion shut everything down
        // Taken out before the call so that it runs at most once; the explicit null is needed
        // because a moved-from std::function has an unspecified state.
        WebRequest::Completion completion = std::move(request->m_completion);
        request->m_completion = nullptr;
        if (!completion) continue;
        // A completion that throws is logged, and the remaining ones still run.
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

void WebRequests::WaitForActivity(int timeoutMs) {
    Registry& registry = TheRegistry();
    webdetail::IoThread* io = webdetail::IoThread::Current();
    // Returns at once when there is nothing to wait for, or when an ended request is already due
    // for delivery. This only waits; Pump still has to deliver.
    if (!io || !registry.ended.empty() || registry.active.empty()) return;
    io->WaitForResults(timeoutMs);
}

size_t WebRequests::RunningCount() {
    const Registry& registry = TheRegistry();
    // Includes ended requests still waiting for Pump, but not those a running Pump has already
    // taken for delivery.
    return registry.active.size() + registry.ended.size();
}

void WebRequests::ShutdownForTests() { Shutdown(); }

void WebRequests::Shutdown() {
    Registry& registry = TheRegistry();
    ++registry.generation;
    // The I/O thread first: nothing runs on it while the requests let go of their transfers.
    webdetail::IoThread::Shutdown();
    // Holds a reference to each request while the registry's lists are emptied. Their completions
    // are dropped, not called.
    std::vector<std::shared_ptr<WebRequest>> all;
    for (auto& [transfer, request] : registry.active) all.push_back(request);
    registry.active.clear();
    all.insert(all.end(), registry.ended.begin(), registry.ended.end());
    registry.ended.clear();
    for (auto& request : all) {
        // Requests from the ended list have already let go of their transfer, hence the test.
        if (request->m_transfer) request->m_transfer->request = nullptr;
        request->m_transfer.reset();
        request->m_completion = nullptr;
        // A request that had ended keeps its own result; only those still in progress become
        // aborted.
        if (!request->IsDone()) {
            request->m_result = WebRequestResult::ConnectionError;
            request->m_error = "Request aborted";
        }
    }
}

void WebRequests::ResetForTests() {
    ShutdownForTests();
}

}  // namespace engine
