/*
 * Converts between pack bytes and lists of entries. ParsePack moves one offset forward through the
 * buffer and checks the bytes left before each read; its entries are views, so the caller's buffer
 * must outlive them. WritePack checks all sizes in a first pass and serialises in a second, into a
 * local buffer that replaces the output only at the end. Neither checks names for valid UTF-8;
 * DecodeUtf8Lossy is a separate step for callers that need text.
 */
#include "platform/content/pack_format.h"

#include <cstring>

namespace content {
namespace {

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters: 01 02 00 00 gives 513. The caller must have checked that 4 bytes are there.
std::int32_t ReadI32(const std::uint8_t* p) {
    const std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                            (std::uint32_t(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

std::int16_t ReadI16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(std::uint16_t(p[0]) | (std::uint16_t(p[1]) << 8));
}

void PutI32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Drops the entries parsed so far, so a caller never sees half a pack, and returns false so that
// ParsePack can fail in one statement.
bool Damaged(std::string* error, const std::string& what, std::vector<PackEntryView>& entries) {
    entries.clear();
    if (error) *error = "pack damaged: " + what;
    return false;
}

}  // namespace

bool ParsePack(std::span<const std::uint8_t> pack, std::vector<PackEntryView>& entries, std::string* error) {
    entries.clear();
    if (pack.empty()) return true;
    if (pack.size() < 4) return Damaged(error, "shorter than its entry count (" + std::to_string(pack.size()) + " bytes)", entries);
    const std::int32_t count = ReadI32(pack.data());
    std::size_t pos = 4;
    if (count <= 0) {
        if (pos != pack.size()) return Damaged(error, "bytes after an empty pack's count", entries);
        return true;
    }
    // Every entry needs at least 6 bytes, so a count larger than that is damage, not a reason to
    // reserve gigabytes.
    const std::size_t remaining = pack.size() - pos;
    // Dividing avoids the overflow that count * 6 could bring. A 22-byte pack has 18 bytes left,
    // room for at most 3 entries, so a count of 4 is refused before the reserve.
    if (static_cast<std::size_t>(count) > remaining / 6)
        return Damaged(error, "entry count " + std::to_string(count) + " exceeds the pack's size", entries);
    entries.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string at = "entry " + std::to_string(i) + " at offset " + std::to_string(pos);
        // pos never passes pack.size(), so this unsigned subtraction cannot wrap; each check below
        // relies on that too.
        if (pack.size() - pos < 2) return Damaged(error, at + ": name length runs past the end", entries);
        const std::int16_t nameLength = ReadI16(pack.data() + pos);
        pos += 2;
        // Tested before the cast to size_t, which would turn -1 into a huge length.
        if (nameLength < 0) return Damaged(error, at + ": negative name length", entries);
        if (pack.size() - pos < static_cast<std::size_t>(nameLength))
            return Damaged(error, at + ": name runs past the end", entries);
        const std::string_view name(reinterpret_cast<const char*>(pack.data() + pos), static_cast<std::size_t>(nameLength));
        pos += static_cast<std::size_t>(nameLength);
        if (pack.size() - pos < 4) return Damaged(error, at + ": data length runs past the end", entries);
        const std::int32_t dataLength = ReadI32(pack.data() + pos);
        pos += 4;
        if (dataLength < 0) return Damaged(error, at + ": negative data length", entries);
        if (pack.size() - pos < static_cast<std::size_t>(dataLength))
            return Damaged(error, at + ": data runs past the end", entries);
        entries.push_back({name, pack.subspan(pos, static_cast<std::size_t>(dataLength))});
        pos += static_cast<std::size_t>(dataLength);
    }
    if (pos != pack.size())
        return Damaged(error, std::to_string(pack.size() - pos) + " bytes after the last entry", entries);
    return true;
}

bool WritePack(std::span<const PackEntryInput> entries, std::vector<std::uint8_t>& out, std::string* error) {
    if (entries.size() > MAX_PACK_ENTRIES) {
        if (error) *error = "too many entries for a pack";
        return false;
    }
    // 4 bytes of count, then 6 bytes of lengths per entry plus its name and data: one entry with a
    // 2-byte name and 3 data bytes takes 4 + 6 + 2 + 3 = 15.
    std::size_t total = entries.empty() ? 0 : 4;
    for (const auto& e : entries) {
        if (!PackNameFits(e.name.size())) {
            if (error) *error = "name of " + std::to_string(e.name.size()) + " bytes exceeds 32767 bytes";
            return false;
        }
        if (!PackDataFits(e.data.size())) {
            if (error) *error = "data of '" + std::string(e.name) + "' exceeds 2^31-1 bytes";
            return false;
        }
        total += 6 + e.name.size() + e.data.size();
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(total);
    if (!entries.empty()) {
        PutI32(bytes, static_cast<std::uint32_t>(entries.size()));
        for (const auto& e : entries) {
            // The first pass limited names to 32767 bytes, so the cast loses nothing. The low byte
            // goes first: 300 is written as 2c 01.
            const auto n = static_cast<std::uint16_t>(e.name.size());
            bytes.push_back(static_cast<std::uint8_t>(n & 0xff));
            bytes.push_back(static_cast<std::uint8_t>(n >> 8));
            bytes.insert(bytes.end(), e.name.begin(), e.name.end());
            PutI32(bytes, static_cast<std::uint32_t>(e.data.size()));
            bytes.insert(bytes.end(), e.data.begin(), e.data.end());
        }
    }
    out = std::move(bytes);
    return true;
}

std::string DecodeUtf8Lossy(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t len = 0;
        std::uint32_t cp = 0, min = 0;
        if (c < 0x80) { out.push_back(static_cast<char>(c)); ++i; continue; }
        // The lead byte gives the sequence length, its own payload bits and the smallest code
        // point that needs this length.
        if ((c & 0xe0) == 0xc0) { len = 2; cp = c & 0x1f; min = 0x80; }
        else if ((c & 0xf0) == 0xe0) { len = 3; cp = c & 0x0f; min = 0x800; }
        else if ((c & 0xf8) == 0xf0) { len = 4; cp = c & 0x07; min = 0x10000; }
        // len is still 0 for a stray continuation byte or a lead byte of f8 and above; the second
        // test catches a sequence cut off by the end of the input.
        bool ok = len != 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xc0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range: c0 80 decodes to
        // 0, below the minimum of 0x80.
        if (ok && (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
        if (ok) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out.append("\xef\xbf\xbd");
            // Only one byte is skipped, so the bytes after it are examined afresh: e2 82 41
            // becomes two U+FFFD and then "A".
            ++i;
        }
    }
    return out;
}

}  // namespace content
