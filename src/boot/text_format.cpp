/*
 * Turns values and composite format strings into text by way of one decimal representation. Format
 * parses the braces and hands each item to FormatValue, which picks plain text, a standard letter
 * format or a custom pattern; the last two go through Decimal, so rounding is done on decimal
 * digits and not in binary. The order within a numeric format is fixed: convert, scale, round,
 * then lay out the digits, since the layout helpers cut and never round. The sign travels apart
 * from the digits and is added at the end, where a value that became zero loses it. Lower-casing
 * and trimming are separate and share just the UTF-8 decoding mode. No state is kept between
 * calls.
 */
#include "boot/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "util/utf.h"

namespace {

constexpr const char* FORMAT_ERROR = "Input string was not in a correct format.";
constexpr const char* INDEX_ERROR =
    "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";
constexpr const char* SPECIFIER_ERROR = "Format specifier was invalid.";

// A finite number as decimal digits: value = (negative ? -1 : 1) * 0.d1d2d3... * 10^exponent.
// No leading or trailing zero digits; zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;

    // Relies on Normalise having run: digits "00" would still count as non-zero here.
    bool IsZero() const { return digits.empty(); }

    // Restores the invariant after digits were filled in or rounded. Dropping a leading zero moves
    // the point, so "00123" with exponent 3 becomes "123" with exponent 1; dropping trailing zeros
    // leaves the exponent alone.
    void Normalise() {
        std::size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0') ++lead;
        digits.erase(0, lead);
        exponent -= static_cast<int>(lead);
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        // Zero gets one fixed form. A leftover positive exponent would make IntegerDigits pad the
        // empty digits into "00".
        if (digits.empty()) exponent = 0;
    }

    // Keeps `keep` leading digits, rounding the rest half away from zero (on the digits, which are
    // the exact value or 41 significant digits of it).
    void RoundDigits(int keep) {
        if (keep >= static_cast<int>(digits.size())) return;
        // The kept place lies above the first digit by more than one, so the value is under half a
        // unit and becomes zero: 0.04 at no decimals has exponent -1, hence keep = -1.
        if (keep < 0) {
            digits.clear();
            Normalise();
            return;
        }
        // keep = 0 is valid and looks at the first digit: 0.5 at no decimals drops its "5", finds
        // no digit to raise and takes the branch that inserts a "1", giving 1.
        const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
            if (i >= 0) {
                ++digits[static_cast<std::size_t>(i)];
            } else {
                // Every kept digit was 9 (or none was kept), so the carry makes a new leading
                // digit. 9.96 at one decimal keeps "99", turns it into "00", then "100" with
                // exponent 2, which Normalise shortens to "1": the value 10.
                digits.insert(digits.begin(), '1');
                ++exponent;
            }
        }
        Normalise();
    }
    // Rounds to `decimals` digits after the decimal point.
    void RoundFraction(int decimals) { RoundDigits(exponent + decimals); }

    // The digits before the point, without sign; empty when the value is below 1, so callers that
    // want a "0" add it themselves. Digits that Normalise removed come back here: "12" with
    // exponent 5 gives "12000".
    std::string IntegerDigits() const {
        if (exponent <= 0) return "";
        std::string out = digits.substr(0, std::min<std::size_t>(digits.size(), static_cast<std::size_t>(exponent)));
        out.append(static_cast<std::size_t>(exponent) - out.size(), '0');
        return out;
    }
    // The first `count` digits after the decimal point.
    std::string FractionDigits(int count) const {
        std::string out;
        out.reserve(static_cast<std::size_t>(count));
        for (int j = 0; j < count; ++j) {
            // The index is negative for the zeros between the point and the first digit, and past
            // the end for padding. 0.05 has exponent -1, so two digits read indexes -1 and 0 and
            // give "05".
            const long long index = static_cast<long long>(exponent) + j;
            out.push_back(index >= 0 && index < static_cast<long long>(digits.size()) ? digits[static_cast<std::size_t>(index)] : '0');
        }
        return out;
    }
};

Decimal FromInteger(std::int64_t value) {
    Decimal d;
    // Zero needs no case of its own: to_string gives "0", which Normalise strips to no digits.
    d.negative = value < 0;
    // Through unsigned so that the lowest value keeps its magnitude.
    std::uint64_t magnitude = d.negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    d.digits = std::to_string(magnitude);
    d.exponent = static_cast<int>(d.digits.size());
    d.Normalise();
    return d;
}

// 41 significant digits of the exact binary value: enough to decide every rounding the formats ask
// for (the exact expansion of a double's tie cases ends well within them).
Decimal FromDouble(double value) {
    Decimal d;
    d.negative = std::signbit(value);
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.40e", std::fabs(value));
    if (n <= 0) return d;
    std::string_view text(buffer, static_cast<std::size_t>(n));
    const std::size_t e = text.find('e');
    // Taking just the digit characters skips the decimal point, whatever character the C locale
    // prints for it.
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9') d.digits.push_back(c);
    // The printed form has one digit before the point while Decimal has none, so the exponent is
    // one higher: 0.125 prints as 1.25e-01 and becomes "125" with exponent 0.
    d.exponent = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
    d.Normalise();
    // Negative zero is stored as plain zero.
    if (d.IsZero()) d.negative = false;
    return d;
}

// The shortest digits that read back as the same double (or float).
Decimal ShortestDouble(double value, bool single) {
    Decimal d;
    d.negative = std::signbit(value);
    char buffer[64];
    // The cast selects the float overload, which looks for the shortest digits that identify a
    // float. Without it 0.1f would be written with the long tail of its double value.
    auto [end, ec] = single ? std::to_chars(buffer, buffer + sizeof buffer, std::fabs(static_cast<float>(value)), std::chars_format::scientific)
                            : std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    if (ec != std::errc()) return FromDouble(value);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = text.find('e');
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9') d.digits.push_back(c);
    d.exponent = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
    d.Normalise();
    if (d.IsZero()) d.negative = false;
    return d;
}

// Puts a comma wherever a multiple of three digits is still to come: "1234567" gets one with 6 and
// one with 3 digits left, "1,234,567". Expects bare digits, as a sign would be counted as one.
std::string Group(const std::string& integerDigits) {
    std::string out;
    const std::size_t n = integerDigits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(integerDigits[i]);
    }
    return out;
}

// Unsigned text with exactly `decimals` digits after the point. Further digits are cut, so callers
// round first or, like General, ask for enough decimals to cover them all.
std::string Fixed(const Decimal& d, int decimals, bool grouped) {
    std::string integer = d.IntegerDigits();
    if (integer.empty()) integer.push_back('0');
    std::string out = grouped ? Group(integer) : integer;
    if (decimals > 0) {
        out.push_back('.');
        out += d.FractionDigits(decimals);
    }
    return out;
}

// `minDigits` is a minimum: with 2, an exponent of 7 gives "+07" and 123 stays "+123".
std::string ExponentText(int exponent, int minDigits, bool alwaysSign) {
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    if (exponent < 0) return "-" + digits;
    return alwaysSign ? "+" + digits : digits;
}

// d.ddd followed by the exponent; `mantissaDecimals` < 0: as many digits as there are.
std::string Scientific(const Decimal& d, int mantissaDecimals, char letter, int expDigits) {
    const std::string digits = d.IsZero() ? std::string("0") : d.digits;
    std::string out(1, digits[0]);
    const int decimals = mantissaDecimals < 0 ? static_cast<int>(digits.size()) - 1 : mantissaDecimals;
    if (decimals > 0) {
        out.push_back('.');
        for (int j = 1; j <= decimals; ++j)
            out.push_back(j < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(j)] : '0');
    }
    out.push_back(letter);
    // The exponent drops by one because a digit now stands before the point: 1234.5 is "12345"
    // with exponent 4 and prints as 1.2345E+03.
    out += ExponentText(d.IsZero() ? 0 : d.exponent - 1, expDigits, true);
    return out;
}

// General form: fixed while the exponent is in (-5, limit), otherwise scientific, with every
// significant digit and no trailing zeros.
std::string General(const Decimal& d, int limit, char letter) {
    const int x = d.IsZero() ? 0 : d.exponent - 1;
    if (x > -5 && x < limit) {
        // The number of digits right of the point, so nothing is cut: "12345" with exponent 3
        // needs 2. It would be negative for 1200 ("12", exponent 4), hence the floor at 0.
        const int decimals = std::max(0, static_cast<int>(d.digits.size()) - d.exponent);
        return Fixed(d, decimals, false);
    }
    return Scientific(d, -1, letter, 2);
}

std::string Signed(const Decimal& d, std::string body) { return d.negative && !d.IsZero() ? "-" + body : body; }

bool IsIntegerKind(const FormatArg& a) { return a.kind() == FormatArg::Kind::Int; }

// For the two numeric kinds; any other kind would be read through its unused double value.
Decimal ToDecimal(const FormatArg& a) {
    return IsIntegerKind(a) ? FromInteger(a.intValue()) : FromDouble(a.doubleValue());
}

// --------------------------------------------------------------------------- custom patterns

// Splits a custom pattern into its ';' sections (quotes and escapes respected).
std::vector<std::string_view> Sections(std::string_view pattern) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\\') {
            ++i;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' && out.size() < 2) {
            out.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(pattern.substr(start));
    return out;
}

// Formats in two passes over the chosen section: the first counts placeholders and scaling so the
// value can be rounded, the second writes the digits between the literals. Both passes must treat
// quotes, escapes, points and commas alike, or digits would land on the wrong placeholders.
std::string Custom(const FormatArg& arg, std::string_view pattern) {
    Decimal value = ToDecimal(arg);
    const std::vector<std::string_view> sections = Sections(pattern);
    std::string_view section = sections[0];
    bool signHandled = false;
    // The negative section shows its own sign, if it wants one: -5 under "0;(0)" gives "(5)". An
    // empty second section falls back to the first with an automatic minus.
    if (value.negative && !value.IsZero() && sections.size() >= 2 && !sections[1].empty()) {
        section = sections[1];
        signHandled = true;
    }

    // First pass: the shape of the section.
    int integerPlaceholders = 0, fractionPlaceholders = 0, minFraction = 0, firstIntegerZero = -1;
    bool seenPoint = false, grouping = false;
    int scaleCommas = 0, percent = 0, permille = 0;
    // A comma's meaning depends on what follows. Before another integer placeholder it switches
    // grouping on ("#,##0"); before the point or at the end of the section it divides by a
    // thousand.
    int pendingCommas = 0;
    {
        char quote = 0;
        for (std::size_t i = 0; i < section.size(); ++i) {
            const char c = section[i];
            if (quote) {
                if (c == quote) quote = 0;
                continue;
            }
            if (c == '\\') {
                ++i;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
                continue;
            }
            if (c == '0' || c == '#') {
                if (pendingCommas > 0 && !seenPoint && integerPlaceholders > 0) grouping = true;
                pendingCommas = 0;
                if (seenPoint) {
                    ++fractionPlaceholders;
                    // The place of the last '0' in the fraction is the number of decimals that
                    // must show. "0.0#" gives 1, so 1.50 prints as "1.5" and 1.25 in full.
                    if (c == '0') minFraction = fractionPlaceholders;
                } else {
                    // From the first '0' on, every integer place is mandatory, even one written as
                    // '#': "#0##" asks for at least three digits.
                    if (c == '0' && firstIntegerZero < 0) firstIntegerZero = integerPlaceholders;
                    ++integerPlaceholders;
                }
            } else if (c == '.' && !seenPoint) {
                scaleCommas += pendingCommas;
                pendingCommas = 0;
                seenPoint = true;
            } else if (c == ',' && !seenPoint) {
                ++pendingCommas;
            } else if (c == '%') {
                ++percent;
            } else if (section.substr(i, 3) == "\xE2\x80\xB0") {  // ‰
                ++permille;
                i += 2;
            }
        }
        // Without a point, trailing commas end the integer part: 1234567 under "0," drops from
        // exponent 7 to 4 and rounds to "1235".
        if (!seenPoint) scaleCommas += pendingCommas;
    }

    // Has to come before rounding, since the pattern's decimals apply to the scaled number. 0.5
    // under "0%" goes from exponent 0 to 2 and prints as "50%".
    value.exponent += 2 * percent + 3 * permille - 3 * scaleCommas;
    // The shift above must not stick to a zero, which would otherwise print one '0' per step of
    // the exponent.
    if (value.IsZero()) value.exponent = 0;
    value.RoundFraction(fractionPlaceholders);
    // Tested after rounding, so 0.4 under "0;-0;none" also takes the third section. The value
    // passed on is a plain 0, which leaves that section to decide the whole text.
    if (value.IsZero() && sections.size() >= 3 && !sections[2].empty()) return Custom(FormatArg(0), sections[2]);
    // A zero result never shows a sign (and a value that rounds to zero loses it).
    const bool minus = value.negative && !value.IsZero() && !signHandled;

    std::string integer = value.IntegerDigits();
    // With no '0' before the point the integer part may be empty: 0.5 gives ".5" under "#.0" and
    // "0.5" under "0.0".
    const int minInteger = firstIntegerZero < 0 ? 0 : integerPlaceholders - firstIntegerZero;
    if (static_cast<int>(integer.size()) < minInteger)
        integer.insert(0, static_cast<std::size_t>(minInteger) - integer.size(), '0');
    std::string fraction = value.FractionDigits(fractionPlaceholders);
    while (static_cast<int>(fraction.size()) > minFraction && !fraction.empty() && fraction.back() == '0') fraction.pop_back();

    // Second pass: emit, digits aligned on the decimal point.
    std::string out;
    // The minus goes ahead of the whole section, literals included: -5 under "$0" gives "-$5".
    if (minus) out.push_back('-');
    const int length = static_cast<int>(integer.size());
    auto emitInteger = [&](int from, int to) {  // digits [from, to) of `integer`, grouped
        for (int k = from; k < to; ++k) {
            out.push_back(integer[static_cast<std::size_t>(k)]);
            // Grouping counts from the right end of the full integer, so the commas come out right
            // even when the digits are written in several calls.
            const int fromRight = length - 1 - k;
            if (grouping && fromRight > 0 && fromRight % 3 == 0) out.push_back(',');
        }
    };
    int integerSeen = 0, fractionSeen = 0;
    bool inFraction = false;
    char quote = 0;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (quote) {
            if (c == quote) quote = 0;
            else out.push_back(c);
            continue;
        }
        if (c == '\\') {
            if (i + 1 < section.size()) out.push_back(section[++i]);
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if ((c == '0' || c == '#') && !inFraction) {
            const int position = integerPlaceholders - 1 - integerSeen;  // from the decimal point
            // The first placeholder also takes the digits that have no placeholder of their own.
            // 12345 under "00-00" writes the extra "1" here and ends as "123-45".
            if (integerSeen == 0 && length > integerPlaceholders) emitInteger(0, length - integerPlaceholders);
            // A place left of the first digit writes nothing. Mandatory zeros are already part of
            // `integer`, so '0' and '#' need no distinction here.
            if (position < length) emitInteger(length - 1 - position, length - position);
            ++integerSeen;
        } else if ((c == '0' || c == '#') && inFraction) {
            // Decimals trimmed earlier leave their placeholders empty.
            if (fractionSeen < static_cast<int>(fraction.size())) out.push_back(fraction[static_cast<std::size_t>(fractionSeen)]);
            ++fractionSeen;
        } else if (c == '.' && !inFraction) {
            inFraction = true;
            // With no integer placeholder to write them, digits before the point are written here:
            // 12.5 under ".00" gives "12.50".
            if (integerPlaceholders == 0 && length > 0) emitInteger(0, length);
            // The point goes when no decimals remain: 3 under "0.##" gives "3".
            if (!fraction.empty()) out.push_back('.');
        } else if (c == ',' && !inFraction) {
            // grouping or scaling, already applied
        } else {
            // Literal text, including '%' and the bytes of '‰', which were already counted as
            // scaling. After the point a comma or a second '.' ends up here too.
            out.push_back(c);
        }
    }
    return out;
}

// --------------------------------------------------------------------------- standard formats

bool Standard(const FormatArg& arg, char letter, int precision, std::string& out, std::string* error) {
    const bool isInt = IsIntegerKind(arg);
    const bool upper = letter >= 'A' && letter <= 'Z';
    // Folds the case so that both letter forms share a branch; `upper` is kept for E, G and X,
    // where the letter's case shows in the result.
    const char kind = static_cast<char>(upper ? letter : letter - 'a' + 'A');
    Decimal d = ToDecimal(arg);
    switch (kind) {
        case 'C': {
            d.RoundFraction(precision < 0 ? 2 : precision);
            std::string body = "\xC2\xA4";  // appended: g++ 12 warns falsely about "..." + std::string&&
            body += Fixed(d, precision < 0 ? 2 : precision, true);
            out = Signed(d, std::move(body));
            return true;
        }
        case 'D': {
            if (!isInt) break;
            std::string digits = d.IntegerDigits();
            if (digits.empty()) digits.push_back('0');
            // The precision counts digits without the sign: -5 under "D3" gives "-005".
            if (precision > static_cast<int>(digits.size())) digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
            out = Signed(d, digits);
            return true;
        }
        case 'E': {
            const int decimals = precision < 0 ? 6 : precision;
            // One digit more than the decimals, for the one before the point: 1234.5 under "E2"
            // keeps "123" and gives "1.23E+003".
            d.RoundDigits(decimals + 1);
            out = Signed(d, Scientific(d, decimals, upper ? 'E' : 'e', 3));
            return true;
        }
        case 'F':
        case 'N': {
            const int decimals = precision < 0 ? 2 : precision;
            d.RoundFraction(decimals);
            out = Signed(d, Fixed(d, decimals, kind == 'N'));
            return true;
        }
        case 'P': {
            const int decimals = precision < 0 ? 2 : precision;
            // Times 100 by moving the point, before rounding: 0.256 under "P1" gives "25.6 %".
            // Zero must keep exponent 0, or its integer part would become "00".
            d.exponent += d.IsZero() ? 0 : 2;
            d.RoundFraction(decimals);
            out = Signed(d, Fixed(d, decimals, true) + " %");
            return true;
        }
        case 'G': {
            // "G" and "G0" mean all digits: integers are written in full, however long, and
            // fractions take the shortest text.
            if (isInt && precision <= 0) {
                out = Signed(d, d.IsZero() ? std::string("0") : d.IntegerDigits());
                return true;
            }
            if (!isInt && precision <= 0) {
                out = TextFormat::ToText(arg);
                return true;
            }
            d.RoundDigits(precision);
            // The precision is also the limit for fixed notation: 1234 under "G2" rounds to "12"
            // with exponent 4, so x = 3 is past the limit and the result is "1.2E+03".
            out = Signed(d, General(d, precision, upper ? 'E' : 'e'));
            return true;
        }
        case 'R': {
            out = TextFormat::ToText(arg);
            return true;
        }
        case 'X': {
            if (!isInt) break;
            std::uint64_t bits = static_cast<std::uint64_t>(arg.intValue());
            // Negative values are shown in two's complement. The stored value is 64 bits wide, so
            // an int's sign extension is cut off: -1 gives eight F digits, not sixteen.
            if (arg.intBits() == 32) bits &= 0xffffffffu;
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, upper ? "%llX" : "%llx", static_cast<unsigned long long>(bits));
            std::string digits = buffer;
            if (precision > static_cast<int>(digits.size())) digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
            out = digits;
            return true;
        }
        default:
            break;
    }
    if (error) *error = SPECIFIER_ERROR;
    return false;
}

// ---------------------------------------------------------------------------- UTF-8 helpers

// Text keys keep invalid bytes as they are, one at a time.
constexpr utf::Utf8Errors UTF8_ERRORS = utf::Utf8Errors::PerByte;

// Maps one code point to one code point. Each mapping keeps the UTF-8 length, so lower-cased text
// never needs more bytes than its source.
int LowerOf(int cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp < 0xC0) return cp;
    if (cp <= 0xDE) return cp == 0xD7 ? cp : cp + 32;  // Latin-1 capitals (not the multiplication sign)
    // In these ranges capitals are even and the small letter follows, so setting the low bit
    // leaves small letters unchanged. In the ranges using `(cp & 1)` the capitals are the odd
    // ones.
    if (cp >= 0x100 && cp <= 0x137) return cp | 1;      // Latin Extended-A pairs
    if (cp >= 0x139 && cp <= 0x148) return (cp & 1) ? cp + 1 : cp;
    if (cp >= 0x14A && cp <= 0x177) return cp | 1;
    if (cp == 0x178) return 0xFF;
    if (cp >= 0x179 && cp <= 0x17E) return (cp & 1) ? cp + 1 : cp;
    if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 32;  // Greek
    if (cp == 0x386) return 0x3AC;
    if (cp >= 0x388 && cp <= 0x38A) return cp + 37;
    if (cp == 0x38C) return 0x3CC;
    if (cp == 0x38E || cp == 0x38F) return cp + 63;
    if (cp >= 0x400 && cp <= 0x40F) return cp + 80;  // Cyrillic
    if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
    return cp;
}

// Zero-width characters such as U+200B and U+FEFF are not in the set, so Trim keeps them.
bool IsWhiteSpace(int cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::string TextFormat::ToText(const FormatArg& arg) {
    switch (arg.kind()) {
        case FormatArg::Kind::None: return "";
        case FormatArg::Kind::Bool: return arg.intValue() ? "True" : "False";
        case FormatArg::Kind::Int: return std::to_string(arg.intValue());
        case FormatArg::Kind::String: return arg.text();
        case FormatArg::Kind::Double: {
            const double v = arg.doubleValue();
            // NaN and the infinities have no digits to extract, so they must be answered before
            // ShortestDouble.
            if (std::isnan(v)) return "NaN";
            if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
            const Decimal d = ShortestDouble(v, arg.isSingle());
            // Exponent form from 1E+15 on (1E+07 for a float's seven digits), and below 1E-04.
            return Signed(d, General(d, arg.isSingle() ? 7 : 15, 'E'));
        }
    }
    return "";
}

bool TextFormat::FormatValue(const FormatArg& arg, std::string_view formatString, std::string& out, std::string* error) {
    const bool numeric = arg.kind() == FormatArg::Kind::Int || arg.kind() == FormatArg::Kind::Double;
    if (!numeric || formatString.empty()) {
        out = ToText(arg);
        return true;
    }
    // Non-finite values ignore the format string, even one that would be refused for a fraction
    // such as "D".
    if (arg.kind() == FormatArg::Kind::Double && !std::isfinite(arg.doubleValue())) {
        out = ToText(arg);
        return true;
    }
    // A standard format: one letter and at most two digits of precision.
    const char first = formatString[0];
    const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    // The length decides between the two kinds of format: "F2" is standard, while "kg" or "D123"
    // goes on as a custom pattern. A lone unknown letter such as "Q" still counts as standard and
    // fails there.
    if (letter && formatString.size() <= 3) {
        bool digits = true;
        for (char c : formatString.substr(1)) digits = digits && c >= '0' && c <= '9';
        if (digits) {
            // Copied into a string because atoi needs a terminating zero, which a view does not
            // promise.
            const int precision = formatString.size() > 1 ? std::atoi(std::string(formatString.substr(1)).c_str()) : -1;
            return Standard(arg, first, precision, out, error);
        }
    }
    out = Custom(arg, formatString);
    return true;
}

// Argument text is appended and not scanned again, so braces inside it come out as they are. `out`
// must not own the characters `format` views, as it is cleared first and then written while
// `format` is still being read.
bool TextFormat::Format(std::string_view format, std::span<const FormatArg> args, std::string& out, std::string* error) {
    out.clear();
    out.reserve(format.size() + 16 * args.size());
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    std::size_t i = 0;
    const std::size_t n = format.size();
    while (i < n) {
        const char c = format[i];
        if (c == '}') {
            if (i + 1 < n && format[i + 1] == '}') {
                out.push_back('}');
                i += 2;
                continue;
            }
            return fail(FORMAT_ERROR);
        }
        if (c != '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        // {index[,alignment][:format]}
        ++i;
        if (i >= n || format[i] < '0' || format[i] > '9') return fail(FORMAT_ERROR);
        long index = 0;
        while (i < n && format[i] >= '0' && format[i] <= '9') {
            index = index * 10 + (format[i] - '0');
            // Checked at each digit, so a long run of digits fails here before `index` can
            // overflow; the alignment below is bounded the same way.
            if (index > 1000000) return fail(FORMAT_ERROR);
            ++i;
        }
        while (i < n && format[i] == ' ') ++i;
        long alignment = 0;
        if (i < n && format[i] == ',') {
            ++i;
            while (i < n && format[i] == ' ') ++i;
            bool left = false;
            // Spaces may stand before the minus but not between it and the digits: "{0, -8}" is
            // accepted and "{0,- 8}" fails.
            if (i < n && format[i] == '-') {
                left = true;
                ++i;
            }
            if (i >= n || format[i] < '0' || format[i] > '9') return fail(FORMAT_ERROR);
            while (i < n && format[i] >= '0' && format[i] <= '9') {
                alignment = alignment * 10 + (format[i] - '0');
                if (alignment > 1000000) return fail(FORMAT_ERROR);
                ++i;
            }
            if (left) alignment = -alignment;
            while (i < n && format[i] == ' ') ++i;
        }
        std::string_view itemFormat;
        if (i < n && format[i] == ':') {
            const std::size_t start = ++i;
            // The item format runs to the first '}', spaces included. It cannot contain a brace,
            // not even a doubled or quoted one.
            while (i < n && format[i] != '}') {
                if (format[i] == '{') return fail(FORMAT_ERROR);
                ++i;
            }
            itemFormat = format.substr(start, i - start);
        }
        if (i >= n || format[i] != '}') return fail(FORMAT_ERROR);
        ++i;
        // Comes after the whole item is parsed, so an item with both a syntax error and a bad
        // index reports the syntax error.
        if (index >= static_cast<long>(args.size())) return fail(INDEX_ERROR);
        std::string value;
        // FormatValue has already filled in `error`, so its failure is passed on without `fail`.
        if (!FormatValue(args[static_cast<std::size_t>(index)], itemFormat, value, error)) return false;
        // Alignment pads by characters (UTF-8 continuation bytes are not counted).
        std::size_t chars = 0;
        for (unsigned char b : value) chars += (b & 0xC0) != 0x80;
        // A positive width pads in front, a negative one behind: 2.25 under "{0,6:F1}" is "2.3"
        // with three spaces before it. Longer text is never cut.
        const std::size_t width = static_cast<std::size_t>(alignment < 0 ? -alignment : alignment);
        const std::size_t pad = width > chars ? width - chars : 0;
        if (alignment > 0) out.append(pad, ' ');
        out += value;
        if (alignment < 0) out.append(pad, ' ');
    }
    return true;
}

std::string TextFormat::ToLowerInvariant(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const utf::Decoded d = utf::DecodeUtf8(text, i, UTF8_ERRORS);
        if (d.valid) {
            utf::AppendUtf8(out, static_cast<char32_t>(LowerOf(static_cast<int>(d.codePoint))));
        } else {
            // Copies a single byte, which matches the step below because the PerByte mode takes
            // invalid bytes one at a time.
            out.push_back(text[i]);
        }
        i += d.length;
    }
    return out;
}

std::string TextFormat::Trim(std::string_view text) {
    std::size_t begin = 0;
    // An invalid byte ends the trimming, as it counts as text. If everything is white space,
    // `begin` reaches the end, the second loop does not run and the result is empty.
    while (begin < text.size()) {
        const utf::Decoded d = utf::DecodeUtf8(text, begin, UTF8_ERRORS);
        if (!d.valid || !IsWhiteSpace(static_cast<int>(d.codePoint))) break;
        begin += d.length;
    }
    // From the end: step back over continuation bytes to the start of each character.
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const utf::Decoded d = utf::DecodeUtf8(text, start, UTF8_ERRORS);
        // The decoded character must end exactly at `end`. In "a " followed by a stray 0x80 the
        // step back lands on the space, whose length of 1 does not reach the end, so both bytes
        // are kept.
        if (!d.valid || start + d.length != end || !IsWhiteSpace(static_cast<int>(d.codePoint))) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}
