// GeneralUdpRequest: a datagram request whose request and response datagrams live in memory.
// The scripts compose ReqDatagram (message identifier first, e.g. with a BufferBlockWriter); the
// answer collects in RespDatagram. After the request ends both are emptied; arrays of up to 2048
// bytes are kept for the next use unless something outside still shares them. Main thread.
#pragma once

#include <cstdint>

#include "net/buffer_block.h"
#include "net/containers/slist_queue.h"
#include "net/udp_request.h"

namespace NetLib {

class GeneralUdpRequest : public UdpRequest, public Harbel::List::SlistNode<GeneralUdpRequest> {
public:
    static constexpr std::int32_t KEPT_BUFFER_BYTES = 2048;

    GeneralUdpRequest() = default;

    BufferBlock& ReqDatagram() { return m_reqDatagram; }
    const BufferBlock& ReqDatagram() const { return m_reqDatagram; }
    BufferBlock& RespDatagram() { return m_respDatagram; }
    const BufferBlock& RespDatagram() const { return m_respDatagram; }

protected:
    void PrepareRequest() override;
    void BeginRequest() override {}
    void ResetRequest() override;
    void FinishRequest() override;
    void CaptureDatagram(std::uint32_t bytes) override;
    bool Recycle() override;

private:
    BufferBlock m_reqDatagram;
    BufferBlock m_respDatagram;
};

}  // namespace NetLib
