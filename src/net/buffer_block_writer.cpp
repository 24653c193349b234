/*
 * Appends to a bound buffer and counts what went through this writer since Init, whatever the
 * buffer held before.
 */
#include "net/buffer_block_writer.h"

#include "platform/engine/log.h"

namespace NetLib {

void BufferBlockWriter::Init(BufferBlock* buf) {
    m_buf = buf;
    m_totalWrite = 0;
}

bool BufferBlockWriter::write(const ByteArray& bytes) {
    if (!m_buf) {
        engine::Log::Error("BufferBlockWriter.write on an unbound writer");
        return false;
    }
    if (!m_buf->AppendData(bytes)) return false;
    // Counted only after the append succeeded; AppendData refuses arrays too large for int32, so
    // the cast keeps the value.
    m_totalWrite += static_cast<std::int32_t>(bytes.size());
    return true;
}

bool BufferBlockWriter::writeMessageId(std::uint64_t msgID) {
    if (!m_buf) {
        engine::Log::Error("BufferBlockWriter.writeMessageId on an unbound writer");
        return false;
    }
    std::uint8_t bytes[8];
    // Matches the order readMessageId expects: 513 becomes 01 02 and six zeros.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(msgID >> (8 * i));
    if (!m_buf->AppendData(bytes, 8)) return false;
    m_totalWrite += 8;
    return true;
}

void BufferBlockWriter::Clear() {
    m_buf = nullptr;
    m_totalWrite = 0;
}

}  // namespace NetLib
