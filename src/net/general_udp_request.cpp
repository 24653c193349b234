/*
 * Keeps a request datagram and its answer in memory. PrepareRequest hands over the composed bytes,
 * CaptureDatagram collects the received ones, and FinishRequest empties both buffers through the
 * helper shared with the HTTP request.
 */
#include "net/general_udp_request.h"

#include <stdexcept>

#include "net/general_http_request.h"
#include "net/net_lib_manager.h"

namespace NetLib {

void GeneralUdpRequest::PrepareRequest() {
    const auto datagram = m_reqDatagram.View();
    SetUploadDatagram(datagram.data(), static_cast<std::uint32_t>(datagram.size()));
}

void GeneralUdpRequest::ResetRequest() { m_respDatagram.Clear(); }

void GeneralUdpRequest::FinishRequest() {
    ResetForReuse(m_reqDatagram, KEPT_BUFFER_BYTES);
    ResetForReuse(m_respDatagram, KEPT_BUFFER_BYTES);
}

void GeneralUdpRequest::CaptureDatagram(std::uint32_t bytes) {
    const std::uint8_t* data = Reader().Memory();
    if (bytes == 0 || !data) return;
    // The range test guards the cast to a signed length, and Hold must succeed before HeldSpace is
    // written. Commit comes last, so a failed read adds nothing.
    if (bytes > static_cast<std::uint32_t>(INT32_MAX) || !m_respDatagram.Hold(static_cast<std::int32_t>(bytes))) {
        throw std::length_error("datagram too large");
    }
    if (!Reader().Read(m_respDatagram.HeldSpace(), bytes)) throw std::length_error("datagram longer than the library's data");
    m_respDatagram.Commit(static_cast<std::int32_t>(bytes));
}

bool GeneralUdpRequest::Recycle() {
    NetLibManager* manager = NetLibManager::Instance();
    if (!manager) return false;
    manager->ReleaseGeneralUdpRequest(this);
    return true;
}

}  // namespace NetLib
