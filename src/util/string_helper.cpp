#include "util/string_helper.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// UTF-8 to UTF-16 code units; an invalid sequence gives one U+FFFD and resumes at the next byte.
std::u16string ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const auto cont = [&](std::size_t k) {
        return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
    };
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
            const std::uint32_t v = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                                    (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                len = 3;
            }
        } else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            const std::uint32_t v = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                                    ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
                                    (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            if (v >= 0x10000 && v <= 0x10FFFF) {
                cp = v;
                len = 4;
            }
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Compares the digit runs a[ab, ae) and b[bb, be) by value.
int CompareRuns(const std::u16string& a, std::size_t ab, std::size_t ae, const std::u16string& b, std::size_t bb,
                std::size_t be) {
    while (ab + 1 < ae && a[ab] == u'0') ++ab;
    while (bb + 1 < be && b[bb] == u'0') ++bb;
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
            i = ie;
            j = je;
            continue;
        }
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
        out.push_back(HEX[digest[k] >> 4]);
        out.push_back(HEX[digest[k] & 15]);
    }
    return out;
}

int StringHelper::StringComparerEx(std::string_view a, std::string_view b) {
    // ASCII texts need no decoding; most names are.
    const auto ascii = [](std::string_view s) {
        for (const char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    };
    if (ascii(a) && ascii(b)) return Compare16(std::u16string(a.begin(), a.end()), std::u16string(b.begin(), b.end()));
    return Compare16(ToUtf16(a), ToUtf16(b));
}
