/*
 * Reads text and images from file paths, logging read errors and turning them into empty results.
 * Both loads check that the file exists, read it whole and convert the bytes before returning.
 * Text may be decrypted on the way, and image bytes must look like a PNG before they are decoded.
 */
#include "assets/cdn_loader.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "assets/crypt.h"
#include "platform/content/assets.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"

namespace {

namespace fs = std::filesystem;

// The error_code overload makes a file system error count as false instead of throwing.
bool FileExists(const std::string& fullPath) {
    std::error_code ec;
    return !fullPath.empty() && fs::is_regular_file(fs::path(fullPath), ec);
}

}  // namespace

// Case matters, and so does the slash before Data: "a/Data/x.bytes" matches, "Data/x.bytes" does
// not.
bool CDNLoader::IsGameDataFile(const std::string& fullPath) {
    return fullPath.ends_with(".bytes") && fullPath.find("/Data/") != std::string::npos;
}

// The size test keeps all four indexes in range. Only the ends are checked, so damage in between
// is left to the decoder.
bool CDNLoader::CheckPngImage(std::span<const std::uint8_t> data) {
    // The first two bytes of the signature and the last two of the IEND chunk's checksum.
    return data.size() > 4 && data[0] == 137 && data[1] == 80 && data[data.size() - 2] == 96 && data[data.size() - 1] == 130;
}

std::optional<std::string> CDNLoader::LoadText(const std::string& fullPath) {
    try {
        if (!FileExists(fullPath)) {
            engine::Log::Info("CDNLoader LoadText " + fullPath + " not exist");
            return std::nullopt;
        }
        std::string bytes;
        std::string error;
        if (engine::ReadWholeFile(fs::path(fullPath), bytes, &error) != engine::ReadFileResult::Ok) {
            engine::Log::Error("CDNLoader LoadText exception " + (error.empty() ? fullPath + " cannot be read" : error));
            return std::nullopt;
        }
        // Plain JSON is left alone, as the transform would scramble it. This must precede the
        // UTF-8 repair, which would replace encrypted bytes for good.
        if (IsGameDataFile(fullPath) && !Crypt::IsJson(std::string_view(bytes))) Crypt::CryptBytes(bytes);
        // Text, as the asset package's texts are: invalid UTF-8 becomes U+FFFD.
        return Utf16ToUtf8Lossless(Utf8ToUtf16Lossless(bytes));
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("CDNLoader LoadText exception ") + e.what());
        return std::nullopt;
    }
}

void CDNLoader::LoadImage(const std::string& fullPath, const ImageCallback& callback) {
    // Stays null on each failed path; a file that fails the PNG test gives null without a log
    // line.
    std::shared_ptr<content::Sprite> sprite;
    try {
        if (!FileExists(fullPath)) {
            engine::Log::Info("CDNLoader LoadImage " + fullPath + " not exist");
        } else {
            std::string bytes;
            std::string error;
            if (engine::ReadWholeFile(fs::path(fullPath), bytes, &error) != engine::ReadFileResult::Ok) {
                engine::Log::Error("CDNLoader LoadImage exception " + (error.empty() ? fullPath + " cannot be read" : error));
            } else {
                const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
                if (CheckPngImage(data)) {
                    std::string decodeError;
                    if (auto texture = content::Texture2D::Decode(data, &decodeError)) sprite = content::Sprite::Whole(std::move(texture));
                    else engine::Log::Error("CDNLoader LoadImage exception " + decodeError);
                }
            }
        }
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("CDNLoader LoadImage exception ") + e.what());
        sprite.reset();
    }
    // Called outside the first try, so a callback's fault is not logged as a load failure.
    if (!callback) return;
    try {
        callback(std::move(sprite));
    } catch (...) {
        engine::Log::Exception(std::current_exception());
    }
}
