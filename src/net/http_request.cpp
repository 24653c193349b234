/*
 * Drives one HTTP request through the network library, from setup to a single completion for each
 * send. Send creates a library handle, copies the settings into it and registers static callbacks,
 * which find the object again through their context pointer and call the virtual hooks of the
 * request kind. OnFinish collects the outcome, gives up the handle and enters Shutdown, as do
 * sends that fail early. Shutdown runs the completion callback and spends one reference; at zero
 * the object is recycled or deleted, so nothing may touch it afterwards.
 */
#include "net/http_request.h"

#include <exception>

#include "net/header_line.h"
#include "net/net_lib_manager.h"
#include "platform/engine/log.h"

namespace NetLib {

namespace {

// Rethrows the exception being handled to learn its type, so it may be called only from inside a
// catch block; elsewhere the bare throw would terminate the program.
void LogHookException(const char* where) {
    try {
        throw;
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("[NetLib] HttpRequest ") + where + " failed: " + e.what());
    } catch (...) {
        engine::Log::Error(std::string("[NetLib] HttpRequest ") + where + " failed with an unknown exception");
    }
}

}  // namespace

HttpRequest::~HttpRequest() = default;

// Prepares a new or pooled object for its next use, so what the previous use left in these fields
// must be wiped here.
void HttpRequest::Init(std::uint64_t messageId, std::string_view url, std::string_view method, std::uint32_t timeoutMs,
                       float connectTimeoutRatio, std::uint32_t maxRetry) {
    m_messageId = messageId;
    m_trimLogged = false;
    m_url.assign(url);
    m_method.assign(method);
    m_timeoutMs = timeoutMs;
    m_connectTimeoutRatio = connectTimeoutRatio;
    m_maxRetry = maxRetry;
    m_ip.reset();
    m_proxy.reset();
    m_callback.Reset();
    // The serial changes with the callback; Complete compares it to see whether the callback was
    // replaced while it ran.
    ++m_callbackSerial;
    m_checkResponse.Reset();
    m_headers.Clear();
    m_retryHeaders.Clear();
    m_logLevel = NetLibLogLevel::None;
    m_range.clear();
    m_status = 0;
    m_lowSpeedLimit = 0;
    m_lowSpeedTime = 0;
    m_rcode = ResultCode::Unknown;
    m_desc.clear();
    m_errorMsg.clear();
    m_realUrl.clear();
    m_host.clear();
    m_proxyType.clear();
    // The single reference stands for the coming completion, and Shutdown takes it away.
    m_refCount = 1;
    ++m_generation;
}

std::optional<std::string_view> HttpRequest::TrimmedHeaderValue(std::string_view key, std::optional<std::string_view> value) {
    // Every HTTP receiver strips the blanks around a value, so a signature over them never verifies.
    if (!value) return value;
    const auto first = value->find_first_not_of(" \t");
    // A value of blanks alone becomes empty, not null, so the header still goes out. For " a b "
    // the first index is 1 and the last 3, which keeps the three characters "a b".
    const std::string_view trimmed = first == std::string_view::npos ? std::string_view() : value->substr(first, value->find_last_not_of(" \t") - first + 1);
    if (trimmed.size() != value->size() && !m_trimLogged) {
        m_trimLogged = true;
        engine::Log::Warning("[NetLib] HttpRequest header " + std::string(key) + " of request " + std::to_string(m_messageId) +
                             ": the blanks around its value are removed");
    }
    return trimmed;
}

void HttpRequest::SetHeader(std::string_view key, std::optional<std::string_view> value) {
    m_headers.Set(key, TrimmedHeaderValue(key, value));
}

// Kept apart from the headers of the current attempt until OnReset or Retain merges them in.
void HttpRequest::SetRetryHeader(std::string_view key, std::optional<std::string_view> value) {
    m_retryHeaders.Set(key, TrimmedHeaderValue(key, value));
}

std::string HttpRequest::GetHeader(std::string_view key) const { return m_headers.Get(key); }

// A null ip removes an address set earlier. A channel that is not empty replaces the scheme and
// host of the URL, so it has to bring its own scheme if one is wanted.
void HttpRequest::SetConnectIp(std::optional<std::string_view> ip, std::string_view channel) {
    if (ip) m_ip.emplace(*ip);
    else m_ip.reset();
    if (channel.empty()) return;
    // The path and query of the current URL: everything from the first "/", "?" or "#" after the
    // authority.
    std::string_view url = m_url;
    std::size_t start = url.find("://");
    start = start == std::string_view::npos ? 0 : start + 3;
    const std::size_t rest = url.find_first_of("/?#", start);
    std::string next(channel);
    if (rest != std::string_view::npos) next.append(url.substr(rest));
    // Assigned last, because `url` is a view into m_url and must stay valid until the tail is
    // copied.
    m_url = std::move(next);
}

void HttpRequest::SetProxy(std::optional<std::string_view> proxy) {
    if (proxy) m_proxy.emplace(*proxy);
    else m_proxy.reset();
}

void HttpRequest::SetLowSpeedThreshold(std::int64_t speed, std::int64_t time) {
    m_lowSpeedLimit = speed;
    m_lowSpeedTime = time;
}

// Calls add up to a list: (0, 99) followed by (200, -1) gives "0-99,200-". An end below the start
// leaves the range open.
void HttpRequest::SetRange(std::int64_t start, std::int64_t end) {
    if (!m_range.empty()) m_range.push_back(',');
    m_range.append(std::to_string(start));
    m_range.push_back('-');
    if (end >= start) m_range.append(std::to_string(end));
}

void HttpRequest::SetLogAll() { m_logLevel = NetLibLogLevel::Info; }
void HttpRequest::SetLogFail() { m_logLevel = NetLibLogLevel::Warn; }
void HttpRequest::SetPreferHttp3(bool enable) { m_useHttp3 = enable; }

void HttpRequest::SetCallback(CompletionCallback callback, Lifetime owner) {
    m_callback = GuardedCallback<void()>(std::move(callback), std::move(owner));
    ++m_callbackSerial;
}

void HttpRequest::SetCheckResponse(CheckResponseCallback check, Lifetime owner) {
    m_checkResponse = GuardedCallback<std::string()>(std::move(check), std::move(owner));
}

void HttpRequest::EndedTwice(const char* operation) const {
    engine::Log::Warning(std::string("[NetLib] HttpRequest ") + operation + " ignored: request " +
                         std::to_string(m_messageId) + " has already ended");
}

void HttpRequest::AppendHeaderLine(const HeaderEntry& entry) {
    if (!FormatHeaderLine(entry, m_line)) return;  // a null value is not sent
    netlib_append_http_request_header(m_handler, m_line.c_str());
}

void HttpRequest::Send() {
    // Without a reference there is no completion left to spend, so an ended request cannot be sent
    // again.
    if (m_destroyed || m_refCount <= 0) {
        EndedTwice("Send");
        return;
    }
    if (m_handler) {
        engine::Log::Warning("[NetLib] HttpRequest Send ignored: request " + std::to_string(m_messageId) +
                             " is already in the library");
        return;
    }
    NetLibManager* manager = NetLibManager::Instance();
    m_handler = manager ? manager->CreateHttpRequestHandler() : nullptr;
    if (!m_handler) {
        // May recycle or delete this object, hence the return straight after it.
        Shutdown(ResultCode::Unavailable, "Failed to Create HttpRequest Handler");
        return;
    }
    netlib_http_request* h = m_handler;
    // Must be the HttpRequest pointer itself, since FromContext casts the void pointer back to
    // exactly that type.
    void* context = this;
    netlib_set_http_request_message_id(h, m_messageId);
    netlib_set_http_request_method(h, m_method.c_str());
    netlib_set_http_request_url(h, m_url.c_str());
    netlib_set_http_request_timeout(h, m_timeoutMs);
    netlib_set_http_request_connect_timeout_ratio(h, m_connectTimeoutRatio);
    netlib_set_http_request_max_retry_count(h, m_maxRetry);
    netlib_set_http_request_low_speed_threshold(h, m_lowSpeedLimit, m_lowSpeedTime);
    netlib_set_http_request_begin_callback(h, context, &HttpRequest::OnBegin);
    netlib_set_http_request_reset_callback(h, context, &HttpRequest::OnReset);
    netlib_set_http_request_finish_callback(h, context, &HttpRequest::OnFinish);
    netlib_set_http_request_start_response_callback(h, context, &HttpRequest::OnStartResponse);
    netlib_set_http_request_capture_header_callback(h, context, &HttpRequest::OnCaptureHeader);
    netlib_set_http_request_download_body_callback(h, context, &HttpRequest::OnDownloadBody);
    netlib_set_http_request_finish_response_callback(h, context, &HttpRequest::OnFinishResponse);
    if (m_ip) netlib_set_http_request_connect_ip(h, m_ip->c_str());
    if (m_proxy) netlib_set_http_request_proxy(h, m_proxy->c_str());
    // Asks only whether a check is set; whether its owner still lives is tested when the check
    // runs.
    if (m_checkResponse) netlib_set_http_request_check_response_callback(h, context, &HttpRequest::OnCheckResponse);
    netlib_set_http_request_log_level(h, static_cast<std::int32_t>(m_logLevel));
    if (m_useHttp3) {
        // The library answers when it cannot honour the preference (no HTTP/3 in its build): say so,
        // or a game asking for HTTP/3 never learns that it runs on HTTP/2.
        const char* answer = netlib_set_http_request_config_str(h, "hb_http_perfer_version", "HTTP/3.0");
        if (answer && *answer)
            engine::Log::Info("[NetLib] HttpRequest " + std::to_string(m_messageId) + " prefers HTTP/3: " + answer);
    }

    try {
        // Runs with m_handler already set, because hooks pass it to the library. The headers
        // follow afterwards, so one set by the hook is sent as well.
        PrepareRequest();
    } catch (...) {
        LogHookException("PrepareRequest");
        // The member is cleared before Shutdown, so a completion callback that resends gets past
        // the handle test in Send.
        netlib_http_request* handle = m_handler;
        m_handler = nullptr;
        if (manager) manager->ReleaseHttpRequestHandler(handle);
        Shutdown(ResultCode::Except, "Failed to prepare the request");
        return;
    }
    for (const HeaderEntry& entry : m_headers) AppendHeaderLine(entry);
    if (!netlib_perform_http_request(h)) {
        // No finish callback will come for a refused request: end it here.
        m_handler = nullptr;
        // The handle came from this manager, so the pointer cannot be null here.
        manager->ReleaseHttpRequestHandler(h);
        Shutdown(ResultCode::Except, "The network library refused the request");
    }
}

// While the library holds the request, this only asks it to stop, and the completion comes later
// through OnFinish. Without a handle the request is completed here, with the result Abort.
void HttpRequest::Abort(std::string_view msg) {
    if (m_destroyed || m_refCount <= 0) {
        EndedTwice("Abort");
        return;
    }
    if (m_handler) {
        // Copied because a string_view need not end in the null byte that the C function expects.
        const std::string text(msg);
        netlib_abort_http_request(m_handler, text.c_str());
        return;
    }
    Shutdown(ResultCode::Abort, msg);
}

void HttpRequest::Discard(std::string_view msg) {
    if (m_destroyed || m_refCount <= 0) {
        EndedTwice("Discard");
        return;
    }
    if (m_handler) {
        // Ending it here would leave the library with a request whose finish is still to come.
        engine::Log::Warning("[NetLib] HttpRequest Discard of request " + std::to_string(m_messageId) +
                             " that is in the library: aborted instead");
        const std::string text(msg);
        netlib_abort_http_request(m_handler, text.c_str());
        return;
    }
    Shutdown(ResultCode::Unavailable, msg);
}

// Adds a reference so that the object outlives the completion now running: the count goes from 1
// to 2, and Shutdown brings it back to 1 instead of 0. The answer of the last attempt is wiped and
// the retry headers become ordinary ones, ready for the next Send.
void HttpRequest::Retain() {
    if (m_destroyed || m_refCount <= 0) {
        EndedTwice("Retain");
        return;
    }
    m_status = 0;
    m_desc.clear();
    m_errorMsg.clear();
    m_realUrl.clear();
    m_host.clear();
    m_proxyType.clear();
    ++m_refCount;
    for (const HeaderEntry& entry : m_retryHeaders) {
        m_headers.Set(entry.name, entry.hasValue ? std::optional<std::string_view>(entry.value) : std::nullopt);
    }
    m_retryHeaders.Clear();
    ResetRequest();
}

// False when no retry is left or the request has ended. The budget is the count that OnFinish read
// back from the library, so retries made by the library itself have already been taken off.
bool HttpRequest::TryResend() {
    if (m_maxRetry == 0 || m_destroyed || m_refCount <= 0) return false;
    --m_maxRetry;
    // Must precede Send: if that ends at once, its completion needs a reference of its own.
    Retain();
    Send();
    return true;
}

// From here on FromContext returns null, so late library callbacks are ignored while the object's
// memory lasts.
void HttpRequest::Destroy() { m_destroyed = true; }

std::uint32_t HttpRequest::UploadBody() {
    engine::Log::Error("[NetLib] HttpRequest UploadBody is not implemented by this request kind");
    return 0;
}

void HttpRequest::SetUploadBody(const void* data, std::uint32_t bytes) {
    if (m_handler) netlib_set_http_request_body(m_handler, data, bytes);
}

void HttpRequest::SetUploadCallback(std::int64_t bytes) {
    if (!m_handler) return;
    if (bytes == 0) {
        netlib_set_http_request_body(m_handler, nullptr, 0);
    } else {
        // Any negative length is passed on as -1.
        netlib_set_http_request_upload_body_callback(m_handler, this, &HttpRequest::OnUploadBody, bytes < 0 ? -1 : bytes);
    }
}

// Completes the request, once per send, and lets go of the object when no reference is left. Say
// the callback calls TryResend and that send fails immediately: the count goes from 1 to 2, the
// nested Shutdown only stores its result, and the first completion brings the count to 1. The loop
// then completes the stored result, which brings it to 0, and the object is released.
void HttpRequest::Shutdown(ResultCode rcode, std::string_view msg) {
    if (m_refCount <= 0) {
        EndedTwice("end");
        return;
    }
    if (m_completing) {
        // A send started by the running completion callback (TryResend) ended at once: its own
        // completion follows when the running one has returned, so every send gets exactly one.
        m_deferredEnd = DeferredEnd{rcode, std::string(msg)};
        return;
    }
    m_completing = true;
    for (;;) {
        Complete(rcode, msg);
        --m_refCount;
        if (!m_deferredEnd) break;
        // msg is only a view, so its text moves to a member of its own. That frees m_deferredEnd,
        // which the next round of the callback may fill again.
        m_deferredMsg = std::move(m_deferredEnd->msg);
        rcode = m_deferredEnd->rcode;
        msg = m_deferredMsg;
        m_deferredEnd.reset();
    }
    m_completing = false;
    if (m_refCount > 0) return;  // retained or resent by the callback
    // Comes before Recycle, after which the object belongs to the pool and may be handed out
    // again.
    FinishRequest();
    if (!Recycle()) {
        Destroy();
        delete this;
    }
}

void HttpRequest::Complete(ResultCode rcode, std::string_view msg) {
    // OnFinish passes a view of m_errorMsg itself; the pointer comparison avoids assigning the
    // string to itself.
    if (msg.data() != m_errorMsg.data()) m_errorMsg.assign(msg);
    // Success also needs a 2xx status: 204 stays Succeeded, while 304, or 0 when no response
    // started, becomes Not2xx.
    m_rcode = (rcode == ResultCode::Succeeded && (m_status < 200 || m_status > 299)) ? ResultCode::Not2xx : rcode;
    try {
        // Runs ahead of the callback, so the request kind can still change the result and message
        // that the callback will see.
        BeforeCompletion(m_rcode, m_errorMsg);
    } catch (...) {
        LogHookException("completion");
        m_rcode = ResultCode::Except;
    }

    NetLibManager* manager = NetLibManager::Instance();
    // Prune discards a callback whose owner is gone. A manager that is missing or not working also
    // keeps the callback from running, but the reference is spent all the same.
    if (m_callback.Prune() && manager && manager->Working()) {
        // Moved out for the call, so a callback that replaces itself does not destroy the function
        // that is running; put back unless it was replaced (a resent request keeps its callback).
        GuardedCallback<void()> callback = std::move(m_callback);
        const std::uint64_t serial = m_callbackSerial;
        try {
            callback();
        } catch (...) {
            // Caught here so that Shutdown still gets to count the reference down and release the
            // object.
            engine::Log::Exception(std::current_exception());
        }
        // An equal serial means nobody set another callback, so the old one returns for a possible
        // resend. Otherwise the new one stays and the old function is destroyed when this block
        // ends, after it has returned.
        if (m_callbackSerial == serial) m_callback = std::move(callback);
    }
}

HttpRequest* HttpRequest::FromContext(void* context) {
    auto* self = static_cast<HttpRequest*>(context);
    return self && !self->m_destroyed ? self : nullptr;
}

// Called from the catch blocks of the library callbacks, which keep exceptions from travelling
// through the library. The abort leaves the completion to OnFinish.
void HttpRequest::HookFailed(const char* where) {
    LogHookException(where);
    if (m_handler) netlib_abort_http_request(m_handler, (std::string(where) + " failed").c_str());
}

void HttpRequest::OnBegin(void* context) {
    HttpRequest* self = FromContext(context);
    if (!self || !self->m_handler) return;
    try {
        self->BeginRequest();
    } catch (...) {
        self->HookFailed("BeginRequest");
        return;
    }
    // Looked at after BeginRequest, so a range set by that hook is included. It is cleared once
    // handed over, and a later begin does not repeat it.
    if (!self->m_range.empty()) {
        netlib_set_http_request_range_header(self->m_handler, self->m_range.c_str());
        self->m_range.clear();
    }
}

// Handles a new attempt on the same handle, so the library's header list has to be changed along
// with m_headers. Retain needs only the latter, because Send builds the list anew.
void HttpRequest::OnReset(void* context) {
    HttpRequest* self = FromContext(context);
    if (!self || !self->m_handler) return;
    try {
        self->ResetRequest();
    } catch (...) {
        self->HookFailed("ResetRequest");
        return;
    }
    for (const HeaderEntry& entry : self->m_retryHeaders) {
        const HeaderEntry* current = self->m_headers.Find(entry.name);
        if (current && current->hasValue == entry.hasValue && current->value == entry.value) continue;
        // The old line is removed before the new one is appended. For a null value
        // AppendHeaderLine sends nothing, so the header simply disappears.
        if (current) netlib_remove_http_request_header(self->m_handler, entry.name.c_str());
        self->m_headers.Set(entry.name, entry.hasValue ? std::optional<std::string_view>(entry.value) : std::nullopt);
        self->AppendHeaderLine(entry);
    }
    self->m_retryHeaders.Clear();
}

void HttpRequest::OnFinish(void* context, std::int32_t resultCode) {
    HttpRequest* self = FromContext(context);
    if (!self || !self->m_handler) return;
    netlib_http_request* h = self->m_handler;
    // Turns a null pointer into "", as std::string::assign must not be given null.
    auto text = [](const char* s) { return s ? s : ""; };
    // Everything wanted from the handle is copied out before it is released below.
    self->m_maxRetry = netlib_get_http_request_retry_count(h);
    self->m_realUrl.assign(text(netlib_get_http_request_real_url(h)));
    self->m_host.assign(text(netlib_get_http_request_channel_ip(h)));
    self->m_proxyType.assign(text(netlib_get_http_request_proxy_type(h)));
    self->m_errorMsg.assign(text(netlib_get_http_request_error_message(h)));
    // Cleared before Shutdown so that the completion callback can send the request again with a
    // fresh handle.
    self->m_handler = nullptr;
    if (NetLibManager* manager = NetLibManager::Instance()) {
        manager->ReleaseHttpRequestHandler(h);
    } else {
        netlib_release_http_request(h);
    }
    self->Shutdown(ResultFromLibrary(resultCode), self->m_errorMsg);
}

void HttpRequest::OnStartResponse(void* context, std::int32_t status, const char* reason, std::int64_t /*length*/) {
    HttpRequest* self = FromContext(context);
    if (!self || !self->m_handler) return;
    // Stored before the hook runs, so StartResponse can read it; Complete later judges success by
    // it.
    self->m_status = status;
    self->m_desc.assign(reason ? reason : "");
    try {
        self->StartResponse();
    } catch (...) {
        self->HookFailed("StartResponse");
    }
}

void HttpRequest::OnCaptureHeader(void* context, const char* line, std::uint32_t length) {
    HttpRequest* self = FromContext(context);
    if (!self || !self->m_handler || !line) return;
    const std::string_view text(line, length);
    // A line without a colon, like "HTTP/1.1 200 OK", is skipped and never reaches the hook.
    if (!SplitHeaderLine(text, self->m_headerName, self->m_headerValue)) return;
    const std::string& key = self->m_headerName;
    try {
        self->CaptureHeader(key, self->m_headerValue);
    } catch (...) {
        self->HookFailed("CaptureHeader");
    }
}

void HttpRequest::OnDownloadBody(void* context, const std::uint8_t* data, std::uint32_t length) {
    HttpRequest* self = FromContext(context);
    if (!self || !self->m_handler) return;
    // The reader covers the library's chunk only during this call, so DownloadBody must copy what
    // it wants to keep. It is emptied below even when the hook fails.
    self->m_reader.Set(data, length);
    try {
        self->DownloadBody(length);
    } catch (...) {
        self->HookFailed("DownloadBody");
    }
    self->m_reader.Set(nullptr, 0);
}

void HttpRequest::OnFinishResponse(void* context) {
    HttpRequest* self = FromContext(context);
    if (!self || !self->m_handler) return;
    try {
        self->FinishResponse();
    } catch (...) {
        self->HookFailed("FinishResponse");
    }
}

std::uint32_t HttpRequest::OnUploadBody(void* context, std::uint8_t* buffer, std::uint32_t capacity) {
    HttpRequest* self = FromContext(context);
    if (!self || !self->m_handler) return 0;
    self->m_writer.Set(buffer, capacity);
    std::uint32_t written = 0;
    try {
        written = self->UploadBody();
    } catch (...) {
        self->HookFailed("UploadBody");
        written = 0;
    }
    self->m_writer.Set(nullptr, 0);
    // Never reports more than the buffer holds, whatever the hook returned.
    return written > capacity ? capacity : written;
}

// Returns null when no check is set or its owner is gone. The text lives in m_checkText, so the
// returned pointer is good only until that string changes. An exception becomes text too, and
// reaches the library the same way as an answer from the check.
const char* HttpRequest::OnCheckResponse(void* context) {
    HttpRequest* self = FromContext(context);
    if (!self || !self->m_checkResponse.CanRun()) return nullptr;
    try {
        self->m_checkText = self->m_checkResponse();
    } catch (const std::exception& e) {
        self->m_checkText = std::string("CheckResponse failed: ") + e.what();
    } catch (...) {
        self->m_checkText = "CheckResponse failed";
    }
    return self->m_checkText.c_str();
}

}  // namespace NetLib
