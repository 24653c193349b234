/*
 * Keeps a shared byte array together with a count of how many of its bytes are used. Callers
 * either append through AppendData or call Hold, write at HeldSpace and then Commit what they
 * wrote. Growth puts a new array in place of the old one, so pointers and views taken earlier must
 * be fetched again, and other holders of the old array no longer see later appends. Without
 * growth, appends write into the shared array itself.
 */
#include "net/buffer_block.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/engine/log.h"

namespace NetLib {

namespace {

// Sizes are kept as int32, so this is the largest count that can be represented.
constexpr std::int64_t kMaxCapacity = std::numeric_limits<std::int32_t>::max();

}  // namespace

BufferBlock::BufferBlock(std::int32_t bytes) {
    if (bytes < 0) {
        engine::Log::Error("BufferBlock: negative size " + std::to_string(bytes) + " taken as 0");
        bytes = 0;
    }
    m_data = std::make_shared<ByteArray>(static_cast<std::size_t>(bytes), std::uint8_t(0));
    m_bytes = bytes;
}

BufferBlock::BufferBlock(ByteArrayPtr data, std::int32_t bytes) { SetData(std::move(data), bytes); }

std::span<const std::uint8_t> BufferBlock::View() const {
    if (!m_data || m_bytes == 0) return {};
    return {m_data->data(), static_cast<std::size_t>(m_bytes)};
}

void BufferBlock::SetData(ByteArrayPtr data, std::int32_t bytes) {
    // The size is capped before narrowing, then bytes is clamped to it, so the used count starts
    // out within the array.
    const std::int32_t size = data ? static_cast<std::int32_t>(std::min<std::size_t>(data->size(), kMaxCapacity)) : 0;
    if (bytes < 0 || bytes > size) {
        engine::Log::Error("BufferBlock: SetData of " + std::to_string(bytes) + " bytes from an array of " +
                           std::to_string(size) + "; clamped");
        bytes = std::clamp(bytes, 0, size);
    }
    m_data = std::move(data);
    m_bytes = bytes;
}

void BufferBlock::SetData(ByteArrayPtr data) {
    // Measured in its own statement because data is moved from in the call below, and argument
    // evaluation order is not fixed.
    const auto size = data ? static_cast<std::int32_t>(std::min<std::size_t>(data->size(), kMaxCapacity)) : 0;
    SetData(std::move(data), size);
}

void BufferBlock::SetData(std::string_view text, TextEncoding encoding) {
    auto bytes = std::make_shared<ByteArray>(EncodeText(text, encoding));
    SetData(std::move(bytes));
}

// Works in 64 bits so that the last doubling cannot overflow: 1500 gives 2048, while anything
// above 2^30 reaches 2^31 and is cut to kMaxCapacity. The result 0 tells Hold that the total is
// too big.
std::int64_t BufferBlock::GrownCapacity(std::int64_t needed) {
    if (needed > kMaxCapacity) return 0;
    std::int64_t capacity = kFirstCapacity;
    while (capacity < needed) capacity *= 2;
    return std::min(capacity, kMaxCapacity);
}

bool BufferBlock::Hold(std::int32_t bytes) {
    if (bytes < 0) {
        engine::Log::Error("BufferBlock: Hold of a negative size");
        return false;
    }
    // Widened before adding, as the sum of two int32 counts may not fit in one.
    const std::int64_t needed = static_cast<std::int64_t>(m_bytes) + bytes;
    if (m_data && needed <= static_cast<std::int64_t>(m_data->size())) return true;
    const std::int64_t capacity = GrownCapacity(needed);
    if (capacity == 0) {
        engine::Log::Error("BufferBlock: " + std::to_string(needed) + " bytes do not fit in one buffer");
        return false;
    }
    auto grown = std::make_shared<ByteArray>(static_cast<std::size_t>(capacity));
    // With bytes in use there is an array to copy from; an empty buffer may have none.
    if (m_bytes > 0) std::memcpy(grown->data(), m_data->data(), static_cast<std::size_t>(m_bytes));
    m_data = std::move(grown);
    return true;
}

// Ask for this after Hold, not before, since Hold may replace the array.
std::uint8_t* BufferBlock::HeldSpace() { return m_data ? m_data->data() + m_bytes : nullptr; }

void BufferBlock::Commit(std::int32_t bytes) {
    const std::int64_t total = static_cast<std::int64_t>(m_bytes) + bytes;
    // A negative count is logged too, yet still applied down to 0: with 10 bytes used, Commit(-4)
    // leaves 6.
    if (bytes < 0 || total > Capacity()) {
        engine::Log::Error("BufferBlock: Commit of " + std::to_string(bytes) + " bytes past the held space; clamped");
        m_bytes = static_cast<std::int32_t>(std::clamp<std::int64_t>(total, 0, Capacity()));
        return;
    }
    m_bytes = static_cast<std::int32_t>(total);
}

bool BufferBlock::AppendData(const std::uint8_t* data, std::int32_t bytes) {
    if (bytes < 0 || (!data && bytes > 0)) {
        engine::Log::Error("BufferBlock: AppendData with a bad length");
        return false;
    }
    // Returning before Hold means an empty append never allocates an array.
    if (bytes == 0) return true;
    // The source may lie inside our own array (appending a buffer to itself): keep the old array
    // alive across the growth, and copy with memmove.
    const ByteArrayPtr keep = m_data;
    if (!Hold(bytes)) return false;
    std::memmove(m_data->data() + m_bytes, data, static_cast<std::size_t>(bytes));
    m_bytes += bytes;
    return true;
}

bool BufferBlock::AppendData(const ByteArray& data, std::int32_t bytes) {
    if (bytes < 0 || static_cast<std::size_t>(bytes) > data.size()) {
        engine::Log::Error("BufferBlock: AppendData of " + std::to_string(bytes) + " bytes from an array of " +
                           std::to_string(data.size()));
        return false;
    }
    return AppendData(data.data(), bytes);
}

bool BufferBlock::AppendData(const ByteArray& data) {
    if (data.size() > static_cast<std::size_t>(kMaxCapacity)) return false;
    return AppendData(data, static_cast<std::int32_t>(data.size()));
}

bool BufferBlock::AppendData(std::string_view text, TextEncoding encoding) {
    return AppendData(EncodeText(text, encoding));
}

std::string BufferBlock::GetString(TextEncoding encoding) const { return DecodeText(View(), encoding); }

void BufferBlock::Reset(std::int32_t max) {
    // Only this buffer's reference is dropped, so another holder keeps its array. With max 4096,
    // an array of 4096 stays and one of 8192 goes.
    if (Capacity() > max) m_data.reset();
    m_bytes = 0;
}

}  // namespace NetLib
