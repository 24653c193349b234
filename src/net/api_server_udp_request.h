// ApiServerUdpRequest: a datagram to the client API's UDP gateway, ending with the 16-byte MD5
// trailer of message_signature.h. The trailer is appended once, at the first send; resends send
// the signed datagram unchanged. Main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "net/digest.h"
#include "net/general_udp_request.h"

namespace NetLib {

class ApiServerUdpRequest : public GeneralUdpRequest {
public:
    // UdpRequest::Init, then no trailer yet, UserId = userId, BodyLength = 0.
    void Init(std::uint64_t userId, std::uint64_t messageId, std::string_view url, std::uint32_t timeoutMs,
              std::uint32_t maxRetry);

    std::uint64_t UserId() const { return m_userId; }
    void SetUserId(std::uint64_t userId) { m_userId = userId; }
    // Set by the scripts before sending; it enters the trailer.
    std::int32_t BodyLength() const { return m_bodyLength; }
    void SetBodyLength(std::int32_t bodyLength) { m_bodyLength = bodyLength; }
    // The trailer once computed.
    const std::optional<Md5Digest>& Hash() const { return m_hash; }

    // Appends the trailer to ReqDatagram (and remembers it in Hash).
    void Signature();

protected:
    void PrepareRequest() override;
    bool Recycle() override;

private:
    std::uint64_t m_userId = 0;
    std::int32_t m_bodyLength = 0;
    std::optional<Md5Digest> m_hash;
};

}  // namespace NetLib
