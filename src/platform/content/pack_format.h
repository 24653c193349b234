// The file pack byte format: a flat container of named byte blobs. Lua code packs and content
// bundles are both file packs.
//
//   count      int32 LE   number of entries; 0 or less is an empty pack
//   entries    count times, in the order they were added:
//     name length  int16 LE   0..32767 bytes of name (UTF-8)
//     name         bytes
//     data length  int32 LE   0..2^31-1 bytes
//     data         bytes
//
// There is no header, checksum or padding; the pack ends after its last entry. A 0-byte file is an
// empty pack. Everything read from outside is bounds-checked: a length that runs past the end, a
// negative length, 1 to 3 bytes, or bytes after the last entry make the pack damaged.
//
// Plain functions, no state: safe on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace content {

inline constexpr std::size_t MAX_PACK_NAME_BYTES = 32767;
inline constexpr std::size_t MAX_PACK_DATA_BYTES = 0x7fffffff;
inline constexpr std::size_t MAX_PACK_ENTRIES = 0x7fffffff;

// One entry of a parsed pack, pointing into the pack's bytes.
struct PackEntryView {
    std::string_view name;
    std::span<const std::uint8_t> data;
};

// Parses a whole pack. On damage returns false with `error` set ("pack damaged: ...") and leaves
// `entries` empty; on success `entries` holds every entry in file order (later duplicates too).
bool ParsePack(std::span<const std::uint8_t> pack, std::vector<PackEntryView>& entries, std::string* error = nullptr);

// Whether a name / data size can be written in the format.
inline bool PackNameFits(std::size_t nameBytes) { return nameBytes <= MAX_PACK_NAME_BYTES; }
inline bool PackDataFits(std::size_t dataBytes) { return dataBytes <= MAX_PACK_DATA_BYTES; }

// Serialises entries. Returns false (out untouched, `error` set) when a name or a size cannot be
// written. No entries give an empty byte string (the 0-byte pack).
struct PackEntryInput {
    std::string_view name;
    std::span<const std::uint8_t> data;
};
bool WritePack(std::span<const PackEntryInput> entries, std::vector<std::uint8_t>& out, std::string* error = nullptr);

// Decodes bytes as UTF-8 the way a text reader does: valid sequences stay as they are, every
// invalid byte becomes U+FFFD. Names in packs are read this way.
std::string DecodeUtf8Lossy(std::string_view bytes);

}  // namespace content
