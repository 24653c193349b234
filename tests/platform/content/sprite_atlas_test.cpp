// Sprite atlases: the bytes round-trip through the package's decoder, damaged bytes are refused
// with the fault named, and late binding asks for an atlas by tag once and answers every waiter.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/content/assets.h"
#include "platform/content/sprite_atlas.h"
#include "platform/content/sprite_atlas_manager.h"
#include "support/engine_fixture.h"

namespace {

using content::SpriteAtlas;
using content::SpriteAtlasEntry;
using content::SpriteAtlasManager;

// Makes an opaque PNG of one colour. The lambda captures nothing, because stb takes a plain
// function pointer; the output vector reaches it through the context argument.
std::vector<std::uint8_t> Png(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, 255});
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func([](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    }, &out, w, h, 4, px.data(), w * 4);
    return out;
}

// Page 0 is a red 4 x 4 image filled by "button"; page 1 is a blue 8 x 2 image where "arrow"
// starts at x = 2 and is 6 wide. The tests below depend on these exact numbers, some even on their
// spelling in the encoded header, so a change here must be carried over to them.
std::vector<std::uint8_t> TwoPageAtlas(const std::string& tag = "Common") {
    std::vector<SpriteAtlasEntry> entries;
    entries.push_back({"button", 0, {0, 0, 4, 4}, {0.5f, 0}, {1, 1, 1, 1}, 50});
    entries.push_back({"arrow", 1, {2, 0, 6, 2}, {0.5f, 0.5f}, {}, 100});
    return content::EncodeSpriteAtlas(tag, {Png(4, 4, 255, 0, 0), Png(8, 2, 0, 0, 255)}, entries);
}

TEST(SpriteAtlas, RoundTripsThroughThePackagesDecoder) {
    const auto bytes = TwoPageAtlas();
    std::string error;
    auto asset = content::AssetDecoding::Decode({"Assets/UI/Common.spriteatlas", "spriteatlas", bytes}, "SpriteAtlas", &error);
    ASSERT_TRUE(asset) << error;
    auto atlas = std::dynamic_pointer_cast<SpriteAtlas>(asset);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->tag(), "Common");
    EXPECT_EQ(atlas->pages().size(), 2u);
    EXPECT_EQ(atlas->spriteCount(), 2);
    auto button = atlas->GetSprite("button");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->border(), (engine::Vector4{1, 1, 1, 1}));
    EXPECT_EQ(button->pivot(), (engine::Vector2{0.5f, 0}));
    EXPECT_EQ(button->pixelsPerUnit(), 50);
    // "button" lies on the red page, so this also shows that the sprite was given page 0 and not
    // page 1.
    EXPECT_EQ(button->texture()->GetPixel(0, 0).r, 1.0f);
    auto arrow = atlas->GetSprite("arrow");
    ASSERT_TRUE(arrow);
    // The rect divided by the page size: x runs from 2/8 = 0.25 to (2 + 6)/8 = 1, and y from 0 to
    // 2/2 = 1.
    EXPECT_EQ(arrow->outerUV(), (engine::Vector4{0.25f, 0, 1, 1}));
    EXPECT_TRUE(atlas->CanBindTo(*arrow));
    EXPECT_FALSE(atlas->GetSprite("missing"));
}

TEST(SpriteAtlas, DamagedBytesAreRefusedWithTheFaultNamed) {
    const auto good = TwoPageAtlas();
    // The JSON header starts at byte 12 and its length is stored low byte first from byte 8. Only
    // the two low bytes are read here, so this holds for headers shorter than 65536 bytes; 2c 01
    // would mean 300.
    const std::string header(good.begin() + 12, good.begin() + 12 + (good[8] | good[9] << 8));
    // Puts another JSON header between the untouched first 8 bytes and the untouched pages. The
    // length is written anew, so the decoder gets past the length check and meets the fault inside
    // the JSON itself.
    auto withHeader = [&](const std::string& json) {
        std::vector<std::uint8_t> b(good.begin(), good.begin() + 8);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(json.size() >> (8 * i)));
        b.insert(b.end(), json.begin(), json.end());
        b.insert(b.end(), good.begin() + 12 + static_cast<long>(header.size()), good.end());
        return b;
    };
    // Changes the first match only, which is why replacing "[1.0,1.0,1.0,1.0]" touches one border.
    // The search text must match the encoder's output exactly, down to "50.0". EXPECT is used
    // because an ASSERT cannot return from a lambda that yields a value.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string h = header;
        const auto at = h.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return withHeader(h.replace(at, from.size(), to));
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    // Faults outside the JSON are made directly in copies of the good bytes. Losing 10 bytes at
    // the end shortens the second PNG, hence "page 1" in the expected message.
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 10), extra = good, version = good, longHeader = good;
    extra.push_back(0);
    version[4] = 2;
    // Byte 11 is the highest byte of the header length, so the length becomes at least 0x7f000000,
    // far more than the data holds.
    longHeader[11] = 0x7f;
    // Each case breaks one thing, so the message can be tied to it. With two pages the valid
    // indexes are 0 and 1, so page 2 is refused; a rect from x = 3 with width 6 ends at 9 on a
    // page 8 wide.
    const std::vector<Case> cases = {
        {"empty", {}, "no HSAT header"},
        {"version 2", version, "format version 2"},
        {"header beyond the data", longHeader, "header length beyond the data"},
        {"last page cut", cut, "page 1"},
        {"bytes after the pages", extra, "1 bytes after the last page"},
        {"not JSON", replaced("{\"tag\"", "{tag"), "header is not JSON"},
        {"page out of range", replaced("\"page\":1", "\"page\":2"), "\"page\" is not one of the pages"},
        {"rect leaves its page", replaced("[2.0,0.0,6.0,2.0]", "[3.0,0.0,6.0,2.0]"), "\"rect\" leaves its page"},
        {"negative border", replaced("[1.0,1.0,1.0,1.0]", "[1.0,-1.0,1.0,1.0]"), "none negative"},
        {"duplicate name", replaced("\"arrow\"", "\"button\""), "two sprites are named \"button\""},
        {"no pages", replaced("\"pages\":2", "\"pages\":0"), "\"pages\" must be 1 to 16"},
        {"bad pixels per unit", replaced("\"pixelsPerUnit\":50.0", "\"pixelsPerUnit\":0"), "positive number"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(SpriteAtlas::Decode(c.bytes, &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

// The manager is used through static functions and keeps its registrations between calls, so it is
// reset before and after each test. Otherwise a listener could outlive the local variables it
// refers to.
class SpriteAtlasManagerTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SpriteAtlasManager::ResetForTests();
    }
    // Mirrors SetUp: the manager is cleared while the engine is still there, then the engine is
    // taken down.
    void TearDown() override {
        SpriteAtlasManager::ResetForTests();
        EngineTest::TearDown();
    }
    static std::shared_ptr<SpriteAtlas> Atlas(const std::string& tag) { return SpriteAtlas::Decode(TwoPageAtlas(tag), nullptr); }
};

TEST_F(SpriteAtlasManagerTest, AsksOncePerTagAndAnswersEveryWaiterInOrder) {
    std::vector<std::string> asked;
    std::vector<SpriteAtlasManager::Provide> providers;
    // Only stores the provider instead of answering, which keeps the request open so that further
    // requests can join the wait.
    SpriteAtlasManager::AddAtlasRequestedListener([&](const std::string& tag, SpriteAtlasManager::Provide provide) {
        asked.push_back(tag);
        providers.push_back(std::move(provide));
    });
    std::vector<std::string> answers;
    SpriteAtlasManager::RequestSprite("Common", "button", [&](auto s) { answers.push_back(s ? "1:" + s->name() : "1:none"); });
    SpriteAtlasManager::RequestSprite("Common", "missing", [&](auto s) { answers.push_back(s ? "2:" + s->name() : "2:none"); });
    SpriteAtlasManager::RequestAtlas("Common", [&](auto a) { answers.push_back(a ? "3:" + a->tag() : "3:none"); });
    EXPECT_EQ(asked, std::vector<std::string>{"Common"});
    EXPECT_TRUE(SpriteAtlasManager::IsPending("Common"));
    EXPECT_TRUE(answers.empty());

    auto atlas = Atlas("Common");
    // One answer serves all three waiters, in the order they asked and before this call returns.
    // The sprite that does not exist yields null for its own waiter and an error in the log,
    // without holding up the third.
    providers[0](atlas);
    providers[0](Atlas("Common"));  // a second answer is ignored
    EXPECT_EQ(answers, (std::vector<std::string>{"1:button", "2:none", "3:Common"}));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[SpriteAtlas] atlas \"Common\" has no sprite \"missing\""));

    // Registered now: answered at once, nothing asked.
    SpriteAtlasManager::RequestSprite("Common", "arrow", [&](auto s) { answers.push_back(s ? "4:" + s->name() : "4:none"); });
    EXPECT_EQ(answers.back(), "4:arrow");
    EXPECT_EQ(asked.size(), 1u);
    // Held weakly: once freed it is asked for again.
    atlas.reset();
    // The test has dropped its last reference, so the manager cannot hand the old atlas out again
    // and must ask. This second request is left unanswered; TearDown clears it.
    SpriteAtlasManager::RequestAtlas("Common", [](auto) {});
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(SpriteAtlasManagerTest, FailuresAnswerNoneAndAreLogged) {
    // Starts with a real atlas, so that a null afterwards proves the callback ran. Had it started
    // as null, a callback that was never called would look the same.
    std::shared_ptr<const SpriteAtlas> got = Atlas("x");
    SpriteAtlasManager::RequestAtlas("Nobody", [&](auto a) { got = a; });
    EXPECT_FALSE(got);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "nothing listens for atlas requests"));

    // This listener answers from inside the request, so the callback has already run when
    // RequestAtlas returns. An atlas whose tag differs from the requested one counts as a failure.
    SpriteAtlasManager::AddAtlasRequestedListener([&](const std::string& tag, SpriteAtlasManager::Provide provide) {
        provide(tag == "Wrong" ? Atlas("Other") : nullptr);
    });
    got = Atlas("x");
    SpriteAtlasManager::RequestAtlas("Wrong", [&](auto a) { got = a; });
    EXPECT_FALSE(got);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "atlas \"Other\" was provided for \"Wrong\""));
    // A null answer also ends the wait: the tag is no longer pending afterwards, so a later
    // request can ask again.
    SpriteAtlasManager::RequestAtlas("Null", [&](auto a) { got = a; });
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "no atlas was provided for \"Null\""));
    EXPECT_FALSE(SpriteAtlasManager::IsPending("Null"));
}

}  // namespace
