// BufferBlockWriter: a script-facing cursor that composes a BufferBlock by appending.
//
// Bound to a buffer it does not own (the buffer must outlive the binding). Pooled by the network
// manager, hence the list link. Main thread.
#pragma once

#include <cstdint>

#include "net/buffer_block.h"
#include "net/containers/slist_queue.h"

namespace NetLib {

class BufferBlockWriter : public Harbel::List::SlistNode<BufferBlockWriter> {
public:
    void Init(BufferBlock* buf);
    std::int32_t GetTotalWrite() const { return m_totalWrite; }
    BufferBlock* Buf() const { return m_buf; }

    // Appends the whole array. Returns true; false (logged) when unbound or the buffer cannot grow.
    bool write(const ByteArray& bytes);
    // Appends 8 bytes, least significant first.
    bool writeMessageId(std::uint64_t msgID);
    // Unbinds.
    void Clear();

private:
    BufferBlock* m_buf = nullptr;
    std::int32_t m_totalWrite = 0;
};

}  // namespace NetLib
