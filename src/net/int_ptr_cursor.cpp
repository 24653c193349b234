/*
 * Copies bytes between memory lent by the network library and the program's byte arrays: Set aims
 * a cursor, and each copy advances it by the count moved, so the next call continues there.
 */
#include "net/int_ptr_cursor.h"

#include <algorithm>
#include <cstring>

namespace NetLib {

void IntPtrReader::Set(const void* ptr, std::size_t length) {
    m_memory = static_cast<const std::uint8_t*>(ptr);
    m_left = ptr ? length : 0;
}

bool IntPtrReader::Read(ByteArray& buf, std::int32_t offset, std::int32_t copy) {
    if (offset < 0 || copy < 0) return false;
    // Both values are non-negative here, and widening them first keeps the sum from overflowing
    // int32.
    if (static_cast<std::size_t>(offset) + static_cast<std::size_t>(copy) > buf.size()) return false;
    return Read(buf.data() + offset, static_cast<std::size_t>(copy));
}

bool IntPtrReader::Read(std::uint8_t* dest, std::size_t copy) {
    if (copy > m_left) return false;
    if (copy == 0) return true;
    std::memcpy(dest, m_memory, copy);
    m_memory += copy;
    m_left -= copy;
    return true;
}

void IntPtrWriter::Set(void* ptr, std::size_t length) {
    m_memory = static_cast<std::uint8_t*>(ptr);
    m_length = ptr ? length : 0;
}

std::int32_t IntPtrWriter::Write(const ByteArray& buf, std::int32_t offset, std::int32_t bytes) {
    if (offset < 0 || bytes < offset || static_cast<std::size_t>(bytes) > buf.size()) return -1;
    // With offset 2, bytes 10 and 5 bytes of room, 5 are copied and returned.
    const std::size_t count = std::min(static_cast<std::size_t>(bytes - offset), m_length);
    if (count > 0) {
        std::memcpy(m_memory, buf.data() + offset, count);
        m_memory += count;
        m_length -= count;
    }
    return static_cast<std::int32_t>(count);
}

}  // namespace NetLib
