// IntPtrReader and IntPtrWriter: cursors over the network library's memory during a callback
// (a received body chunk or datagram; a buffer the library wants filled).
//
// The library hands a pointer and a length; the cursors keep both and never step past the length,
// so a wrong count from the caller is refused instead of reading or writing outside. Pointers are
// valid only during the callback. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/buffer_block.h"

namespace NetLib {

class IntPtrReader {
public:
    void Set(const void* ptr, std::size_t length);
    const std::uint8_t* Memory() const { return m_memory; }
    std::size_t Left() const { return m_left; }

    // Copies `copy` bytes from Memory into buf at offset and advances Memory. Returns false and
    // copies nothing when the range does not fit in buf or more than Left() bytes are asked for.
    bool Read(ByteArray& buf, std::int32_t offset, std::int32_t copy);
    // The same into raw memory.
    bool Read(std::uint8_t* dest, std::size_t copy);

private:
    const std::uint8_t* m_memory = nullptr;
    std::size_t m_left = 0;
};

class IntPtrWriter {
public:
    void Set(void* ptr, std::size_t length);
    std::uint8_t* Memory() const { return m_memory; }
    std::size_t Length() const { return m_length; }

    // Copies min(bytes - offset, Length) bytes of buf from offset to Memory and returns the count;
    // `bytes` is the end position in buf. Memory advances and Length shrinks by the count, so
    // writes follow each other. Returns -1 (nothing copied) when 0 <= offset <= bytes <= buf.size()
    // does not hold.
    std::int32_t Write(const ByteArray& buf, std::int32_t offset, std::int32_t bytes);

private:
    std::uint8_t* m_memory = nullptr;
    std::size_t m_length = 0;
};

}  // namespace NetLib
