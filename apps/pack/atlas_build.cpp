/*
 * Turns a folder of images into one encoded sprite atlas. All images are decoded and checked
 * first, then placed page by page with stb_rect_pack, and finally copied into page bitmaps that
 * become PNGs with one entry per sprite. The Source list carries each image through these stages,
 * and its page number tells whether it has been placed. Any fault ends the build with a message,
 * before the output or the report is written.
 */
#include "atlas_build.h"

#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <set>

#include "platform/content/assets.h"
#include "platform/content/sprite_atlas.h"
#include "platform/engine/atomic_file.h"
#include "platform/render/png.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

// Judges by extension alone and ignores case, so "A.PNG" counts. The unsigned char parameter
// matters because tolower is undefined for negative values.
bool IsImage(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// 300 gives 512, 512 stays 512, and anything up to 1 gives 1.
int PowerOfTwoAtLeast(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Page -1 means not placed yet; the packing loop picks its remaining work by that.
struct Source {
    std::string name;
    std::shared_ptr<content::Texture2D> image;
    int page = -1, x = 0, y = 0;  // placed at (x, y) from the page's top-left
};

}  // namespace

bool BuildSpriteAtlas(const fs::path& folder, const AtlasOptions& options, std::vector<std::uint8_t>& out, AtlasReport& report,
                      std::string& error) {
    // Checked before use, because maxSize sizes the packer's node array and padding is added to
    // every image dimension.
    if (options.padding < 0 || options.padding > 64 || options.maxSize < 16 || options.maxSize > 8192) {
        error = "padding must be 0 to 64 and maxSize 16 to 8192";
        return false;
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = "folder not found: " + folder.string();
        return false;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file() && IsImage(e.path())) files.push_back(e.path());
    // Directory iteration has no defined order. Sorting makes placement and entry order repeatable
    // for the same files.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        error = "no images below " + folder.string();
        return false;
    }
    std::vector<Source> sources;
    std::set<std::string> names;
    for (const fs::path& f : files) {
        std::string bytes, why;
        if (engine::ReadWholeFile(f, bytes, &why) != engine::ReadFileResult::Ok) {
            error = "cannot read " + f.string() + ": " + why;
            return false;
        }
        auto image = content::Texture2D::Decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), &why);
        if (!image) {
            error = f.string() + ": " + why;
            return false;
        }
        // Folder and extension are dropped, so "a/button.png" and "b/button.jpg" clash as
        // "button".
        const std::string name = f.stem().string();
        if (!names.insert(name).second) {
            error = "two images are named \"" + name + "\"";
            return false;
        }
        // Padding counts towards the limit: with maxSize 2048 and padding 2, the widest image is
        // 2046. This also ensures that each empty page can take at least one remaining image, so
        // the packing loop moves forward.
        if (image->width() + options.padding > options.maxSize || image->height() + options.padding > options.maxSize) {
            error = f.string() + " is larger than a page of " + std::to_string(options.maxSize) + " pixels";
            return false;
        }
        sources.push_back({name, std::move(image)});
    }
    // Runs after every name is collected, so a misspelt sprite name in the options stops the build
    // instead of being ignored.
    for (const auto& [name, settings] : options.sprites)
        if (!names.count(name)) {
            error = "settings for sprite \"" + name + "\", which the folder does not have";
            return false;
        }

    // Pages until everything is placed: each pass packs what is left onto one more page.
    std::vector<int> pageWidth, pageHeight;
    // stb_rect_pack wants at least as many nodes as the page is wide to pack at full precision.
    // The array is reused because each page initialises it again.
    std::vector<stbrp_node> nodes(static_cast<std::size_t>(options.maxSize));
    for (int page = 0;; ++page) {
        std::vector<stbrp_rect> rects;
        // The rectangle's id is the index into sources, which leads back to the image after
        // packing. Padding is added on the right and bottom only, enough to separate neighbours.
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (sources[i].page < 0)
                rects.push_back({static_cast<int>(i), sources[i].image->width() + options.padding, sources[i].image->height() + options.padding, 0, 0, 0});
        if (rects.empty()) break;
        // Pages count from 0, so reaching MAX_PAGES with images left means one page too many.
        if (page >= content::SpriteAtlas::MAX_PAGES) {
            error = "more than 16 pages of " + std::to_string(options.maxSize) + " pixels";
            return false;
        }
        stbrp_context ctx;
        stbrp_init_target(&ctx, options.maxSize, options.maxSize, nodes.data(), static_cast<int>(nodes.size()));
        stbrp_pack_rects(&ctx, rects.data(), static_cast<int>(rects.size()));
        int w = 1, h = 1;
        // Rectangles that did not fit keep page -1 and are tried again on the next page. The
        // extent leaves out padding, so a lone 64-pixel sprite with padding 2 gets a 64-pixel
        // page, not 128.
        for (const stbrp_rect& r : rects)
            if (r.was_packed) {
                Source& s = sources[static_cast<std::size_t>(r.id)];
                s.page = page;
                s.x = r.x;
                s.y = r.y;
                w = std::max(w, r.x + s.image->width());
                h = std::max(h, r.y + s.image->height());
            }
        // The cap matters when maxSize is no power of two: with 1000, an extent of 700 rounds to
        // 1024 and is cut to 1000. The sprites still fit, as no placement passes maxSize.
        pageWidth.push_back(std::min(options.maxSize, PowerOfTwoAtLeast(w)));
        pageHeight.push_back(std::min(options.maxSize, PowerOfTwoAtLeast(h)));
    }

    std::vector<std::vector<std::uint8_t>> pngs;
    std::vector<content::SpriteAtlasEntry> entries;
    for (std::size_t page = 0; page < pageWidth.size(); ++page) {
        const int pw = pageWidth[page], ph = pageHeight[page];
        // Four bytes per pixel, zero-filled, so gaps between sprites stay transparent.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph) * 4, 0);
        for (const Source& s : sources) {
            if (s.page != static_cast<int>(page)) continue;
            const int w = s.image->width(), h = s.image->height();
            // Copies row by row because page and image widths differ. On a page 256 wide, a sprite
            // at (10, 3) starts at byte (3 * 256 + 10) * 4 = 3112.
            for (int row = 0; row < h; ++row)
                std::copy_n(s.image->pixels().data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w) * 4,
                            static_cast<std::size_t>(w) * 4,
                            pixels.data() + (static_cast<std::size_t>(s.y + row) * static_cast<std::size_t>(pw) + static_cast<std::size_t>(s.x)) * 4);
            // The vertical position is flipped for the entry: on a page 256 high, a sprite 64 high
            // at the top (y 0) gets 256 - 0 - 64 = 192.
            content::SpriteAtlasEntry e;
            e.name = s.name;
            e.page = static_cast<int>(page);
            // Rows are stored top-down; sprite rectangles count from the page's bottom.
            e.rect = {static_cast<float>(s.x), static_cast<float>(ph - s.y - h), static_cast<float>(w), static_cast<float>(h)};
            // Sprites without settings keep the values a new SpriteAtlasEntry starts with.
            if (auto it = options.sprites.find(s.name); it != options.sprites.end()) {
                e.border = it->second.border;
                e.pivot = it->second.pivot;
                e.pixelsPerUnit = it->second.pixelsPerUnit;
            }
            entries.push_back(std::move(e));
        }
        pngs.push_back(render::EncodePNG(pw, ph, pixels));
        if (pngs.back().empty()) {
            error = "page " + std::to_string(page) + " could not be encoded";
            return false;
        }
    }
    // Reached only when every page was encoded, so a failed build leaves out and report untouched.
    out = content::EncodeSpriteAtlas(options.tag, pngs, entries);
    report.sprites = static_cast<int>(entries.size());
    report.pages = static_cast<int>(pngs.size());
    return true;
}

}  // namespace pack
