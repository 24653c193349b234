/*
 * Ends a datagram with a digest trailer made from its content, the user id and the body length.
 * The stored digest also marks the datagram as signed.
 */
#include "net/api_server_udp_request.h"

#include "net/message_signature.h"
#include "net/net_lib_manager.h"

namespace NetLib {

void ApiServerUdpRequest::Init(std::uint64_t userId, std::uint64_t messageId, std::string_view url,
                               std::uint32_t timeoutMs, std::uint32_t maxRetry) {
    UdpRequest::Init(messageId, url, timeoutMs, maxRetry);
    // Clearing the digest lets the reused object sign its next datagram.
    m_hash.reset();
    m_userId = userId;
    m_bodyLength = 0;
}

void ApiServerUdpRequest::Signature() {
    // Computed over the datagram before the trailer is appended, so user id and body length must
    // be set by now.
    m_hash = DatagramTrailer(ReqDatagram().View(), m_userId, m_bodyLength, DatagramSignatureKeys::Configured());
    ReqDatagram().AppendData(m_hash->data(), static_cast<std::int32_t>(m_hash->size()));
}

void ApiServerUdpRequest::PrepareRequest() {
    // Skipped if Signature was already called, which would otherwise append a second 16 bytes.
    if (!m_hash) Signature();
    GeneralUdpRequest::PrepareRequest();
}

bool ApiServerUdpRequest::Recycle() {
    NetLibManager* manager = NetLibManager::Instance();
    if (!manager) return false;
    manager->ReleaseApiServerUdpRequest(this);
    return true;
}

}  // namespace NetLib
