// BufferBlock: the growable byte buffer of request and response bodies and datagrams.
//
// `Data` is a shared byte array (null until needed) whose size is the capacity; `Bytes` is how
// much of it is used. SetData shares the caller's array instead of copying it, as bodies handed to
// a request are expected to be. Growth doubles from 1024 (1024, 2048, 4096, ...) until the needed
// total fits, copying the used bytes to a new array; a buffer shrinks only through Reset.
// Main thread (single-threaded). Bad arguments are logged and clamped, never undefined.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/text_encoding.h"

namespace NetLib {

using ByteArray = std::vector<std::uint8_t>;
using ByteArrayPtr = std::shared_ptr<ByteArray>;

class BufferBlock {
public:
    static constexpr std::int32_t kFirstCapacity = 1024;

    BufferBlock() = default;
    // A zero-filled array of `bytes` bytes, all used.
    explicit BufferBlock(std::int32_t bytes);
    // Refers to `data`; `bytes` of it are used.
    BufferBlock(ByteArrayPtr data, std::int32_t bytes);

    const ByteArrayPtr& Data() const { return m_data; }
    std::int32_t Bytes() const { return m_bytes; }
    std::int32_t Capacity() const { return m_data ? static_cast<std::int32_t>(m_data->size()) : 0; }
    // The used bytes.
    std::span<const std::uint8_t> View() const;

    // Refers to the caller's array (no copy); Bytes = bytes (clamped to the array) or its size.
    void SetData(ByteArrayPtr data, std::int32_t bytes);
    void SetData(ByteArrayPtr data);
    // Array = the encoded text, all used.
    void SetData(std::string_view text, TextEncoding encoding = TextEncoding::UTF8);

    // Makes sure Capacity >= Bytes + bytes. Returns false (logged) when that would pass 2 GiB.
    bool Hold(std::int32_t bytes);
    // Where held space starts (Data + Bytes); null without an array.
    std::uint8_t* HeldSpace();
    // Bytes += bytes after writing into the held space; clamped to the capacity (logged).
    void Commit(std::int32_t bytes);

    // Copies to the end, growing as needed. Returns false (logged) on bad arguments.
    bool AppendData(const std::uint8_t* data, std::int32_t bytes);
    bool AppendData(const ByteArray& data, std::int32_t bytes);
    bool AppendData(const ByteArray& data);
    bool AppendData(std::string_view text, TextEncoding encoding = TextEncoding::UTF8);

    // Decodes the used bytes.
    std::string GetString(TextEncoding encoding = TextEncoding::UTF8) const;

    // Bytes = 0; the array stays.
    void Clear() { m_bytes = 0; }
    // Drops the array when its capacity exceeds `max`; Bytes = 0.
    void Reset(std::int32_t max);

    // The capacity growth picks for a needed total: 1024 doubled until it fits (0 when too big).
    static std::int64_t GrownCapacity(std::int64_t needed);

private:
    ByteArrayPtr m_data;
    std::int32_t m_bytes = 0;
};

}  // namespace NetLib
