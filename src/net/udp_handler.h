// UdpHandler: receives the datagrams that no pending request claims (server pushes), for one
// channel or for all. Every delivery goes through one shared buffer: the handler gets it filled
// with the datagram (message identifier in bytes 0-7) and must copy what it keeps, since the
// buffer is emptied when the handler returns. A handler owned by a script host stops being called
// once that host is gone. Handlers live until the network client is destroyed.
// Main thread: deliveries come inside netlib_handle_response, never overlapping.
#pragma once

#include "net/buffer_block.h"
#include "net/containers/slist_queue.h"
#include "net/guarded_callback.h"

namespace NetLib {

class UdpHandler : public Harbel::List::SlistNode<UdpHandler> {
public:
    using HandlerCallback = Callback<void(BufferBlock&)>;

    UdpHandler(HandlerCallback callback, Lifetime owner);
    UdpHandler(const UdpHandler&) = delete;
    UdpHandler& operator=(const UdpHandler&) = delete;

    // The buffer of every delivery.
    static BufferBlock& Datagram();

    // The library's generic-datagram callback; `context` is the handler.
    static void Deliver(void* context, const std::uint8_t* data, std::uint32_t length, std::uint64_t messageId);

private:
    GuardedCallback<void(BufferBlock&)> m_callback;
};

}  // namespace NetLib
