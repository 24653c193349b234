// Text helpers shared by the framework and the scripts: an MD5 digest of a text, the trace-back
// hook of error reports, and a natural-order comparison of names ("item2" before "item10").
//
// Every operation is pure and may run on any thread.
#pragma once

#include <string>
#include <string_view>

class StringHelper {
public:
    // The MD5 (RFC 1321) of the text's UTF-8 bytes, as 32 lower-case hexadecimal digits.
    static std::string GetMD5(std::string_view msg);

    // Returns the text unchanged (the hook where a trace back could be rewritten).
    static std::string ReplaceTraceBack(std::string_view msg) { return std::string(msg); }

    // Natural order: -1 when a sorts before b, 1 when after, 0 when they are equivalent.
    //
    // Both texts are walked as UTF-16 code units (the UTF-8 input is decoded; invalid bytes count
    // as U+FFFD). Where both hold a run of ASCII digits, the runs compare by their numeric value
    // (any length: leading zeros dropped, then by digit count, then digit by digit); equal values
    // go on with the walk. Otherwise the two code units compare by value. When one text ends
    // before the other, the other is the greater; when both end together, the one with more code
    // units in total is the greater (so "a010" > "a10"), otherwise they are equivalent.
    //
    // This is a strict weak ordering (sorting with it is consistent), and it never fails: there
    // is no integer parsing, so long digit runs are fine, and only '0'-'9' count as digits.
    static int StringComparerEx(std::string_view a, std::string_view b);

    // std::sort-style predicate over StringComparerEx.
    struct NaturalLess {
        bool operator()(std::string_view a, std::string_view b) const { return StringComparerEx(a, b) < 0; }
    };
};
