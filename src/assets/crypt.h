// The file cipher: a repeating-key XOR over game data files and the Lua code packs (the same call
// enciphers and deciphers), a character-level form for short texts, and the test that tells an
// enciphered file from plain JSON.
//
// Byte i is XORed with the low 8 bits of key character (i mod key length). The file key and the
// currency key are build settings (HARBEL_FILE_KEY, HARBEL_CURRENCY_KEY; util/build_settings.h); the
// content build (harbel-pack) and the client must use the same file key.
//
// Threads: every operation may run on any thread; CryptBytesParallel spreads the work over the
// engine's worker pool and returns when all of it is done, so nobody else may touch the buffer
// meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/task.h"

class Crypt {
public:
    // The build's file key and currency key (never log them).
    static std::string_view FileKey();
    static std::string_view CurrencyKey();

    // Enciphers or deciphers in place with the file key.
    static void CryptBytes(std::span<std::uint8_t> bytes);
    static void CryptBytes(std::vector<std::uint8_t>& bytes) { CryptBytes(std::span<std::uint8_t>(bytes)); }
    static void CryptBytes(std::string& bytes);

    // The same with another key; an empty key is refused (logged, bytes untouched, false).
    static bool CryptBytesWithKey(std::span<std::uint8_t> bytes, std::string_view key);

    // The same as CryptBytes, spread over the worker pool in work units of 1048576 positions;
    // blocks until every unit is done. Gives exactly the bytes CryptBytes gives.
    static void CryptBytesParallelNow(std::span<std::uint8_t> bytes, std::string_view key = FileKey());
    // Task form for multi-step code: the work is done when the call returns, so awaiting the task
    // never suspends. The buffer must outlive the call only.
    static engine::Task<void> CryptBytesParallel(std::span<std::uint8_t> bytes);
    static engine::Task<void> CryptBytesParallel(std::vector<std::uint8_t>& bytes) {
        return CryptBytesParallel(std::span<std::uint8_t>(bytes));
    }

    // Writes the enciphered (or deciphered) content of the source file to the target file, crash
    // safely (temp file, fsync, rename). Source and target may be the same file. False with the
    // error logged ("[File]...") when reading or writing fails; the target is then unchanged.
    static bool CryptFile(const std::filesystem::path& sourceFileFullName, const std::filesystem::path& targetFileFullName);

    // Character i of the result is the 16-bit character i of `input` XOR the 16-bit character
    // (i mod key length) of `key`. Texts are UTF-8 here; the 16-bit characters are their UTF-16
    // units, and results that hold lone surrogates are carried in the generalised UTF-8 form
    // (3 bytes per surrogate), so applying the call twice always gives the input back.
    // An empty key is refused: the error is logged and the result is "".
    static std::string CryptStringWithKey(std::string_view input, std::string_view key);
    static std::u16string CryptStringWithKey(std::u16string_view input, std::u16string_view key);
    // "" for none; otherwise CryptStringWithKey(input, currency key).
    static std::string CryptCurrency(std::string_view input);
    static std::string CryptCurrency(std::nullptr_t) { return {}; }

    // JSON test: skip tabs, line feeds, carriage returns and spaces; JSON when the next byte is
    // '[' or '{'. Empty or all-blank content is not JSON.
    static bool IsJson(std::span<const std::uint8_t> bytes);
    static bool IsJson(std::string_view text);
    // Not JSON (so an empty array counts as enciphered); none is not enciphered.
    static bool IsEncrypted(std::span<const std::uint8_t> bytes) { return !IsJson(bytes); }
    static bool IsEncrypted(const std::vector<std::uint8_t>& bytes) { return !IsJson(std::span<const std::uint8_t>(bytes)); }
    static bool IsEncrypted(std::string_view text) { return !IsJson(text); }
    static bool IsEncrypted(std::nullptr_t) { return false; }

    // The position count of one work unit of CryptBytesParallel.
    static constexpr std::size_t PARALLEL_UNIT = 1048576;
    // Below this size CryptBytesParallel works serially: the cipher runs at memory speed, and for
    // buffers the caches hold, handing units to the pool costs more than it saves (measured with
    // bench_assets BM_ParallelVsSerial: 4 MiB 0.8-1.1x, 8 MiB 1.3-1.5x, 16 MiB 1.7x).
    static constexpr std::size_t PARALLEL_THRESHOLD = 8u << 20;
};

// UTF-8 <-> UTF-16 as the text cipher uses them: lone surrogates survive in both directions
// (generalised UTF-8); invalid UTF-8 bytes become U+FFFD.
std::u16string Utf8ToUtf16Lossless(std::string_view utf8);
std::string Utf16ToUtf8Lossless(std::u16string_view utf16);
