// The byte formats of the persistent dictionaries, as plain functions over bytes.
//
// Entry list: for every entry in map order, a key record then a value record. A record is a 32-bit
// signed little-endian byte count N followed by N bytes (the string's UTF-8 bytes, no BOM, no
// terminator). Nothing precedes or follows the records; a repeated key keeps the last value.
//
// Older enciphered body (stored version below 2): records alternating key and value, each record's
// bytes the UTF-8 encoding of a string whose UTF-16 code units were XORed with key byte (j mod K),
// j counting the code units of that one string from 0.
//
// Parsers throw DictFormatError on a negative count or a count or string running past the end;
// the pairs set before the fault stay in the map. Every count is checked against the bytes left
// before anything is allocated, so damaged input never causes a huge allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/ordered_string_map.h"

using Bytes = std::vector<std::uint8_t>;

class DictFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace dict_format {

std::int32_t ReadInt32LE(const std::uint8_t* p);
void WriteInt32LE(std::uint8_t* p, std::int32_t value);

// Size of the entry list of `map`; throws DictFormatError when it does not fit a 32-bit count.
std::size_t EntryListSize(const OrderedStringMap& map);
// Writes the entry list at `out` (EntryListSize(map) bytes).
void WriteEntryList(const OrderedStringMap& map, std::uint8_t* out);
Bytes BuildEntryList(const OrderedStringMap& map);

// Empties `map`, then fills it from the entry list.
void ParseEntryList(const std::uint8_t* data, std::size_t size, OrderedStringMap& map);

// The records' bytes concatenated without their counts (what an older file's digest covers).
Bytes ConcatenatedRecordBytes(const std::uint8_t* data, std::size_t size);

// Empties `map`, then fills it from an older enciphered body, deciphering with `key`.
void ParseOlderEntryList(const std::uint8_t* data, std::size_t size, const Bytes& key, OrderedStringMap& map);

// XOR of each byte i with key[i mod key size], in place.
void XorInPlace(std::uint8_t* data, std::size_t size, const Bytes& key);

// The text logged for a caught fault: "<kind>: <message>".
std::string DescribeFault(const std::exception& e);

}  // namespace dict_format
