/*
 * Reads a bound buffer front to back, keeping its position as an offset and fetching the view anew
 * on each read, so the buffer may grow between reads.
 */
#include "net/buffer_block_reader.h"

#include <stdexcept>

namespace NetLib {

void BufferBlockReader::Init(const BufferBlock* buf) {
    m_buf = buf;
    m_totalRead = 0;
}

std::int32_t BufferBlockReader::GetLeftLength() const {
    if (!m_buf) return 0;
    // The buffer may have been cleared under us; never report a negative rest.
    const std::int32_t left = m_buf->Bytes() - m_totalRead;
    return left > 0 ? left : 0;
}

std::optional<ByteArray> BufferBlockReader::read(std::int32_t byteNumber) {
    // An unbound reader has 0 bytes left, so a positive count is refused here before m_buf is
    // used.
    if (byteNumber < 0 || byteNumber > GetLeftLength()) return std::nullopt;
    if (byteNumber == 0) return ByteArray{};
    const auto view = m_buf->View();
    ByteArray out(view.begin() + m_totalRead, view.begin() + m_totalRead + byteNumber);
    m_totalRead += byteNumber;
    return out;
}

std::uint64_t BufferBlockReader::readMessageId() {
    if (GetLeftLength() < 8) {
        throw std::out_of_range("BufferBlockReader.readMessageId: fewer than 8 bytes left");
    }
    const auto view = m_buf->View();
    std::uint64_t value = 0;
    // Starts from the last byte, which is the most significant: 01 02 followed by six zeros gives
    // 513.
    for (int i = 7; i >= 0; --i) value = (value << 8) | view[static_cast<std::size_t>(m_totalRead + i)];
    m_totalRead += 8;
    return value;
}

void BufferBlockReader::Clear() {
    m_buf = nullptr;
    m_totalRead = 0;
}

}  // namespace NetLib
