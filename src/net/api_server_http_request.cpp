/*
 * Signs a POST request at the two points where its headers are settled: before the first send and
 * before a retry that brings its own headers. Both go through Sign, which fills the shared
 * m_signature, and the value is then stored as a header before the base class continues.
 */
#include "net/api_server_http_request.h"

#include "net/net_lib_manager.h"
#include "platform/engine/log.h"

namespace NetLib {

void ApiServerHttpRequest::Init(std::uint64_t userId, std::int64_t serverTime, std::uint64_t messageId,
                                std::string_view url, std::uint32_t timeoutMs, std::uint32_t maxRetry) {
    GeneralHttpRequest::Init(messageId, url, "POST", timeoutMs, maxRetry);
    m_userId = userId;
    m_serverTime = serverTime;
    // Request objects are reused, so text from an earlier use must not enter the next signature.
    m_addition.reset();
}

void ApiServerHttpRequest::SetAddition(std::optional<std::string_view> addition) {
    if (addition) m_addition.emplace(*addition);
    else m_addition.reset();
}

// Gathers views and pointers into the request's current state, so URL, headers, body and ids must
// be final before this runs. An unparsable URL is only logged; the request still goes out.
void ApiServerHttpRequest::Sign(bool retry) {
    HttpSignatureInput input;
    input.method = Method();
    input.url = Url();
    input.headers = &Headers();
    input.retryHeaders = &RetryHeaders();
    input.body = ReqBody().View();
    input.userId = m_userId;
    input.serverTime = m_serverTime;
    input.addition = m_addition ? std::string_view(*m_addition) : std::string_view();
    if (!ComputeHttpSignature(input, SignatureHeader, HttpSignatureKeys::Configured(), retry, m_signature)) {
        engine::Log::Warning("[NetLib] ApiServerHttpRequest: the URL of request " + std::to_string(MessageId()) +
                             " cannot be parsed; its signature covers an empty path");
    }
}

std::string ApiServerHttpRequest::ComputeSignature(bool retry) {
    Sign(retry);
    return m_signature.headerValue;
}

void ApiServerHttpRequest::PrepareRequest() {
    Sign(false);
    SetHeader(SignatureHeader, m_signature.headerValue);
    GeneralHttpRequest::PrepareRequest();
}

void ApiServerHttpRequest::ResetRequest() {
    // Without retry headers the signature from PrepareRequest stays in use.
    if (!RetryHeaders().Empty()) {
        Sign(true);
        SetRetryHeader(SignatureHeader, m_signature.headerValue);
    }
    GeneralHttpRequest::ResetRequest();
}

bool ApiServerHttpRequest::Recycle() {
    NetLibManager* manager = NetLibManager::Instance();
    // False tells the caller that no manager took the request back.
    if (!manager) return false;
    manager->ReleaseApiServerHttpRequest(this);
    return true;
}

}  // namespace NetLib
