/*
 * Stores caller input for a UDP request; a value that fails its check is not stored but noted in
 * options.refused, which BeginUdp later turns into a failed finish.
 */
#include "platform/netlib/udp_request.h"

#include "platform/netlib/text.h"

namespace netlib {

void UdpRequest::SetUrl(const char* url) {
    const std::string value = TextOrEmpty(url);
    if (!text::IsClean(value)) {
        // The first refusal is kept; later ones do not replace it.
        if (options.refused.empty()) options.refused = "refused URL";
        return;
    }
    options.url = value;
}

void UdpRequest::SetDatagram(const void* data, std::uint32_t length) {
    if (!data || length == 0) {
        options.datagram.clear();
        return;
    }
    if (length > kMaxDatagram) {
        if (options.refused.empty()) options.refused = "datagram larger than " + std::to_string(kMaxDatagram) + " bytes";
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    options.datagram.assign(bytes, bytes + length);
}

void UdpRequest::ResetAll() {
    options = UdpOptions{};
    callbacks = UdpCallbacks{};
    outcome = UdpOutcome{};
}

}  // namespace netlib
