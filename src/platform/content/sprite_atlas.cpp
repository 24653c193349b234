/*
 * Turns atlas bytes into a SpriteAtlas and writes the same layout back. The layout is a magic, a
 * version, the header length, a JSON header, then each page as a length and its encoded image.
 * Decode walks it with one cursor, pos, and decodes the pages before the sprites, because each
 * sprite is checked against its page's size and is handed that page's texture. The constructor
 * sorts the sprites by name, and GetSprite's binary search depends on that order.
 * EncodeSpriteAtlas builds the JSON first and then assembles the bytes around it.
 */
#include "platform/content/sprite_atlas.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/json_parse.h"

namespace content {
namespace {

constexpr char MAGIC[4] = {'H', 'S', 'A', 'T'};

// Lowest byte first, whatever the machine's own order: 0x00000102 is written as 02 01 00 00.
// GetU32 reads the same order.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Moves pos past the four bytes only on success; on failure pos and v keep their values. Testing
// pos against the size first keeps the unsigned subtraction from wrapping round.
bool GetU32(std::span<const std::uint8_t> b, std::size_t& pos, std::uint32_t& v) {
    if (pos > b.size() || b.size() - pos < 4) return false;
    v = std::uint32_t(b[pos]) | (std::uint32_t(b[pos + 1]) << 8) | (std::uint32_t(b[pos + 2]) << 16) | (std::uint32_t(b[pos + 3]) << 24);
    pos += 4;
    return true;
}

// Accepts only an array of exactly count numbers. On false, out may already be partly overwritten,
// so callers must not go on to use it.
bool Numbers(const rapidjson::Value& v, int count, float* out) {
    if (!v.IsArray() || static_cast<int>(v.Size()) != count) return false;
    for (int i = 0; i < count; ++i) {
        if (!v[static_cast<rapidjson::SizeType>(i)].IsNumber()) return false;
        out[i] = static_cast<float>(v[static_cast<rapidjson::SizeType>(i)].GetDouble());
        // A value such as 1e300 fits a double but not a float. Refusing what is not finite here
        // lets the rect and border checks in Decode compare ordinary numbers only.
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

// Returns null so that each refusal in Decode is a single return statement. A null error pointer
// means the caller doesn't want the text.
std::shared_ptr<SpriteAtlas> Fail(std::string* error, const std::string& why) {
    if (error) *error = "sprite atlas: " + why;
    return nullptr;
}

}  // namespace

// The sprite pointers must not be null, as the sort reads their names. Duplicate names are not
// looked for here; Decode refuses them before it constructs the atlas.
SpriteAtlas::SpriteAtlas(std::string tag, std::vector<std::shared_ptr<const Texture2D>> pages, std::vector<std::shared_ptr<const Sprite>> sprites)
    : m_tag(std::move(tag)), m_pages(std::move(pages)), m_sprites(std::move(sprites)) {
    std::sort(m_sprites.begin(), m_sprites.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
}

// The search stops at the first name not less than the one asked for, so the equality test is
// needed: with sprites "a" and "c", asking for "b" lands on "c" and must give null.
std::shared_ptr<const Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
    auto it = std::lower_bound(m_sprites.begin(), m_sprites.end(), name, [](const auto& s, std::string_view n) { return s->name() < n; });
    return it != m_sprites.end() && (*it)->name() == name ? *it : nullptr;
}

// Compares texture pointers, not pixels: a sprite on a separately decoded copy of the same page
// does not match.
bool SpriteAtlas::CanBindTo(const Sprite& sprite) const {
    return std::any_of(m_pages.begin(), m_pages.end(), [&](const auto& p) { return p == sprite.texture(); });
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::Decode(std::span<const std::uint8_t> b, std::string* error) {
    // Twelve bytes hold the magic, the version and the header length, so the two GetU32 calls
    // below can't fail and their results need no check.
    if (b.size() < 12 || std::memcmp(b.data(), MAGIC, 4) != 0) return Fail(error, "not an atlas (no HSAT header)");
    std::size_t pos = 4;
    std::uint32_t version = 0, headerLength = 0;
    GetU32(b, pos, version);
    GetU32(b, pos, headerLength);
    if (version != FORMAT_VERSION) return Fail(error, "format version " + std::to_string(version) + " is not 1");
    // The length is compared with the bytes that remain, not added to pos, so a huge value can't
    // overflow a sum.
    if (headerLength > MAX_HEADER_BYTES || headerLength > b.size() - pos) return Fail(error, "header length beyond the data");
    rapidjson::Document doc;
    std::string why;
    // The header itself nests four deep: the object, the sprites array, a sprite and its rect. The
    // parser's reason lands in why and is passed on.
    if (!engine::ParseJson(doc, {reinterpret_cast<const char*>(b.data() + pos), headerLength}, &why, {.maxNesting = 8, .validateUtf8 = true}))
        return Fail(error, "header is not JSON: " + why);
    pos += headerLength;
    if (!doc.IsObject()) return Fail(error, "header is not an object");
    const auto tag = doc.FindMember("tag");
    const auto pagesCount = doc.FindMember("pages");
    const auto sprites = doc.FindMember("sprites");
    if (tag == doc.MemberEnd() || !tag->value.IsString()) return Fail(error, "\"tag\" missing or not a string");
    // The type is tested before GetInt, since RapidJSON's typed getters require a value of that
    // type. The later members are read in the same order.
    if (pagesCount == doc.MemberEnd() || !pagesCount->value.IsInt() || pagesCount->value.GetInt() < 1 ||
        pagesCount->value.GetInt() > MAX_PAGES)
        return Fail(error, "\"pages\" must be 1 to 16");
    if (sprites == doc.MemberEnd() || !sprites->value.IsArray() || sprites->value.Size() > MAX_SPRITES)
        return Fail(error, "\"sprites\" missing, not an array or longer than 16384");

    std::vector<std::shared_ptr<const Texture2D>> pages;
    for (int p = 0; p < pagesCount->value.GetInt(); ++p) {
        std::uint32_t length = 0;
        // GetU32 has already moved pos past the length field, so the subtraction gives what is
        // left for the image itself.
        if (!GetU32(b, pos, length) || length > b.size() - pos) return Fail(error, "page " + std::to_string(p) + " cut short");
        auto page = Texture2D::Decode(b.subspan(pos, length), &why);
        if (!page) return Fail(error, "page " + std::to_string(p) + ": " + why);
        pages.push_back(std::move(page));
        pos += length;
    }
    // The last page must end exactly at the end of the data, so leftover bytes refuse the atlas.
    if (pos != b.size()) return Fail(error, std::to_string(b.size() - pos) + " bytes after the last page");

    std::vector<std::shared_ptr<const Sprite>> list;
    std::vector<std::string> names;
    for (rapidjson::SizeType i = 0; i < sprites->value.Size(); ++i) {
        const rapidjson::Value& s = sprites->value[i];
        const std::string where = "sprite " + std::to_string(i);
        if (!s.IsObject()) return Fail(error, where + " is not an object");
        const auto name = s.FindMember("name"), page = s.FindMember("page"), rect = s.FindMember("rect");
        if (name == s.MemberEnd() || !name->value.IsString() || name->value.GetStringLength() == 0 || name->value.GetStringLength() > 256)
            return Fail(error, where + ": \"name\" missing, empty or longer than 256 bytes");
        if (page == s.MemberEnd() || !page->value.IsInt() || page->value.GetInt() < 0 ||
            page->value.GetInt() >= static_cast<int>(pages.size()))
            return Fail(error, where + ": \"page\" is not one of the pages");
        // Defaults for the optional members: pivot in the middle, no border. An absent member
        // keeps them, but one that is present and malformed refuses the whole atlas.
        float r[4], pivot[2] = {0.5f, 0.5f}, border[4] = {0, 0, 0, 0}, ppu = Sprite::DEFAULT_PIXELS_PER_UNIT;
        if (rect == s.MemberEnd() || !Numbers(rect->value, 4, r)) return Fail(error, where + ": \"rect\" must be 4 numbers");
        const Texture2D& tex = *pages[static_cast<std::size_t>(page->value.GetInt())];
        // A rect may touch the page's edge but not cross it: on a page 64 wide, x 48 with width 16
        // passes, and width 17 is refused. Zero width or height is refused too.
        if (r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0 || r[0] + r[2] > static_cast<float>(tex.width()) ||
            r[1] + r[3] > static_cast<float>(tex.height()))
            return Fail(error, where + ": \"rect\" leaves its page");
        if (auto it = s.FindMember("pivot"); it != s.MemberEnd() && !Numbers(it->value, 2, pivot))
            return Fail(error, where + ": \"pivot\" must be 2 numbers");
        if (auto it = s.FindMember("border"); it != s.MemberEnd() && (!Numbers(it->value, 4, border) || *std::min_element(border, border + 4) < 0))
            return Fail(error, where + ": \"border\" must be 4 numbers, none negative");
        if (auto it = s.FindMember("pixelsPerUnit"); it != s.MemberEnd()) {
            if (!it->value.IsNumber() || !(it->value.GetDouble() > 0) || !std::isfinite(it->value.GetDouble()))
                return Fail(error, where + ": \"pixelsPerUnit\" must be a positive number");
            ppu = static_cast<float>(it->value.GetDouble());
        }
        // Sprites of one page are all given the same texture pointer, which is what CanBindTo
        // compares.
        auto sprite = std::make_shared<Sprite>(pages[static_cast<std::size_t>(page->value.GetInt())], engine::Rect{r[0], r[1], r[2], r[3]},
                                               engine::Vector2{pivot[0], pivot[1]}, engine::Vector4{border[0], border[1], border[2], border[3]}, ppu);
        sprite->SetName(name->value.GetString());
        // Collects the name as the sprite holds it, so the duplicate check sees the same strings
        // that GetSprite will compare.
        names.push_back(sprite->name());
        list.push_back(std::move(sprite));
    }
    // Sorting brings equal names together, so comparing neighbours is enough. Duplicates are
    // refused because GetSprite could reach only one of them.
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) return Fail(error, "two sprites are named \"" + *std::adjacent_find(names.begin(), names.end()) + "\"");
    return std::make_shared<SpriteAtlas>(tag->value.GetString(), std::move(pages), std::move(list));
}

// The position of an image in pagePngs is its page number: an entry with page 1 refers to the
// second image. The limits on counts, names and rects are enforced by Decode, not here.
std::vector<std::uint8_t> EncodeSpriteAtlas(const std::string& tag, const std::vector<std::vector<std::uint8_t>>& pagePngs,
                                            const std::vector<SpriteAtlasEntry>& entries) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    // Writes the fixed-length number arrays that Numbers reads back; the order of the values must
    // match the indexes Decode uses.
    auto numbers = [&w](std::initializer_list<float> values) {
        w.StartArray();
        for (float v : values) w.Double(static_cast<double>(v));
        w.EndArray();
    };
    w.StartObject();
    w.Key("tag");
    w.String(tag.c_str(), static_cast<rapidjson::SizeType>(tag.size()));
    w.Key("pages");
    w.Int(static_cast<int>(pagePngs.size()));
    w.Key("sprites");
    w.StartArray();
    for (const SpriteAtlasEntry& e : entries) {
        w.StartObject();
        w.Key("name");
        w.String(e.name.c_str(), static_cast<rapidjson::SizeType>(e.name.size()));
        w.Key("page");
        w.Int(e.page);
        w.Key("rect");
        numbers({e.rect.x, e.rect.y, e.rect.width, e.rect.height});
        w.Key("pivot");
        numbers({e.pivot.x, e.pivot.y});
        w.Key("border");
        numbers({e.border.x, e.border.y, e.border.z, e.border.w});
        w.Key("pixelsPerUnit");
        w.Double(static_cast<double>(e.pixelsPerUnit));
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    std::vector<std::uint8_t> out(MAGIC, MAGIC + 4);
    PutU32(out, SpriteAtlas::FORMAT_VERSION);
    // The length counts the JSON bytes alone. With a header of 100 bytes, the first page's length
    // field starts at offset 112.
    PutU32(out, static_cast<std::uint32_t>(buffer.GetSize()));
    out.insert(out.end(), buffer.GetString(), buffer.GetString() + buffer.GetSize());
    for (const auto& png : pagePngs) {
        PutU32(out, static_cast<std::uint32_t>(png.size()));
        out.insert(out.end(), png.begin(), png.end());
    }
    return out;
}

}  // namespace content
