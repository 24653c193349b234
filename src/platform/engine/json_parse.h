// The one way outside or stored JSON (server answers, stored files, content) is parsed into a
// RapidJSON document: the parse is iterative and refuses nesting deeper than a limit (a deep file
// cannot exhaust the stack here or in a later recursive walk), and numbers are read correctly
// rounded from their text, numbers beyond a double's range being refused.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

constexpr int JSON_MAX_NESTING = 256;

struct JsonParseOptions {
    int maxNesting = JSON_MAX_NESTING;  // arrays and objects open at once
    bool validateUtf8 = false;          // refuse strings that are not UTF-8
    bool nanAndInfinity = false;        // accept NaN, Infinity, -Infinity (our own stored files)
    bool stopWhenDone = false;          // ignore what follows the root value
};

// Parses `text` into `doc`. False with `error` ("<what> at offset <n>") on any fault; `doc` is
// then null.
bool ParseJson(rapidjson::Document& doc, std::string_view text, std::string* error = nullptr,
               const JsonParseOptions& options = {});

// A JSON number's text (the grammar's, as the reader hands it over with numbers as strings).
struct JsonNumber {
    enum class Kind { Integer, Unsigned, Float, OutOfRange, Invalid };
    Kind kind = Kind::Invalid;
    std::int64_t integer = 0;   // Integer: no fraction, no exponent, within signed 64 bits
    std::uint64_t unsignedValue = 0;  // Unsigned: above INT64_MAX, within unsigned 64 bits
    double real = 0;            // Float (and Integer/Unsigned as a double); a too small value is 0
};
JsonNumber ParseJsonNumber(std::string_view text);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(std::string_view text);

}  // namespace engine
