// CDNLoader: reads back loose files of the CDN cache folder (PathHelper::GetCdnPath()): texts,
// with game data files deciphered on the way, and PNG images as sprites. Every operation takes a
// full file path.
//
// Game data file: a path that ends with ".bytes" and contains "/Data/". It holds JSON text or the
// same text enciphered with the file cipher; the first non-blank byte tells them apart.
//
// Failures are logged and reported as none; nothing throws. Main thread (reads are synchronous).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace content {
class Sprite;
}

class CDNLoader {
public:
    using ImageCallback = std::function<void(std::shared_ptr<content::Sprite> sprite)>;

    // The file's text (UTF-8, a leading byte-order mark kept as it is in the file), or none:
    // "CDNLoader LoadText <path> not exist" for a missing file, "CDNLoader LoadText exception
    // <reason>" (error) when it cannot be read.
    static std::optional<std::string> LoadText(const std::string& fullPath);

    // Calls back exactly once, before returning: with a sprite over the whole image (pivot at its
    // centre), or with none for a missing file ("CDNLoader LoadImage <path> not exist"), a file
    // that fails the PNG test (no log), or one that cannot be read or decoded ("CDNLoader LoadImage
    // exception <reason>", error). A callback that throws is logged as "LuaException: ...".
    static void LoadImage(const std::string& fullPath, const ImageCallback& callback);

    // The cheap PNG test: more than 4 bytes, starting with 137 80 and ending with 96 130 (the
    // end of the checksum of a PNG file's closing chunk).
    static bool CheckPngImage(std::span<const std::uint8_t> data);

    // Whether LoadText deciphers the file at this path (".bytes" under a "/Data/" folder).
    static bool IsGameDataFile(const std::string& fullPath);
};
