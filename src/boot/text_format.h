// Text formatting as the game's text tables are written: composite format items ("{0}",
// "{1:P0}", "{0,6:F1}") in the invariant culture, and the invariant lower-casing and white-space
// trimming used for text keys. The loading screen's own texts and the game text tables share it.
//
// Culture: the invariant one throughout - "." decimal point, "," group separator, percent as
// "50 %", "NaN", "Infinity", "-Infinity", currency sign "¤". Midpoints round away from zero on the
// exact value of a double (0.125 with "F2" gives "0.13").
//
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One argument of a composite format: none, a bool, an integer, a floating-point number or a text.
class FormatArg {
public:
    enum class Kind { None, Bool, Int, Double, String };

    FormatArg() = default;
    FormatArg(bool value) : m_kind(Kind::Bool), m_int(value ? 1 : 0) {}
    FormatArg(int value) : m_kind(Kind::Int), m_int(value), m_intBits(32) {}
    FormatArg(long value) : m_kind(Kind::Int), m_int(value), m_intBits(64) {}
    FormatArg(long long value) : m_kind(Kind::Int), m_int(value), m_intBits(64) {}
    FormatArg(unsigned value) : m_kind(Kind::Int), m_int(value), m_intBits(64) {}
    // Counts and sizes; values above the signed 64-bit range are shown as that range's top.
    FormatArg(unsigned long value) : FormatArg(static_cast<unsigned long long>(value)) {}
    FormatArg(unsigned long long value)
        : m_kind(Kind::Int), m_int(value > 0x7fffffffffffffffull ? 0x7fffffffffffffffll : static_cast<long long>(value)), m_intBits(64) {}
    FormatArg(double value) : m_kind(Kind::Double), m_double(value) {}
    FormatArg(float value) : m_kind(Kind::Double), m_double(value), m_single(true) {}
    FormatArg(const char* value) : m_kind(value ? Kind::String : Kind::None), m_text(value ? value : "") {}
    FormatArg(std::string value) : m_kind(Kind::String), m_text(std::move(value)) {}
    FormatArg(std::string_view value) : m_kind(Kind::String), m_text(value) {}

    Kind kind() const { return m_kind; }
    bool isNone() const { return m_kind == Kind::None; }
    std::int64_t intValue() const { return m_int; }
    int intBits() const { return m_intBits; }  // 32 or 64: the width hexadecimal forms use
    double doubleValue() const { return m_double; }
    bool isSingle() const { return m_single; }  // a float: its plain text is the float's shortest
    const std::string& text() const { return m_text; }

private:
    Kind m_kind = Kind::None;
    std::int64_t m_int = 0;
    int m_intBits = 64;
    double m_double = 0;
    bool m_single = false;
    std::string m_text;
};

class TextFormat {
public:
    // Replaces the format items of `format` with the arguments. On a malformed format or an index
    // past the arguments it returns false, sets `error` (when given) to the reason and leaves `out`
    // unspecified; the caller keeps its unformatted text.
    static bool Format(std::string_view format, std::span<const FormatArg> args, std::string& out,
                       std::string* error = nullptr);
    static bool Format(std::string_view format, std::initializer_list<FormatArg> args, std::string& out,
                       std::string* error = nullptr) {
        return Format(format, std::span<const FormatArg>(args.begin(), args.size()), out, error);
    }

    // One argument under a format string ("" = its plain text). Standard numeric formats C, D, E,
    // F, G, N, P, R, X with an optional precision, or a custom pattern of 0 # . , % ‰ with quoted
    // literals and up to three ';' sections. Texts, bools and none ignore the format string. False
    // with `error` set for a format an argument cannot take (D or X of a fraction).
    static bool FormatValue(const FormatArg& arg, std::string_view formatString, std::string& out,
                            std::string* error = nullptr);
    // The plain text of an argument: "True"/"False", decimal integers, the shortest text that reads
    // back as the same double (1E+15 and 1E-05 in exponent form), texts as they are, "" for none.
    static std::string ToText(const FormatArg& arg);

    // Lower case by invariant rules: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals.
    // Other characters and invalid UTF-8 bytes are kept as they are.
    static std::string ToLowerInvariant(std::string_view text);
    // Without the white space (Unicode's space separators, tab, line breaks, U+0085, U+00A0,
    // U+3000, ...) at both ends.
    static std::string Trim(std::string_view text);
};
