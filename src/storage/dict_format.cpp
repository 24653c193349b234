/*
 * Converts between an OrderedStringMap and length-prefixed byte records. Writing takes two passes:
 * EntryListSize measures and checks the limits, then WriteEntryList fills a buffer of exactly that
 * size without further checks. Reading goes through ReadRecord, which holds the bounds checks and
 * advances the caller's cursor, so the parsers simply loop until the cursor meets the end.
 */
#include "storage/dict_format.h"

#include <limits>
#include <new>
#include <string_view>
#include <typeinfo>

#include "storage/utf16.h"

namespace dict_format {
namespace {

// Reads one record at `pos`: returns its bytes and moves `pos` past it.
std::string_view ReadRecord(const std::uint8_t* data, std::size_t size, std::size_t& pos) {
    // Callers keep pos at or below size, so the subtraction cannot wrap. A key without a value
    // also ends here: pos equals size, 0 bytes are left and the read throws.
    if (size - pos < 4) {
        throw DictFormatError("record count at offset " + std::to_string(pos) + " runs past the end of the data (" +
                              std::to_string(size) + " bytes)");
    }
    const std::int32_t count = ReadInt32LE(data + pos);
    if (count < 0) {
        throw DictFormatError("negative record count " + std::to_string(count) + " at offset " + std::to_string(pos));
    }
    // Compares with the bytes left instead of adding count to pos, which avoids an overflowing
    // sum. With size 10 and pos 0 the largest accepted count is 6.
    if (static_cast<std::size_t>(count) > size - pos - 4) {
        throw DictFormatError("record of " + std::to_string(count) + " bytes at offset " + std::to_string(pos) +
                              " runs past the end of the data (" + std::to_string(size) + " bytes)");
    }
    // The view points into the caller's buffer and is valid only as long as that buffer; callers
    // copy what they keep.
    std::string_view record(reinterpret_cast<const char*>(data + pos + 4), static_cast<std::size_t>(count));
    pos += 4 + static_cast<std::size_t>(count);
    return record;
}

// The key position counts UTF-16 code units and restarts with each string, so the bytes must be
// converted before the XOR. With a 3-byte key, unit 4 uses key[1]. The key must not be empty, or
// the modulo divides by zero; ParseOlderEntryList checks that.
std::string DecipherOlderString(std::string_view bytes, const Bytes& key) {
    std::u16string units = storage_text::Utf8ToUtf16(bytes);
    for (std::size_t j = 0; j < units.size(); ++j) {
        units[j] = static_cast<char16_t>(units[j] ^ key[j % key.size()]);
    }
    return storage_text::Utf16ToUtf8(units);
}

}  // namespace

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 01 02 00 00
// gives 513. Each byte is widened to unsigned first, because shifting a promoted int by 24 could
// reach the sign bit.
std::int32_t ReadInt32LE(const std::uint8_t* p) {
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(u);
}

void WriteInt32LE(std::uint8_t* p, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
    p[2] = static_cast<std::uint8_t>(u >> 16);
    p[3] = static_cast<std::uint8_t>(u >> 24);
}

std::size_t EntryListSize(const OrderedStringMap& map) {
    constexpr std::size_t LIMIT = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    std::size_t total = 0;
    for (const auto& [key, value] : map) {
        if (key.size() > LIMIT || value.size() > LIMIT) throw DictFormatError("string longer than 2 GiB");
        // The 8 is the two 4-byte counts: key "ab" with value "c" adds 11.
        total += 8 + key.size() + value.size();
        // The whole file's length is kept as a 32-bit count too.
        if (total > LIMIT - 64) throw DictFormatError("dictionary larger than 2 GiB");
    }
    return total;
}

// Writes without a bounds check, so the buffer must have been sized by EntryListSize for the same,
// unchanged map.
void WriteEntryList(const OrderedStringMap& map, std::uint8_t* out) {
    for (const auto& [key, value] : map) {
        for (const std::string* s : {&key, &value}) {
            WriteInt32LE(out, static_cast<std::int32_t>(s->size()));
            out += 4;
            if (!s->empty()) s->copy(reinterpret_cast<char*>(out), s->size());
            out += s->size();
        }
    }
}

Bytes BuildEntryList(const OrderedStringMap& map) {
    Bytes out(EntryListSize(map));
    WriteEntryList(map, out.data());
    return out;
}

void ParseEntryList(const std::uint8_t* data, std::size_t size, OrderedStringMap& map) {
    map.Clear();
    std::size_t pos = 0;
    while (pos < size) {
        // Key and value are read in separate statements because each call advances pos; as
        // arguments of one call their order would not be fixed. A fault in the value leaves its
        // key out of the map.
        const std::string_view key = ReadRecord(data, size, pos);
        const std::string_view value = ReadRecord(data, size, pos);
        map.Set(key, value);
    }
}

Bytes ConcatenatedRecordBytes(const std::uint8_t* data, std::size_t size) {
    Bytes out;
    // An upper bound, since the output lacks the 4 count bytes of each record. Records are not
    // paired here, so an odd number of them is accepted.
    out.reserve(size);
    std::size_t pos = 0;
    while (pos < size) {
        const std::string_view record = ReadRecord(data, size, pos);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

void ParseOlderEntryList(const std::uint8_t* data, std::size_t size, const Bytes& key, OrderedStringMap& map) {
    map.Clear();
    if (key.empty()) throw DictFormatError("no key");
    std::size_t pos = 0;
    while (pos < size) {
        std::string k = DecipherOlderString(ReadRecord(data, size, pos), key);
        std::string v = DecipherOlderString(ReadRecord(data, size, pos), key);
        map.Put(std::move(k), std::move(v));
    }
}

void XorInPlace(std::uint8_t* data, std::size_t size, const Bytes& key) {
    if (key.empty()) return;
    const std::size_t k = key.size();
    std::size_t j = 0;
    for (std::size_t i = 0; i < size; ++i) {
        data[i] ^= key[j];
        // The wrapping counter equals i mod k: with a 3-byte key, data[3] uses key[0] again.
        if (++j == k) j = 0;
    }
}

// The kind comes from the dynamic type, so the exception must arrive by reference, unsliced. Other
// types, such as the digest's runtime_error, are named "Exception".
std::string DescribeFault(const std::exception& e) {
    const char* kind = "Exception";
    if (dynamic_cast<const DictFormatError*>(&e)) {
        kind = "DictFormatError";
    } else if (dynamic_cast<const std::bad_alloc*>(&e)) {
        kind = "OutOfMemory";
    }
    return std::string(kind) + ": " + e.what();
}

}  // namespace dict_format
