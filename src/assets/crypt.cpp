/*
 * Applies a repeating-key XOR to byte buffers, whole files and short texts, and tests whether
 * content starts like JSON. The byte calls check the key, expand it once into a KeyStream and run
 * that over the buffer, either in one go or in worker-pool ranges; the key byte depends only on
 * the position in the whole buffer, so both ways give the same bytes. Texts are converted to
 * UTF-16, XORed unit by unit and converted back by two helpers that keep lone surrogates, which
 * the XOR can produce.
 */
#include "assets/crypt.h"

#include <cstring>
#include <string>

#include "util/build_settings.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"
#include "platform/engine/worker_pool.h"
#include "util/utf.h"

namespace {


// Works on 8 bytes at a time and finishes the last 0 to 7 singly. memcpy allows unaligned
// addresses, and XOR acts on each byte separately, so the machine's byte order does not matter.
// The two ranges must not overlap (__restrict).
void XorRun(std::uint8_t* __restrict data, const std::uint8_t* __restrict stream, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, data + i, 8);
        std::memcpy(&b, stream + i, 8);
        a ^= b;
        std::memcpy(data + i, &a, 8);
    }
    for (; i < n; ++i) data[i] ^= stream[i];
}

// The key repeated so that any run of SEGMENT bytes starting at key offset r (r < key length) is
// stream[r, r + SEGMENT); SEGMENT is a whole number of key periods, so the offset stays r from one
// segment to the next.
class KeyStream {
public:
    // The key must not be empty, because its length is used as a divisor; the callers refuse an
    // empty key first.
    explicit KeyStream(std::string_view key) : m_period(key.size()) {
        // Rounds 4096 up to whole key periods: a 10-byte key gives 10 * (4105 / 10) = 4100.
        m_segment = m_period * ((4096 + m_period - 1) / m_period);
        // The extra period leaves room for a start offset of up to m_period - 1, so a full segment
        // read from there stays inside m_bytes.
        m_bytes.resize(m_segment + m_period);
        for (std::size_t i = 0; i < m_bytes.size(); ++i) m_bytes[i] = static_cast<std::uint8_t>(key[i % m_period]);
    }

    // XORs data[0, size) as the positions [position, position + size) of the whole buffer.
    void Apply(std::uint8_t* data, std::size_t size, std::size_t position) const {
        // Lets a range start in mid-key: position 1048576 with a 10-byte key starts at key byte 6.
        const std::size_t r = position % m_period;
        const std::uint8_t* s = m_bytes.data() + r;
        while (size > 0) {
            const std::size_t n = size < m_segment ? size : m_segment;
            // The stream pointer s stays put while data advances, since a full segment ends where
            // the key period begins again.
            XorRun(data, s, n);
            data += n;
            size -= n;
        }
    }

private:
    std::size_t m_period;
    std::size_t m_segment = 0;
    std::vector<std::uint8_t> m_bytes;
};

bool Blank(unsigned char c) { return c == 9 || c == 10 || c == 13 || c == 32; }

}  // namespace

// A malformed sequence costs one byte and gives one U+FFFD, then decoding resumes at the next
// byte. A text cut off after E2 82 therefore yields two of them.
std::u16string Utf8ToUtf16Lossless(std::string_view in) {
    std::u16string out;
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t len = 0;
        // min is the smallest code point that needs this length; it rejects overlong forms such as
        // C0 80, which decodes to 0, below 0x80.
        std::uint32_t cp = 0, min = 0;
        if (c < 0x80) { out.push_back(c); ++i; continue; }
        if ((c & 0xe0) == 0xc0) { len = 2; cp = c & 0x1f; min = 0x80; }
        else if ((c & 0xf0) == 0xe0) { len = 3; cp = c & 0x0f; min = 0x800; }
        else if ((c & 0xf8) == 0xf0) { len = 4; cp = c & 0x07; min = 0x10000; }
        bool ok = len != 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xc0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // Surrogates encoded on their own (3 bytes) are accepted: they are how lone surrogates
        // of an enciphered text travel.
        if (ok && (cp < min || cp > 0x10ffff)) ok = false;
        if (!ok) {
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8Lossless(std::u16string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t u = in[i];
        // Only a high surrogate directly followed by a low one is joined: D83D DE00 becomes
        // U+1F600, written as one 4-byte sequence.
        if (u >= 0xd800 && u <= 0xdbff && i + 1 < in.size() && in[i + 1] >= 0xdc00 && in[i + 1] <= 0xdfff) {
            const std::uint32_t cp = 0x10000 + ((std::uint32_t(u) - 0xd800) << 10) + (std::uint32_t(in[i + 1]) - 0xdc00);
            utf::AppendUtf8(out, cp);
            ++i;
        } else {
            utf::AppendUtf8(out, u);  // lone surrogates as 3 bytes
        }
    }
    return out;
}

std::string_view Crypt::FileKey() { return buildsettings::FileKey(); }
std::string_view Crypt::CurrencyKey() { return buildsettings::CurrencyKey(); }

void Crypt::CryptBytes(std::span<std::uint8_t> bytes) { CryptBytesWithKey(bytes, FileKey()); }

void Crypt::CryptBytes(std::string& bytes) {
    CryptBytes(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
}

// The key is checked before the buffer, so an empty key gives false even when there is nothing to
// cipher.
bool Crypt::CryptBytesWithKey(std::span<std::uint8_t> bytes, std::string_view key) {
    if (key.empty()) {
        engine::Log::Error("[File]Crypt refused an empty key");
        return false;
    }
    if (bytes.empty()) return true;
    const KeyStream stream(key);
    stream.Apply(bytes.data(), bytes.size(), 0);
    return true;
}

void Crypt::CryptBytesParallelNow(std::span<std::uint8_t> bytes, std::string_view key) {
    if (key.empty()) {
        engine::Log::Error("[File]Crypt refused an empty key");
        return;
    }
    if (bytes.empty()) return;
    const KeyStream stream(key);
    if (bytes.size() < PARALLEL_THRESHOLD) {
        stream.Apply(bytes.data(), bytes.size(), 0);
        return;
    }
    std::uint8_t* data = bytes.data();
    // Each unit passes its begin as the position, which keeps the key in step across units.
    // Capturing stream by reference relies on ParallelFor returning only after the last unit.
    engine::WorkerPool::Shared().ParallelFor(bytes.size(), PARALLEL_UNIT, [&stream, data](std::size_t begin, std::size_t end) {
        stream.Apply(data + begin, end - begin, begin);
    });
}

engine::Task<void> Crypt::CryptBytesParallel(std::span<std::uint8_t> bytes) {
    CryptBytesParallelNow(bytes, FileKey());
    co_return;
}

// The source is read completely into memory before the target is written, which is what lets both
// be the same path.
bool Crypt::CryptFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    std::string bytes, error;
    const auto read = engine::ReadWholeFile(source, bytes, &error);
    if (read == engine::ReadFileResult::Missing) {
        engine::Log::Error("[File]CryptFile source not found: " + source.string());
        return false;
    }
    if (read == engine::ReadFileResult::Failed) {
        engine::Log::Error("[File]CryptFile cannot read " + source.string() + ": " + error);
        return false;
    }
    CryptBytes(bytes);
    if (!engine::WriteFileAtomic(target, bytes, &error)) {
        engine::Log::Error("[File]CryptFile cannot write " + target.string() + ": " + error);
        return false;
    }
    return true;
}

std::u16string Crypt::CryptStringWithKey(std::u16string_view input, std::u16string_view key) {
    if (key.empty()) {
        engine::Log::Error("[File]CryptStringWithKey refused an empty key");
        return {};
    }
    std::u16string out(input);
    // The length in units never changes. With key unit 'k' (0x6B), 'A' (0x41) becomes '*' (0x2A),
    // and a second pass turns it back into 'A'.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>(out[i] ^ key[i % key.size()]);
    return out;
}

std::string Crypt::CryptStringWithKey(std::string_view input, std::string_view key) {
    if (key.empty()) {
        engine::Log::Error("[File]CryptStringWithKey refused an empty key");
        return {};
    }
    // The key index advances per UTF-16 unit, not per UTF-8 byte, so a two-byte letter uses up one
    // key character.
    return Utf16ToUtf8Lossless(CryptStringWithKey(Utf8ToUtf16Lossless(input), Utf8ToUtf16Lossless(key)));
}

std::string Crypt::CryptCurrency(std::string_view input) { return CryptStringWithKey(input, CurrencyKey()); }

// The first non-blank byte decides alone and nothing is parsed: "[oops" passes, while a bare
// number or a leading byte-order mark (0xEF) does not.
bool Crypt::IsJson(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        if (Blank(b)) continue;
        return b == '[' || b == '{';
    }
    return false;
}

bool Crypt::IsJson(std::string_view text) {
    return IsJson(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
