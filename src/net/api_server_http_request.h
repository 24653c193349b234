// ApiServerHttpRequest: a POST to the client API carrying the "Signature" header (see
// message_signature.h). The signature is computed just before the request goes to the library
// and again, over the retry headers, before every retry that changes headers. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/general_http_request.h"
#include "net/message_signature.h"

namespace NetLib {

class ApiServerHttpRequest : public GeneralHttpRequest {
public:
    // GeneralHttpRequest::Init with method "POST"; Addition back to none.
    void Init(std::uint64_t userId, std::int64_t serverTime, std::uint64_t messageId, std::string_view url,
              std::uint32_t timeoutMs, std::uint32_t maxRetry);

    std::uint64_t UserId() const { return m_userId; }
    void SetUserId(std::uint64_t userId) { m_userId = userId; }
    std::int64_t ServerTime() const { return m_serverTime; }
    void SetServerTime(std::int64_t serverTime) { m_serverTime = serverTime; }
    // Optional text mixed into the signature and appended to the header value; none (or empty)
    // adds nothing.
    const std::optional<std::string>& Addition() const { return m_addition; }
    void SetAddition(std::optional<std::string_view> addition);

    // The signature of the request as it stands (the value PrepareRequest would send).
    std::string ComputeSignature(bool retry);

protected:
    void PrepareRequest() override;
    void ResetRequest() override;
    bool Recycle() override;

private:
    void Sign(bool retry);

    std::uint64_t m_userId = 0;
    std::int64_t m_serverTime = 0;
    std::optional<std::string> m_addition;
    HttpSignature m_signature;  // reused: signing allocates nothing once warm
};

}  // namespace NetLib
