/*
 * Parses JSON text into a RapidJSON document through a SAX filter. ParseJson runs the reader,
 * which hands its events to Filter; the filter counts depth, checks strings when asked, and turns
 * number texts into values with ParseJsonNumber before the document receives them. A handler that
 * returns false stops the parse, and the filter's own message then takes precedence over the
 * reader's. The number and UTF-8 functions keep no state and can be called alone.
 */
#include "platform/engine/json_parse.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace engine {
namespace {

// The decimal exponent of the number's first significant digit (0.05 -> -2, 123 -> 2); used only
// to tell an underflow (a value that rounds to zero) from an overflow.
long SignificantExponent(std::string_view text) {
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    long before = 0, zerosAfter = 0;  // significant digits before the point; zeros after it
    bool point = false, significant = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        const char c = text[i];
        if (c == '.') {
            point = true;
        } else if (!point) {
            // Leading zeros do not count: 0.5 keeps this at 0, while 100 counts three digits.
            if (before > 0 || c != '0') ++before;
        } else if (before == 0 && !significant) {
            if (c == '0') ++zerosAfter;
            else significant = true;
        }
    }
    long exponent = 0;
    if (i < text.size()) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        // Growth stops once the value reaches 100000000, so it tops out at 999999999 and fits even
        // a 32-bit long.
        for (; i < text.size(); ++i)
            if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
        if (negative) exponent = -exponent;
    }
    // The caller looks only at the sign: 1e-400 gives 1 - 400 = -399, an underflow, and 1e400
    // gives 401. By the same sum 0.001e5 gives -2 + 5 = 3.
    return (before > 0 ? before : -zerosAfter) + exponent;
}

// Forwards SAX events into the document, turning number texts into values and counting depth.
class Filter {
public:
    Filter(rapidjson::Document& doc, const JsonParseOptions& options) : m_doc(doc), m_options(options) {}
    const std::string& error() const { return m_error; }

    bool Null() { return m_doc.Null(); }
    bool Bool(bool b) { return m_doc.Bool(b); }
    // The reader runs with numbers as strings, so number texts arrive at RawNumber; these typed
    // handlers just pass values through.
    bool Int(int i) { return m_doc.Int(i); }
    bool Uint(unsigned u) { return m_doc.Uint(u); }
    bool Int64(std::int64_t i) { return m_doc.Int64(i); }
    bool Uint64(std::uint64_t u) { return m_doc.Uint64(u); }
    bool Double(double d) { return m_doc.Double(d); }
    // With validation, a \u escape spelling a lone surrogate is refused as well.
    bool String(const char* s, rapidjson::SizeType len, bool copy) { return Text(s, len) && m_doc.String(s, len, copy); }
    bool Key(const char* s, rapidjson::SizeType len, bool copy) { return Text(s, len) && m_doc.Key(s, len, copy); }
    bool StartObject() { return Open() && m_doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        // Gives back the level Open took, so siblings do not add up: [{},{}] reaches depth 2, not
        // 3.
        --m_depth;
        return m_doc.EndObject(n);
    }
    bool StartArray() { return Open() && m_doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --m_depth;
        return m_doc.EndArray(n);
    }
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        const std::string_view text(s, len);
        // ParseJsonNumber refuses these words, so they are matched first. The sign is stripped for
        // the comparison and applied to infinity only.
        if (m_options.nanAndInfinity) {
            const bool negative = text.starts_with('-');
            const std::string_view word = text.substr(negative ? 1 : 0);
            if (word == "NaN") return m_doc.Double(std::numeric_limits<double>::quiet_NaN());
            const double inf = std::numeric_limits<double>::infinity();
            if (word == "Inf" || word == "Infinity") return m_doc.Double(negative ? -inf : inf);
        }
        const JsonNumber n = ParseJsonNumber(text);
        switch (n.kind) {
            case JsonNumber::Kind::Integer: return m_doc.Int64(n.integer);
            case JsonNumber::Kind::Unsigned: return m_doc.Uint64(n.unsignedValue);
            case JsonNumber::Kind::Float: return m_doc.Double(n.real);
            // At most 40 characters are quoted, so a number thousands of digits long cannot flood
            // the message.
            case JsonNumber::Kind::OutOfRange: m_error = "number " + std::string(text.substr(0, 40)) + " is out of range"; return false;
            case JsonNumber::Kind::Invalid: break;
        }
        m_error = "invalid number";
        return false;
    }

private:
    // The reader has already decoded the escapes, so a lone low surrogate DC00 that gets this far
    // is the bytes ED B0 80, which the UTF-8 check refuses.
    bool Text(const char* s, rapidjson::SizeType len) {
        if (!m_options.validateUtf8 || IsWellFormedUtf8({s, len})) return true;
        m_error = "a string escapes a lone surrogate";
        return false;
    }
    bool Open() {
        // With a limit of 256 the 256th open level passes and the 257th is refused, before the
        // document sees its start event.
        if (++m_depth > m_options.maxNesting) {
            m_error = "nesting deeper than " + std::to_string(m_options.maxNesting) + " levels";
            return false;
        }
        return true;
    }

    // Both are references, so the document and the options must outlive the filter; in ParseJson
    // they do.
    rapidjson::Document& m_doc;
    const JsonParseOptions& m_options;
    int m_depth = 0;
    std::string m_error;
};

// Parse flags are template arguments, so a runtime option has to select an instantiation: the
// caller picks Flags, and stopWhenDone is settled here.
template <unsigned Flags>
rapidjson::ParseResult Run(rapidjson::Reader& reader, rapidjson::MemoryStream& stream, Filter& handler, const JsonParseOptions& o) {
    constexpr unsigned base = Flags | rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (o.stopWhenDone) return reader.Parse<base | rapidjson::kParseStopWhenDoneFlag>(stream, handler);
    return reader.Parse<base>(stream, handler);
}

}  // namespace

bool IsWellFormedUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t len = text.size();
    for (std::size_t i = 0; i < len;) {
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned low = 0x80, high = 0xBF;  // allowed range of the second byte
        // The narrowed second byte shuts out overlong forms (E0 80, F0 80), surrogates (ED A0) and
        // values above U+10FFFF (F4 90). Stray continuation bytes, C0, C1 and F5 upwards match no
        // branch and are refused.
        if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c == 0xE0) extra = 2, low = 0xA0;
        else if (c == 0xED) extra = 2, high = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF) extra = 2;
        else if (c == 0xF0) extra = 3, low = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) extra = 3;
        else if (c == 0xF4) extra = 3, high = 0x8F;
        else return false;
        // The sequence needs extra + 1 bytes. A final C3 has extra 1 and 1 byte left, so it is
        // refused before s[i + 1] is read.
        if (len - i <= static_cast<std::size_t>(extra)) return false;
        if (s[i + 1] < low || s[i + 1] > high) return false;
        for (int k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Tries signed, then unsigned, then double, so integers stay exact as far as 64 bits allow.
// 9223372036854775807 is Integer, 9223372036854775808 is Unsigned, and 18446744073709551616 falls
// through to Float. Empty text stays Invalid.
JsonNumber ParseJsonNumber(std::string_view text) {
    JsonNumber n;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (text.empty()) return n;
    const bool integral = text.find_first_of(".eE") == std::string_view::npos;
    if (integral) {
        auto [end, ec] = std::from_chars(first, last, n.integer);
        if (ec == std::errc() && end == last) {
            n.kind = JsonNumber::Kind::Integer;
            n.real = static_cast<double>(n.integer);
            return n;
        }
        // An integer below INT64_MIN skips this attempt and becomes a Float, possibly rounded.
        if (text[0] != '-') {
            auto [uend, uec] = std::from_chars(first, last, n.unsignedValue);
            if (uec == std::errc() && uend == last) {
                n.kind = JsonNumber::Kind::Unsigned;
                n.real = static_cast<double>(n.unsignedValue);
                return n;
            }
        }
    }
    auto [end, ec] = std::from_chars(first, last, n.real);
    // Leftover characters, as in 12x, leave the kind Invalid.
    if (end != last) return n;
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports too small and too large with the same code, so the exponent's sign
        // has to tell them apart.
        if (SignificantExponent(text) < 0) {
            n.real = text[0] == '-' ? -0.0 : 0.0;  // rounds to zero
            n.kind = JsonNumber::Kind::Float;
        } else {
            n.kind = JsonNumber::Kind::OutOfRange;
        }
        return n;
    }
    // from_chars also reads inf and nan, which the finiteness test turns away.
    if (ec != std::errc() || !std::isfinite(n.real)) return n;
    n.kind = JsonNumber::Kind::Float;
    return n;
}

bool ParseJson(rapidjson::Document& doc, std::string_view text, std::string* error, const JsonParseOptions& options) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    Filter filter(doc, options);
    rapidjson::Reader reader;
    rapidjson::ParseResult result;
    // Populate learns only whether the parse succeeded; the full result is captured here for the
    // checks and the message below.
    auto generator = [&](rapidjson::Document&) {
        if (options.validateUtf8 && options.nanAndInfinity) result = Run<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNanAndInfFlag>(reader, stream, filter, options);
        else if (options.validateUtf8) result = Run<rapidjson::kParseValidateEncodingFlag>(reader, stream, filter, options);
        else if (options.nanAndInfinity) result = Run<rapidjson::kParseNanAndInfFlag>(reader, stream, filter, options);
        else result = Run<0>(reader, stream, filter, options);
        return !result.IsError();
    };
    doc.Populate(generator);
    if (!result.IsError() && !options.stopWhenDone && stream.Tell() != text.size()) {
        // A NUL byte reads as the end of the stream: what follows it is not white space.
        result.Set(rapidjson::kParseErrorDocumentRootNotSingular, stream.Tell());
    }
    if (!result.IsError()) return true;
    // Also needed after the trailing-data fault, where Populate has already stored a complete
    // root.
    doc.SetNull();
    if (error) {
        const std::string what = !filter.error().empty()                                ? filter.error()
                                 : result.Code() == rapidjson::kParseErrorNumberTooBig ? std::string("number is out of range")
                                                                                        : rapidjson::GetParseError_En(result.Code());
        *error = what + " at offset " + std::to_string(result.Offset());
    }
    return false;
}

}  // namespace engine
