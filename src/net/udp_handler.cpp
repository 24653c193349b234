/*
 * Copies an incoming datagram into one static buffer, runs the handler's guarded callback on it
 * and empties the buffer again.
 */
#include "net/udp_handler.h"

#include <cstring>
#include <exception>

#include "platform/engine/log.h"

namespace NetLib {

UdpHandler::UdpHandler(HandlerCallback callback, Lifetime owner) : m_callback(std::move(callback), std::move(owner)) {}

BufferBlock& UdpHandler::Datagram() {
    static BufferBlock datagram;
    return datagram;
}

void UdpHandler::Deliver(void* context, const std::uint8_t* data, std::uint32_t length, std::uint64_t /*messageId*/) {
    auto* self = static_cast<UdpHandler*>(context);
    if (!self || !self->m_callback.Prune()) return;
    // The buffer counts in signed 32-bit, so a larger length would turn negative in the cast
    // below.
    if (length > static_cast<std::uint32_t>(INT32_MAX)) return;
    BufferBlock& buffer = Datagram();
    // A handler may have pointed the buffer at an array of its own: never write into that.
    if (buffer.Data() && buffer.Data().use_count() > 1) buffer.SetData(nullptr, 0);
    buffer.Clear();
    const auto bytes = static_cast<std::int32_t>(length);
    // An empty datagram skips the copy but still reaches the handler, with an empty buffer.
    if (bytes > 0) {
        if (!data || !buffer.Hold(bytes)) return;
        std::memcpy(buffer.HeldSpace(), data, length);
        buffer.Commit(bytes);
    }
    // Exceptions stop here so that they do not unwind into the native library that made the call.
    try {
        self->m_callback(buffer);
    } catch (...) {
        engine::Log::Exception(std::current_exception());
    }
    buffer.Clear();
}

}  // namespace NetLib
