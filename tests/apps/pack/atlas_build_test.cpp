// Sprite atlases built by the content tool: every image placed once, inside its page, apart from
// the others by the padding, with its own pixels; pages added when one is full; settings applied;
// bad folders and settings refused; and an atlas of a built content version loads as a SpriteAtlas.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <filesystem>
#include <string>
#include <vector>

#include "atlas_build.h"
#include "content_build.h"
#include "platform/content/addressables.h"
#include "platform/content/content_fixture.h"
#include "platform/content/sprite_atlas.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A w x h image whose pixel (x, y) is (seed, x, y, 255).
void WritePng(const fs::path& path, int w, int h, std::uint8_t seed) {
    // The colour encodes the position, so a pixel found in an atlas page tells which image it came
    // from and where it lay in it. Coordinates are cut to a byte, which keeps them distinct up to
    // 256 pixels a side.
    std::vector<std::uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.insert(px.end(), {seed, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 255});
    fs::create_directories(path.parent_path());
    // The last argument is the row stride in bytes: four channels for each of w pixels, with no
    // gap between rows.
    ASSERT_NE(stbi_write_png(path.string().c_str(), w, h, 4, px.data(), w * 4), 0);
}

// Builds the atlas and decodes the bytes again, so the tests look at what a reader of the format
// gets and not at the builder's own state. A failure is recorded without ending the test, so the
// caller has to check the result for null.
std::shared_ptr<content::SpriteAtlas> Build(const fs::path& folder, const pack::AtlasOptions& o, pack::AtlasReport& report) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(pack::BuildSpriteAtlas(folder, o, bytes, report, error)) << error;
    auto atlas = content::SpriteAtlas::Decode(bytes, &error);
    EXPECT_TRUE(atlas) << error;
    return atlas;
}

TEST(AtlasBuild, EveryImagePlacedOnceApartWithItsOwnPixels) {
    testsupport::TempDir dir;
    // The sizes differ from each other, so two swapped rectangles would be noticed. One image lies
    // in a subfolder to show that the search goes below the top level.
    const std::vector<std::pair<std::string, std::pair<int, int>>> images = {
        {"a", {10, 6}}, {"b", {6, 6}}, {"c", {12, 3}}, {"sub/d", {5, 9}}, {"e", {7, 7}}};
    std::uint8_t seed = 10;
    // Seeds run from 10 to 14 in the order of the list; the checking loop restarts at 10 and has
    // to walk the list in the same order.
    for (const auto& [name, size] : images) WritePng(dir / (name + ".png"), size.first, size.second, seed++);
    pack::AtlasOptions o;
    o.tag = "Icons";
    o.padding = 2;
    // The padding is what rules out a single page. The bare images cover 226 of its 256 pixels,
    // but with 2 pixels added to each width and height they need 388, and a page widened the same
    // way offers 18 x 18 = 324.
    o.maxSize = 16;  // too small for one page: the build adds pages
    // Border, pivot and pixels per unit, in that order; the end of the test reads them back from
    // the sprite.
    o.sprites["b"] = {{1, 2, 3, 0}, {0, 1}, 50};
    pack::AtlasReport report;
    auto atlas = Build(dir.path(), o, report);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(report.sprites, 5);
    EXPECT_GT(report.pages, 1);
    EXPECT_EQ(atlas->tag(), "Icons");

    seed = 10;
    for (const auto& [name, size] : images) {
        // A sprite is named after its file without folder or extension, so "sub/d" is looked up as
        // "d".
        auto s = atlas->GetSprite(fs::path(name).filename().string());
        ASSERT_TRUE(s) << name;
        const engine::Rect r = s->rect();
        EXPECT_EQ(r.width, size.first);
        EXPECT_EQ(r.height, size.second);
        const auto& page = *s->texture();
        EXPECT_LE(r.x + r.width, page.width());
        EXPECT_LE(r.y + r.height, page.height());
        // Its top-left pixel is its own (x 0, y 0, seed), its bottom-right too.
        const int top = page.height() - static_cast<int>(r.y + r.height);
        // The rectangle measures y from the bottom of the page and GetPixel counts rows from the
        // top, hence the conversion: on a page 16 high, a sprite with y 0 and height 6 starts at
        // row 10 and ends at row 15.
        const engine::Color tl = page.GetPixel(static_cast<int>(r.x), top);
        const engine::Color br = page.GetPixel(static_cast<int>(r.x + r.width) - 1, top + size.second - 1);
        // Channels are floats from 0 to 1. Adding 0.5 rounds to the nearest byte; plain truncation
        // could turn a 10 stored as 9.9999 into 9.
        EXPECT_EQ(static_cast<int>(tl.r * 255 + 0.5f), seed) << name;
        // The last pixel holds width - 1 and height - 1, for "a" 9 and 5, so an image that was
        // cropped, flipped or turned would fail here.
        EXPECT_EQ(static_cast<int>(br.g * 255 + 0.5f), size.first - 1) << name;
        EXPECT_EQ(static_cast<int>(br.b * 255 + 0.5f), size.second - 1) << name;
        ++seed;
        // Apart from every other sprite of the page by the padding.
        for (const auto& other : atlas->sprites()) {
            // Sprites on different pages may have the same coordinates, so only those sharing a
            // texture are compared.
            if (other == s || other->texture() != s->texture()) continue;
            const engine::Rect q = other->rect();
            // A gap along one axis is enough. With padding 2, a sprite at x 0 and 10 wide allows a
            // neighbour from x 12 on, whatever their heights.
            const bool apart = r.x + r.width + o.padding <= q.x || q.x + q.width + o.padding <= r.x ||
                               r.y + r.height + o.padding <= q.y || q.y + q.height + o.padding <= r.y;
            EXPECT_TRUE(apart) << name << " and " << other->name();
        }
    }
    auto b = atlas->GetSprite("b");
    EXPECT_EQ(b->border(), (engine::Vector4{1, 2, 3, 0}));
    EXPECT_EQ(b->pivot(), (engine::Vector2{0, 1}));
    EXPECT_EQ(b->pixelsPerUnit(), 50);
}

// Each case has one fault, either in the folder or in the settings. The settings "ghost" and
// "wild" run on the folder "ok", so its contents cannot be the reason for the refusal.
TEST(AtlasBuild, BadFoldersAndSettingsAreRefused) {
    testsupport::TempDir dir;
    WritePng(dir / "one" / "x.png", 4, 4, 1);
    // The same file name one level deeper: folders are not part of a sprite's name, so both images
    // would be called "x".
    WritePng(dir / "one" / "deep" / "x.png", 4, 4, 2);
    // 40 pixels wide against a page limit of 32, so adding pages cannot help.
    WritePng(dir / "big" / "huge.png", 40, 4, 3);
    WritePng(dir / "ok" / "y.png", 4, 4, 4);
    testsupport::WriteFile(dir / "broken" / "z.png", "not a png");
    fs::create_directories(dir / "empty");
    struct Case {
        const char* folder;
        pack::AtlasOptions options;
        const char* error;
    };
    pack::AtlasOptions small;
    small.maxSize = 32;
    pack::AtlasOptions ghost;
    // Settings for an image that is not there are an error, so a misspelt sprite name in a
    // manifest is noticed.
    ghost.sprites["nobody"] = {};
    pack::AtlasOptions wild;
    wild.padding = 500;
    const std::vector<Case> cases = {
        {"one", {}, "two images are named \"x\""},
        {"big", small, "larger than a page of 32 pixels"},
        {"ok", ghost, "settings for sprite \"nobody\""},
        {"ok", wild, "padding must be 0 to 64"},
        {"broken", {}, "z.png"},
        {"empty", {}, "no images below"},
        {"missing", {}, "folder not found"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out;
        pack::AtlasReport report;
        std::string error;
        EXPECT_FALSE(pack::BuildSpriteAtlas(dir / c.folder, c.options, out, report, error)) << c.folder;
        // Just a part of the message is compared, the part that names the culprit or the limit.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.folder << ": " << error;
    }
}

// Gives these tests a suite of their own while taking over the content fixture's SettingsFor and
// Finish.
class AtlasContentTest : public contenttest::ContentTest {};

TEST_F(AtlasContentTest, AnAtlasOfABuiltVersionLoadsAsASpriteAtlas) {
    testsupport::TempDir dir;
    WritePng(dir / "src" / "UI" / "Common" / "button.png", 8, 8, 7);
    WritePng(dir / "src" / "UI" / "Common" / "icon.png", 4, 4, 8);
    // The folder is relative to the content directory, dir / "src". The bundle is not remote, so
    // the test needs no CDN. Only "button" has settings; "icon" is packed without any.
    testsupport::WriteFile(dir / "manifest.json", R"({
      "bundles": [{"name": "ui", "remote": false}],
      "atlases": [{"address": "Assets/UI/Common.spriteatlas", "folder": "UI/Common", "bundle": "ui", "labels": ["Default"],
                   "sprites": {"button": {"border": [2, 2, 2, 2]}}}]
    })");
    pack::BuildOptions o;
    o.contentDir = dir / "src";
    o.manifest = dir / "manifest.json";
    o.outDir = dir / "out";
    o.version = "1.45.1";
    pack::BuildReport report;
    std::string error;
    ASSERT_TRUE(pack::BuildContent(o, report, error)) << error;
    // The catalog's file name contains the version from the build options, so the two have to be
    // changed together.
    auto init = content::Addressables::InitializeAsync(SettingsFor(contenttest::BuiltVersion{.catalogPath = dir / "out" / "catalog_1.45.1.json"}));
    ASSERT_TRUE(Finish(init));
    init.Release();
    auto h = content::Addressables::LoadAssetAsync<content::SpriteAtlas>("Assets/UI/Common.spriteatlas");
    ASSERT_TRUE(Finish(h));
    ASSERT_TRUE(h.Result());
    // The manifest sets no tag; "Common" is the last part of the folder and also the address
    // without its path and extension.
    EXPECT_EQ(h.Result()->tag(), "Common");
    // The border has gone from the manifest through the bundle and the loader to the sprite.
    EXPECT_EQ(h.Result()->GetSprite("button")->border(), (engine::Vector4{2, 2, 2, 2}));
    h.Release();

    // A misspelt key inside the settings of one sprite has to stop the build; if it were skipped,
    // the button would lose its border without a word.
    testsupport::WriteFile(dir / "bad.json", R"({"bundles": [{"name": "ui", "remote": false}],
      "atlases": [{"address": "A", "folder": "UI/Common", "bundle": "ui", "sprites": {"button": {"bordr": [1, 1, 1, 1]}}}]})");
    // The other options stay as they were in the successful build, so the refusal comes from the
    // manifest.
    o.manifest = dir / "bad.json";
    EXPECT_FALSE(pack::BuildContent(o, report, error));
    EXPECT_NE(error.find("unknown key \"bordr\""), std::string::npos) << error;
}

}  // namespace
