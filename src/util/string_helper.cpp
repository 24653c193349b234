/*
 * Turns a text into an MD5 hex string and compares names in natural order. A comparison first
 * brings both texts to UTF-16 code units, by plain widening when both are ASCII and by decoding
 * otherwise, then walks them in step. Where both sides stand on a digit, the whole runs are
 * compared as numbers; elsewhere single units decide. Nothing is cached or shared between calls.
 */
#include "util/string_helper.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "util/utf.h"

namespace {

// UTF-8 to UTF-16 code units; an invalid sequence gives one U+FFFD and resumes at the next byte.
std::u16string ToUtf16(std::string_view s) { return utf::Utf8ToUtf16(s, utf::Utf8Errors::PerByte); }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Compares the digit runs a[ab, ae) and b[bb, be) by value.
int CompareRuns(const std::u16string& a, std::size_t ab, std::size_t ae, const std::u16string& b, std::size_t bb,
                std::size_t be) {
    while (ab + 1 < ae && a[ab] == u'0') ++ab;
    while (bb + 1 < be && b[bb] == u'0') ++bb;
    // Without leading zeros the longer run is the larger number, so nothing is parsed or can
    // overflow: "0012" against "9" leaves two digits against one and gives 1. A run of zeros keeps
    // its last digit.
    if (ae - ab != be - bb) return ae - ab > be - bb ? 1 : -1;
    for (; ab < ae; ++ab, ++bb)
        if (a[ab] != b[bb]) return a[ab] > b[bb] ? 1 : -1;
    return 0;
}

int Compare16(const std::u16string& a, const std::u16string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && IsDigit(a[ie])) ++ie;
            while (je < b.size() && IsDigit(b[je])) ++je;
            if (const int c = CompareRuns(a, i, ie, b, j, je); c != 0) return c;
            // Equal runs are skipped whole, even at different lengths: for "a007b" and "a7c" the
            // walk goes on at indexes 4 and 2, where 'b' against 'c' gives -1.
            i = ie;
            j = je;
            continue;
        }
        // A digit facing a non-digit is decided here too. The order is by code unit, so a
        // character stored as surrogates (from 0xD800) sorts before U+FF01.
        if (a[i] != b[j]) return a[i] > b[j] ? 1 : -1;
        ++i;
        ++j;
    }
    const bool aLeft = i < a.size(), bLeft = j < b.size();
    if (aLeft != bLeft) return aLeft ? 1 : -1;
    if (a.size() == b.size()) return 0;
    return a.size() > b.size() ? 1 : -1;
}

}  // namespace

std::string StringHelper::GetMD5(std::string_view msg) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(msg.data(), msg.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 || length != 16)
        throw std::runtime_error("MD5 is not available");  // OpenSSL without MD5: a broken build
    static const char* HEX = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned int k = 0; k < length; ++k) {
        // High half first, and always two digits per byte: 0x0A becomes "0a".
        out.push_back(HEX[digest[k] >> 4]);
        out.push_back(HEX[digest[k] & 15]);
    }
    return out;
}

int StringHelper::StringComparerEx(std::string_view a, std::string_view b) {
    // ASCII texts need no decoding; most names are.
    const auto ascii = [](std::string_view s) {
        // char may be signed; without the cast a byte such as 0xC3 could be negative and pass for
        // ASCII.
        for (const char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    };
    if (ascii(a) && ascii(b)) return Compare16(std::u16string(a.begin(), a.end()), std::u16string(b.begin(), b.end()));
    return Compare16(ToUtf16(a), ToUtf16(b));
}
