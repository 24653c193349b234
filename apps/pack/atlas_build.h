// Sprite atlases for the content build: every image below a folder packed (stb_rect_pack) onto
// square-or-smaller power-of-two pages of at most maxSize pixels, with `padding` transparent pixels
// between sprites, written in the "spriteatlas" format of src/platform/content/FORMATS.md.
//
// Manifest entry (in "atlases"):
//   {"address": "Assets/UI/Common.spriteatlas", "folder": "UI/Common", "tag": "Common",
//    "bundle": "default", "labels": ["Default"], "padding": 2, "maxSize": 2048,
//    "sprites": {"button": {"border": [8, 8, 8, 8], "pivot": [0.5, 0.5], "pixelsPerUnit": 100}}}
// - Sprite names are the images' file names without folders and extension; two images of one
//   name, an image larger than a page, settings for a sprite the folder lacks, and an image
//   that does not decode are errors. The tag defaults to the folder's own name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/vector4.h"

namespace pack {

struct AtlasSpriteSettings {
    engine::Vector4 border{};
    engine::Vector2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100;
};

struct AtlasOptions {
    std::string tag;
    int padding = 2;
    int maxSize = 2048;
    std::map<std::string, AtlasSpriteSettings> sprites;
};

struct AtlasReport {
    int sprites = 0;
    int pages = 0;
};

// False with `error` set on any fault.
bool BuildSpriteAtlas(const std::filesystem::path& folder, const AtlasOptions& options, std::vector<std::uint8_t>& out,
                      AtlasReport& report, std::string& error);

}  // namespace pack
