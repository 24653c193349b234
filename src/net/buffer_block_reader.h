// BufferBlockReader: a script-facing cursor that parses a BufferBlock from the front.
//
// Bound to a buffer it does not own (the buffer must outlive the binding). Pooled by the network
// manager, hence the list link. Main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "net/buffer_block.h"
#include "net/containers/slist_queue.h"

namespace NetLib {

class BufferBlockReader : public Harbel::List::SlistNode<BufferBlockReader> {
public:
    void Init(const BufferBlock* buf);
    std::int32_t GetTotalRead() const { return m_totalRead; }
    const BufferBlock* Buf() const { return m_buf; }

    // The next `byteNumber` bytes as a new array; nullopt (and nothing consumed) when byteNumber is
    // negative, more than what is left, or the reader is unbound. read(0) gives an empty array.
    std::optional<ByteArray> read(std::int32_t byteNumber);
    // The next 8 bytes as an unsigned little-endian 64-bit integer. Throws std::out_of_range when
    // fewer than 8 bytes are left (TotalRead unchanged).
    std::uint64_t readMessageId();
    // Bytes - TotalRead (0 when unbound).
    std::int32_t GetLeftLength() const;
    bool End() const { return GetLeftLength() <= 0; }
    // Unbinds.
    void Clear();

private:
    const BufferBlock* m_buf = nullptr;
    std::int32_t m_totalRead = 0;
};

}  // namespace NetLib
