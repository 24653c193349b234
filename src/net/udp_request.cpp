/*
 * Carries one datagram request through the native library to its completion. Send takes a native
 * handle, registers the static On... callbacks with the object as context and starts the transfer;
 * those callbacks forward to hooks such as BeginRequest and CaptureDatagram. OnFinish gives the
 * handle back and calls Shutdown, which runs the completion callback and drops one reference, and
 * at zero the object is recycled or deleted. A non-null m_handler means a native handle is held,
 * which decides how Abort and Discard end the request.
 */
#include "net/udp_request.h"

#include <exception>

#include "net/net_lib_manager.h"
#include "platform/engine/log.h"

namespace NetLib {

namespace {

// Rethrows the exception in flight to learn its type, so call it only from inside a catch block;
// elsewhere the bare throw would terminate the program.
void LogHookException(const char* where) {
    try {
        throw;
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("[NetLib] UdpRequest ") + where + " failed: " + e.what());
    } catch (...) {
        engine::Log::Error(std::string("[NetLib] UdpRequest ") + where + " failed with an unknown exception");
    }
}

}  // namespace

UdpRequest::~UdpRequest() = default;

// Starts a new use of the object with one reference. The callback serial and the generation are
// incremented, not reset, so a value remembered from an earlier use no longer matches.
void UdpRequest::Init(std::uint64_t messageId, std::string_view url, std::uint32_t timeoutMs, std::uint32_t maxRetry) {
    m_messageId = messageId;
    m_url.assign(url);
    m_timeoutMs = timeoutMs;
    m_maxRetry = maxRetry;
    m_callback.Reset();
    ++m_callbackSerial;
    m_checkResponse.Reset();
    m_rcode = ResultCode::Unknown;
    m_errorMsg.clear();
    m_realUrl.clear();
    m_host.clear();
    m_refCount = 1;
    ++m_generation;
}

// Each reference pays for one completion: with a count of 2, the first Shutdown leaves 1 and
// resets the request for another Send, and the second finishes it.
void UdpRequest::Retain() {
    if (m_destroyed || m_refCount <= 0) {
        EndedTwice("Retain");  // a pooled request must not come back to life
        return;
    }
    m_errorMsg.clear();
    m_realUrl.clear();
    m_host.clear();
    ++m_refCount;
}

void UdpRequest::SetCallback(CompletionCallback callback, Lifetime owner) {
    m_callback = GuardedCallback<void()>(std::move(callback), std::move(owner));
    // Tells a Shutdown whose callback is running that the callback was replaced, even by an empty
    // one.
    ++m_callbackSerial;
}

void UdpRequest::SetCheckResponse(CheckResponseCallback check, Lifetime owner) {
    m_checkResponse = GuardedCallback<std::string()>(std::move(check), std::move(owner));
}

void UdpRequest::EndedTwice(const char* operation) const {
    engine::Log::Warning(std::string("[NetLib] UdpRequest ") + operation + " ignored: request " +
                         std::to_string(m_messageId) + " has already ended");
}

void UdpRequest::Send() {
    if (m_destroyed || m_refCount <= 0) {
        EndedTwice("Send");
        return;
    }
    // A second Send would overwrite m_handler and lose the handle still in use.
    if (m_handler) {
        engine::Log::Warning("[NetLib] UdpRequest Send ignored: request " + std::to_string(m_messageId) +
                             " is already in the library");
        return;
    }
    NetLibManager* manager = NetLibManager::Instance();
    m_handler = manager ? manager->CreateUdpRequestHandler() : nullptr;
    if (!m_handler) {
        // Shutdown may delete this object, so nothing after it may touch a member; the same holds
        // at its other calls.
        Shutdown(ResultCode::Unavailable, "Failed to Create UdpRequest Handler");
        return;
    }
    netlib_udp_request* h = m_handler;
    void* context = this;
    netlib_set_udp_request_message_id(h, m_messageId);
    netlib_set_udp_request_url(h, m_url.c_str());
    netlib_set_udp_request_timeout(h, m_timeoutMs);
    netlib_set_udp_request_max_retry_count(h, m_maxRetry);
    netlib_set_udp_request_begin_callback(h, context, &UdpRequest::OnBegin);
    netlib_set_udp_request_reset_callback(h, context, &UdpRequest::OnReset);
    netlib_set_udp_request_finish_callback(h, context, &UdpRequest::OnFinish);
    netlib_set_udp_request_capture_datagram_callback(h, context, &UdpRequest::OnCaptureDatagram);
    // Registered only when a check is set before Send; one set later is not consulted for this
    // transfer.
    if (m_checkResponse) netlib_set_udp_request_check_response_callback(h, context, &UdpRequest::OnCheckResponse);
    // Runs after m_handler is set because SetUploadDatagram and SetUploadCallback do nothing
    // without it.
    try {
        PrepareRequest();
    } catch (...) {
        LogHookException("PrepareRequest");
        m_handler = nullptr;
        manager->ReleaseUdpRequestHandler(h);
        Shutdown(ResultCode::Except, "Failed to prepare the datagram");
        return;
    }
    if (!netlib_perform_udp_request(h)) {
        // The handle goes back before Shutdown runs the completion callback, which may retain the
        // request and call Send again; Send ignores the call while m_handler is set.
        m_handler = nullptr;
        manager->ReleaseUdpRequestHandler(h);
        Shutdown(ResultCode::Except, "The network library refused the request");
    }
}

// With a handle held, this only asks the library to abort; the completion then comes through
// OnFinish. Without one, the request ends inside this call.
void UdpRequest::Abort(std::string_view msg) {
    if (m_destroyed || m_refCount <= 0) {
        EndedTwice("Abort");
        return;
    }
    if (m_handler) {
        const std::string text(msg);
        netlib_abort_udp_request(m_handler, text.c_str());
        return;
    }
    Shutdown(ResultCode::Abort, msg);
}

void UdpRequest::Discard(std::string_view msg) {
    if (m_destroyed || m_refCount <= 0) {
        EndedTwice("Discard");
        return;
    }
    if (m_handler) {
        engine::Log::Warning("[NetLib] UdpRequest Discard of request " + std::to_string(m_messageId) +
                             " that is in the library: aborted instead");
        // The view need not end in a null character, which the C call requires, hence the copy.
        const std::string text(msg);
        netlib_abort_udp_request(m_handler, text.c_str());
        return;
    }
    Shutdown(ResultCode::Unavailable, msg);
}

void UdpRequest::Destroy() { m_destroyed = true; }

// Fallback for request kinds that supply no generator: logs an error and reports zero bytes
// written.
std::uint32_t UdpRequest::GenerateDatagram() {
    engine::Log::Error("[NetLib] UdpRequest GenerateDatagram is not implemented by this request kind");
    return 0;
}

void UdpRequest::SetUploadDatagram(const void* data, std::uint32_t bytes) {
    if (m_handler) netlib_set_udp_request_datagram(m_handler, data, bytes);
}

// The size argument is unused: the length sent is what GenerateDatagram returns, limited by the
// capacity the library offers.
void UdpRequest::SetUploadCallback(std::int64_t /*bytes*/) {
    if (m_handler) netlib_set_udp_request_generate_datagram_callback(m_handler, this, &UdpRequest::OnGenerateDatagram);
}

// Ends one round of the request. The result code and message are stored before the callback runs,
// so it can read them, and the reference is dropped only afterwards, so the object outlives the
// callback.
void UdpRequest::Shutdown(ResultCode rcode, std::string_view msg) {
    if (m_refCount <= 0) {
        EndedTwice("end");
        return;
    }
    // OnFinish passes m_errorMsg itself as the message; it is then already in place.
    if (msg.data() != m_errorMsg.data()) m_errorMsg.assign(msg);
    m_rcode = rcode;
    if (m_callback.Prune()) {
        // Running from a local copy lets the callback call SetCallback without destroying the
        // function being executed. It is put back only if the serial is unchanged, so a newly set
        // callback wins.
        GuardedCallback<void()> callback = std::move(m_callback);
        const std::uint64_t serial = m_callbackSerial;
        try {
            callback();
        } catch (...) {
            engine::Log::Exception(std::current_exception());
        }
        if (m_callbackSerial == serial) m_callback = std::move(callback);
    }
    // A Retain inside the callback raises the count from 1 to 2; this leaves 1, and the object
    // stays alive.
    if (--m_refCount > 0) {
        ResetRequest();  // kept by its holder, response emptied, for a later Send
        return;
    }
    FinishRequest();
    // When Recycle returns true the object is not deleted here and must not be touched any more.
    if (!Recycle()) {
        Destroy();
        delete this;
    }
}

UdpRequest* UdpRequest::FromContext(void* context) {
    auto* self = static_cast<UdpRequest*>(context);
    return self && !self->m_destroyed ? self : nullptr;
}

// Aborts through the library instead of calling Shutdown, because the handle is still in use and
// OnFinish has to return it. Must be called from a catch block, as LogHookException is.
void UdpRequest::HookFailed(const char* where) {
    LogHookException(where);
    if (m_handler) netlib_abort_udp_request(m_handler, (std::string(where) + " failed").c_str());
}

void UdpRequest::OnBegin(void* context) {
    UdpRequest* self = FromContext(context);
    // A cleared m_handler means the handle was already given back, so a late callback is dropped.
    if (!self || !self->m_handler) return;
    try {
        self->BeginRequest();
    } catch (...) {
        self->HookFailed("BeginRequest");
    }
}

void UdpRequest::OnReset(void* context) {
    UdpRequest* self = FromContext(context);
    if (!self || !self->m_handler) return;
    try {
        self->ResetRequest();
    } catch (...) {
        self->HookFailed("ResetRequest");
    }
}

void UdpRequest::OnFinish(void* context, std::int32_t resultCode) {
    UdpRequest* self = FromContext(context);
    if (!self || !self->m_handler) return;
    netlib_udp_request* h = self->m_handler;
    auto text = [](const char* s) { return s ? s : ""; };
    // Everything needed from the handle is copied out before the release, which may reset or free
    // it.
    self->m_maxRetry = netlib_get_udp_request_retry_count(h);
    self->m_realUrl.assign(text(netlib_get_udp_request_real_url(h)));
    self->m_host.assign(text(netlib_get_udp_request_channel_ip(h)));
    self->m_errorMsg.assign(text(netlib_get_udp_request_error_message(h)));
    self->m_handler = nullptr;
    if (NetLibManager* manager = NetLibManager::Instance()) {
        manager->ReleaseUdpRequestHandler(h);
    } else {
        netlib_release_udp_request(h);
    }
    self->Shutdown(ResultFromLibrary(resultCode), self->m_errorMsg);
}

void UdpRequest::OnCaptureDatagram(void* context, const std::uint8_t* data, std::uint32_t length) {
    UdpRequest* self = FromContext(context);
    if (!self || !self->m_handler) return;
    self->m_reader.Set(data, length);
    try {
        self->CaptureDatagram(length);
    } catch (...) {
        self->HookFailed("CaptureDatagram");
    }
    // Detaches the reader even after an exception, so it does not keep pointing at the library's
    // data once this callback returns.
    self->m_reader.Set(nullptr, 0);
}

std::uint32_t UdpRequest::OnGenerateDatagram(void* context, std::uint8_t* buffer, std::uint32_t capacity) {
    UdpRequest* self = FromContext(context);
    if (!self || !self->m_handler) return 0;
    self->m_writer.Set(buffer, capacity);
    std::uint32_t written = 0;
    try {
        written = self->GenerateDatagram();
    } catch (...) {
        self->HookFailed("GenerateDatagram");
        written = 0;
    }
    self->m_writer.Set(nullptr, 0);
    // Never reports more than the buffer holds: a hook returning 1500 for a capacity of 1200
    // yields 1200.
    return written > capacity ? capacity : written;
}

// The text is kept in m_checkText so that the returned pointer stays valid after the call, until
// the next check overwrites it. A throwing check also yields a text, and null means no check could
// run.
const char* UdpRequest::OnCheckResponse(void* context) {
    UdpRequest* self = FromContext(context);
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
