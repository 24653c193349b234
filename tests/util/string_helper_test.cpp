// StringHelper: MD5 of texts and the natural-order comparison, its examples, the cases where a
// literal reading of the rule is not an ordering, and a randomised check that sorting with it is
// consistent.
#include "util/string_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

int Cmp(const std::string& a, const std::string& b) { return StringHelper::StringComparerEx(a, b); }

TEST(StringHelperTest, Md5OfUtf8TextIsLowerCaseHex) {
    EXPECT_EQ(StringHelper::GetMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(StringHelper::GetMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(StringHelper::GetMD5("日本"), "4dbed2e657457884e67137d3514119b3");
    EXPECT_EQ(StringHelper::ReplaceTraceBack("stack\ntraceback: x"), "stack\ntraceback: x");
}

struct Case {
    const char* a;
    const char* b;
    int expected;
};

TEST(StringComparerExTest, ExamplesAndEdges) {
    const Case cases[] = {
        {"item2", "item10", -1},          // numbers by value
        {"item10", "item10a", -1},        // a prefix sorts first
        {"a10", "a010", -1},              // equal numbers: the longer text is greater
        {"a010", "a10", 1},
        {"", "a", -1},                    // empty before anything
        {"a", "", 1},
        {"", "", 0},
        {"same", "same", 0},
        {"a2b", "a2b", 0},
        {"abc", "abd", -1},               // plain characters by code value
        {"B", "a", -1},                   // upper case letters have lower codes
        {"x9", "x10", -1},
        {"x10y", "x9z", 1},
        {"0", "00", -1},
        {"a0", "a", 1},
        // A literal reading ("same total length gives 0 when one text ends") made these equal
        // although neither is a prefix of the other; now the one that goes on is greater.
        {"a01", "a1x", -1},
        {"a1x", "a01", 1},
        // Digit runs of any length compare by value (they used to be parsed as 32-bit integers
        // and fail above 2147483647).
        {"v2147483648", "v2147483647", 1},
        {"v99999999999999999999", "v100000000000000000000", -1},
        {"v000000000000000000000001", "v2", -1},
        // Only ASCII digits are numbers: an Arabic-Indic digit is a character like any other.
        {"n\u0662", "n10", 1},
        // Characters compare as UTF-16 code units: U+FF5E (one unit 0xFF5E) is greater than the
        // first unit (0xD83D) of U+1F600.
        {"\uFF5E", "\U0001F600", 1},
        {"\u00e9", "e", 1},
        {"-1", "1", -1},                  // '-' (45) before the digits
        {"a:", "a9", 1},                  // ':' (58) after the digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Cmp(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(StringComparerExTest, SortsNamesNaturally) {
    std::vector<std::string> names = {"item10", "item2", "item1", "item10a", "item02", "item", "Item3", "item100"};
    std::sort(names.begin(), names.end(), StringHelper::NaturalLess{});
    EXPECT_EQ(names, (std::vector<std::string>{"Item3", "item", "item1", "item2", "item02", "item10", "item10a", "item100"}));
}

// Names built from characters that stress the rule: digits with leading zeros, long runs,
// characters just below and above the digits, non-ASCII.
std::vector<std::string> GeneratedNames(std::mt19937& rng, int count) {
    static const std::vector<std::string> pieces = {"a", "b", "A", "0", "00", "1", "01", "9", "10", "010", "-", ":", "/",
                                                    "99999999999999999999", "\u00e9", "\u4e2d", "\U0001F600", "x", ""};
    std::uniform_int_distribution<int> length(0, 5);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string s;
        for (int n = length(rng); n > 0; --n) s += pieces[piece(rng)];
        names.push_back(s);
    }
    return names;
}

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(StringComparerExTest, IsAStrictWeakOrderingOverGeneratedNames) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 4; ++round) {
        const std::vector<std::string> names = GeneratedNames(rng, 70);
        const std::size_t n = names.size();
        std::vector<int> c(n * n);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) c[i * n + j] = Cmp(names[i], names[j]);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(c[i * n + i], 0) << names[i];
            for (std::size_t j = 0; j < n; ++j) {
                ASSERT_EQ(Sign(c[i * n + j]), -Sign(c[j * n + i])) << names[i] << " / " << names[j];
                ASSERT_TRUE(c[i * n + j] >= -1 && c[i * n + j] <= 1);
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t k = 0; k < n; ++k) {
                    const int ij = c[i * n + j], jk = c[j * n + k], ik = c[i * n + k];
                    // Transitivity of "less" and of equivalence (what a strict weak ordering needs).
                    if (ij < 0 && jk < 0) {
                        ASSERT_LT(ik, 0) << names[i] << " < " << names[j] << " < " << names[k];
                    }
                    if (ij == 0 && jk == 0) {
                        ASSERT_EQ(ik, 0) << names[i] << " ~ " << names[j] << " ~ " << names[k];
                    }
                }
        // And a sort with it gives a sequence every later element of which is not less.
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end(), StringHelper::NaturalLess{});
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) ASSERT_LE(Cmp(sorted[i], sorted[j]), 0) << sorted[i] << " / " << sorted[j];
    }
}

TEST(StringComparerExTest, InvalidUtf8NeverFails) {
    EXPECT_EQ(Cmp(std::string("a\xff"), std::string("a\xfe")), 0);  // both one U+FFFD
    EXPECT_EQ(Cmp(std::string("a\xff" "1"), std::string("a\xef\xbf\xbd" "2")), -1);
    EXPECT_EQ(Cmp(std::string("\xe6\x97"), std::string("\xe6")), 1);  // two replacement characters
}

}  // namespace
