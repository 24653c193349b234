/*
 * Turns raw bytes of catalog entries into typed assets and builds scene objects from JSON
 * descriptions. A load goes through a lookup by location type and requested type, then the chosen
 * decoder, then the stamping of name and address on the result. Templates and scenes are validated
 * in full when decoded, and the building code relies on that: it reads fields without checking
 * their types again. Building sets an object's own fields, then runs its component factories, then
 * recurses into its children. Decoders and component factories share one mutex-guarded registry,
 * whose entries are copied out before being called.
 */
#include "platform/content/assets.h"

#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/content/image_decoder.h"
#include "platform/content/sprite_atlas.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/json_parse.h"

namespace content {
namespace {

// Depth counts from 0 at a root, so a chain of 65 objects (depths 0 to 64) passes and the 66th is
// refused. ValidateObject and ApplyObject both use this limit and must agree, or validated
// children would be dropped while building.
constexpr int MAX_OBJECT_DEPTH = 64;
constexpr int MAX_OBJECTS = 100000;

// Cuts at the last slash, then at the last dot: "ui/icons/a.b.png" gives "a.b". A dot in first
// place is kept, so ".cfg" stays ".cfg" rather than becoming empty. An address ending in a slash
// gives an empty name.
std::string NameOf(std::string_view address) {
    std::string_view s = address;
    if (auto slash = s.find_last_of('/'); slash != std::string_view::npos) s = s.substr(slash + 1);
    if (auto dot = s.find_last_of('.'); dot != std::string_view::npos && dot > 0) s = s.substr(0, dot);
    return std::string(s);
}

// Decoders receive a borrowed span, so an asset that keeps the bytes needs its own copy.
std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// The document is shared because a template's build function and its asset both hold on to it.
// Accepts any JSON root; callers that need an object check for it themselves.
std::shared_ptr<rapidjson::Document> ParseJson(std::span<const std::uint8_t> bytes, std::string* error) {
    auto doc = std::make_shared<rapidjson::Document>();
    std::size_t skip = 0;
    // A leading UTF-8 byte-order mark is not part of the JSON grammar, so it is stepped over
    // before parsing.
    if (bytes.size() >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) skip = 3;
    std::string parseError;
    if (!engine::ParseJson(*doc, {reinterpret_cast<const char*>(bytes.data()) + skip, bytes.size() - skip}, &parseError)) {
        if (error) *error = "not JSON: " + parseError;
        return nullptr;
    }
    return doc;
}

bool IsVector3(const rapidjson::Value& v) {
    if (!v.IsArray() || v.Size() != 3) return false;
    for (const auto& x : v.GetArray())
        if (!x.IsNumber()) return false;
    return true;
}

// Indexes without checks: call it only on a value that passed IsVector3.
engine::Vector3 ToVector3(const rapidjson::Value& v) {
    return {static_cast<float>(v[0].GetDouble()), static_cast<float>(v[1].GetDouble()), static_cast<float>(v[2].GetDouble())};
}

// Walks the description depth first and stops at the first problem. Absent fields are fine; a
// field that is present must have the right type, and an explicit null counts as the wrong type.
// `path` grows by child index, so an error reads like "object/0/2: ...", meaning the third child
// of the first child.
bool ValidateObject(const rapidjson::Value& d, int depth, int& count, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    if (depth > MAX_OBJECT_DEPTH) return fail("objects nested deeper than 64");
    // `count` is passed by reference through the recursion, so it totals the whole tree and not
    // one branch. Object number 100000 passes, the next one fails.
    if (++count > MAX_OBJECTS) return fail("more than 100000 objects");
    if (!d.IsObject()) return fail("not an object");
    if (auto it = d.FindMember("name"); it != d.MemberEnd() && !it->value.IsString()) return fail("\"name\" is not a string");
    if (auto it = d.FindMember("tag"); it != d.MemberEnd() && !it->value.IsString()) return fail("\"tag\" is not a string");
    for (const char* b : {"active", "rect"})
        if (auto it = d.FindMember(b); it != d.MemberEnd() && !it->value.IsBool()) return fail(std::string("\"") + b + "\" is not a bool");
    // IsInt also demands that the value fits an int, which the GetInt in ApplyObject depends on.
    if (auto it = d.FindMember("layer"); it != d.MemberEnd() && !it->value.IsInt()) return fail("\"layer\" is not an integer");
    for (const char* v : {"position", "rotation", "scale"})
        if (auto it = d.FindMember(v); it != d.MemberEnd() && !IsVector3(it->value))
            return fail(std::string("\"") + v + "\" is not an array of 3 numbers");
    if (auto it = d.FindMember("components"); it != d.MemberEnd()) {
        if (!it->value.IsArray()) return fail("\"components\" is not an array");
        for (const auto& c : it->value.GetArray()) {
            if (!c.IsObject()) return fail("a component is not an object");
            auto type = c.FindMember("type");
            // Only the presence of a non-empty type is checked here. Whether a factory exists for
            // it is decided at build time, so a description may name types that are not registered
            // yet.
            if (type == c.MemberEnd() || !type->value.IsString() || type->value.GetStringLength() == 0)
                return fail("a component has no \"type\"");
        }
    }
    if (auto it = d.FindMember("children"); it != d.MemberEnd()) {
        if (!it->value.IsArray()) return fail("\"children\" is not an array");
        int i = 0;
        for (const auto& c : it->value.GetArray())
            if (!ValidateObject(c, depth + 1, count, path + "/" + std::to_string(i++), error)) return false;
    }
    return true;
}

// A value of another type counts as missing and gives the fallback, but an empty string is a real
// value and is returned as it is.
std::string StringOr(const rapidjson::Value& d, const char* name, std::string fallback) {
    auto it = d.FindMember(name);
    return it != d.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength()) : fallback;
}

bool BoolOr(const rapidjson::Value& d, const char* name, bool fallback) {
    auto it = d.FindMember(name);
    return it != d.MemberEnd() && it->value.IsBool() ? it->value.GetBool() : fallback;
}

// The mutex guards both maps. Decoders are keyed by location type and requested type; the
// transparent comparator on `components` lets a string_view be looked up without building a
// string.
struct Registry {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, AssetDecoder> decoders;
    std::map<std::string, ComponentFactory, std::less<>> components;
};

void RegisterBuiltins(Registry& r);

// The static's initialiser runs once, even with several threads arriving together, and fills in
// the built-ins before anyone can see the registry. It is never deleted, so it stays usable while
// other statics are being destroyed at exit.
Registry& Reg() {
    static Registry* registry = [] {
        auto* r = new Registry();
        RegisterBuiltins(*r);
        return r;
    }();
    return *registry;
}

std::shared_ptr<Asset> DecodeText(const DecodeInput& in, std::string*) { return std::make_shared<TextAsset>(Copy(in.bytes)); }

std::shared_ptr<Asset> DecodeTexture(const DecodeInput& in, std::string* error) { return Texture2D::Decode(in.bytes, error); }

// A failed texture decode has already written `error`, so null is just passed on. The check is
// needed because Sprite::Whole dereferences the texture.
std::shared_ptr<Asset> DecodeSprite(const DecodeInput& in, std::string* error) {
    auto texture = Texture2D::Decode(in.bytes, error);
    return texture ? Sprite::Whole(texture) : nullptr;
}

std::shared_ptr<Asset> DecodeAudio(const DecodeInput& in, std::string*) { return std::make_shared<AudioClip>(Copy(in.bytes)); }

std::shared_ptr<Asset> DecodeData(const DecodeInput& in, std::string* error) {
    auto doc = ParseJson(in.bytes, error);
    return doc ? std::make_shared<DataAsset>(std::move(doc)) : nullptr;
}

std::shared_ptr<Asset> DecodeSpriteAtlas(const DecodeInput& in, std::string* error) { return SpriteAtlas::Decode(in.bytes, error); }

}  // namespace

namespace {

// Takes no lock itself: Reg calls it before the registry is visible to others, and ResetForTests
// calls it with the mutex held, where locking again would deadlock. An empty requested type is the
// default for that location, so "texture" loaded as plain Asset gives a Texture2D while "sprite"
// gives a Sprite.
void RegisterBuiltins(Registry& r) {
    auto add = [&r](const char* location, const char* requested, AssetDecoder d) { r.decoders[{location, requested}] = std::move(d); };
    add("text", "", DecodeText);
    add("texture", "", DecodeTexture);
    add("texture", "Texture2D", DecodeTexture);
    add("texture", "Sprite", DecodeSprite);
    add("sprite", "", DecodeSprite);
    add("sprite", "Sprite", DecodeSprite);
    add("sprite", "Texture2D", DecodeTexture);
    add("audio", "", DecodeAudio);
    add("audio", "AudioClip", DecodeAudio);
    add("data", "", DecodeData);
    add("data", "DataAsset", DecodeData);
    add("template", "", AssetDecoding::DecodeTemplate);
    add("template", "TemplateAsset", AssetDecoding::DecodeTemplate);
    add("scene", "", AssetDecoding::DecodeScene);
    add("scene", "SceneAsset", AssetDecoding::DecodeScene);
    add("spriteatlas", "", DecodeSpriteAtlas);
    add("spriteatlas", "SpriteAtlas", DecodeSpriteAtlas);
}

}  // namespace

std::string TextAsset::text() const {
    std::size_t skip = 0;
    if (m_bytes.size() >= 3 && m_bytes[0] == 0xef && m_bytes[1] == 0xbb && m_bytes[2] == 0xbf) skip = 3;
    return std::string(reinterpret_cast<const char*>(m_bytes.data()) + skip, m_bytes.size() - skip);
}

engine::Color Texture2D::GetPixel(int x, int y) const {
    // Coordinates outside the image give transparent black instead of wrapping or clamping to the
    // edge.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {0, 0, 0, 0};
    // Four bytes per pixel, rows packed without padding: in a 4 pixel wide texture, (1, 2) starts
    // at byte (2 * 4 + 1) * 4 = 36. The casts come before the multiplication so that it is done in
    // size_t and not in int.
    const std::uint8_t* p = m_pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)) * 4;
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
}

std::shared_ptr<Texture2D> Texture2D::Decode(std::span<const std::uint8_t> file, std::string* error) {
    DecodedImage image;
    if (!DecodeImage(file, image, error)) return nullptr;
    return std::make_shared<Texture2D>(image.width, image.height, std::move(image.rgba));
}

// The comparison with 0 also catches NaN, so a zero, negative or NaN pixelsPerUnit becomes the
// default.
Sprite::Sprite(std::shared_ptr<const Texture2D> texture, engine::Rect rect, engine::Vector2 pivot, engine::Vector4 border,
               float pixelsPerUnit)
    : m_texture(std::move(texture)), m_rect(rect), m_pivot(pivot), m_pixelsPerUnit(pixelsPerUnit > 0 ? pixelsPerUnit : DEFAULT_PIXELS_PER_UNIT) {
    // Makes two opposite borders fit their side. Negative and non-finite values become 0 first; if
    // the sum is still too large, both shrink by the same factor and keep their ratio: 30 and 10
    // on a side of 20 give k = 0.5, so 15 and 5.
    auto clampPair = [](float& a, float& b, float side) {
        a = std::isfinite(a) ? std::max(0.0f, a) : 0.0f;
        b = std::isfinite(b) ? std::max(0.0f, b) : 0.0f;
        side = std::isfinite(side) ? std::max(0.0f, side) : 0.0f;
        if (a + b > side) {
            const float k = a + b > 0 ? side / (a + b) : 0.0f;
            a *= k;
            b *= k;
        }
    };
    // Left and right (x, z) share the width, bottom and top (y, w) share the height. The parameter
    // is adjusted in place and stored only afterwards.
    clampPair(border.x, border.z, rect.width);
    clampPair(border.y, border.w, rect.height);
    m_border = border;
}

// Divides the pixel rectangle by the texture size: x 50, y 0, 100 wide and 50 high in a 200 x 100
// texture gives (0.25, 0, 0.75, 0.5).
engine::Vector4 Sprite::outerUV() const {
    if (!m_texture || m_texture->width() <= 0 || m_texture->height() <= 0) return {};
    const float w = static_cast<float>(m_texture->width()), h = static_cast<float>(m_texture->height());
    return {m_rect.x / w, m_rect.y / h, (m_rect.x + m_rect.width) / w, (m_rect.y + m_rect.height) / h};
}

// Moves each edge of the outer rectangle inwards by its border. With x 50 and width 100 in a 200
// pixel wide texture, left and right borders of 10 give 60 / 200 = 0.3 and 140 / 200 = 0.7. Since
// borders are clamped on construction, min does not pass max beyond rounding.
engine::Vector4 Sprite::innerUV() const {
    if (!m_texture || m_texture->width() <= 0 || m_texture->height() <= 0) return {};
    const float w = static_cast<float>(m_texture->width()), h = static_cast<float>(m_texture->height());
    return {(m_rect.x + m_border.x) / w, (m_rect.y + m_border.y) / h, (m_rect.x + m_rect.width - m_border.z) / w,
            (m_rect.y + m_rect.height - m_border.w) / h};
}

std::shared_ptr<Sprite> Sprite::Whole(std::shared_ptr<const Texture2D> texture) {
    // The size is read before `texture` is moved away in the next statement. The texture must not
    // be null.
    const engine::Rect rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    auto sprite = std::make_shared<Sprite>(std::move(texture), rect, engine::Vector2{0.5f, 0.5f});
    return sprite;
}

// Keeps the encoded bytes whatever they are and reads the format only from a RIFF/WAVE file.
// Construction does not fail on other data: channels, frequency and samples just stay 0, and
// length() then gives 0.
AudioClip::AudioClip(std::vector<std::uint8_t> encoded) : m_encoded(std::move(encoded)) {
    const auto& b = m_encoded;
    auto u32 = [&b](std::size_t p) {
        // Little-endian, as RIFF stores its numbers. Each byte is widened to unsigned before the
        // shift, since shifting a promoted int by 24 could reach its sign bit.
        return std::uint32_t(b[p]) | (std::uint32_t(b[p + 1]) << 8) | (std::uint32_t(b[p + 2]) << 16) | (std::uint32_t(b[p + 3]) << 24);
    };
    auto u16 = [&b](std::size_t p) { return std::uint32_t(b[p]) | (std::uint32_t(b[p + 1]) << 8); };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return;
    std::size_t pos = 12;
    int channels = 0, frequency = 0, bits = 0;
    // Each chunk has an 8 byte header, a 4 byte id and a 4 byte size. The condition guarantees
    // that `body` is at most b.size(), so the subtraction in the size check cannot wrap.
    while (pos + 8 <= b.size()) {
        const std::uint32_t size = u32(pos + 4);
        const std::size_t body = pos + 8;
        if (size > b.size() - body) break;  // a chunk running past the end: stop reading
        // Format values are held in locals until a data chunk turns up, so a file without one
        // reports zeros instead of half a header.
        if (std::memcmp(b.data() + pos, "fmt ", 4) == 0 && size >= 16) {
            channels = static_cast<int>(u16(body + 2));
            frequency = static_cast<int>(u32(body + 4));
            bits = static_cast<int>(u16(body + 14));
        } else if (std::memcmp(b.data() + pos, "data", 4) == 0 && channels > 0 && bits >= 8) {
            m_channels = channels;
            m_frequency = frequency;
            // Counts samples per channel: 176400 bytes of 16 bit stereo are 176400 / (2 * 2) =
            // 44100, one second at 44100 Hz. Requiring channels > 0 and bits >= 8 above keeps the
            // divisor from being 0.
            m_samples = static_cast<std::int64_t>(size) / (channels * (bits / 8));
            return;
        }
        // RIFF chunks are padded to an even length and the pad byte is not counted in the size, so
        // a chunk of 5 bytes advances by 6.
        pos = body + size + (size & 1);
    }
}

bool ValidateObjectDescription(const rapidjson::Value& description, std::string* error) {
    int count = 0;
    return ValidateObject(description, 0, count, "object", error);
}

// Validates the whole tree up front so that instantiating later can read it unchecked. The
// document ends up shared between the asset and the build function.
std::shared_ptr<Asset> AssetDecoding::DecodeTemplate(const DecodeInput& in, std::string* error) {
    auto doc = ParseJson(in.bytes, error);
    if (!doc) return nullptr;
    if (!ValidateObjectDescription(*doc, error)) return nullptr;
    auto asset = std::make_shared<TemplateAsset>();
    asset->m_document = doc;
    const rapidjson::Value& root = *doc;
    engine::Template& t = asset->m_template;
    // Name, rect and active go on the template itself because ApplyObject does not read them for
    // the object it is given; it only reads them for the children it creates.
    t.name = StringOr(root, "name", NameOf(in.address));
    t.rect = BoolOr(root, "rect", false);
    t.active = BoolOr(root, "active", true);
    // An owned copy, since in.address is a view and the build function may run long after this
    // call.
    const std::string context(in.address);
    // The build function keeps the document alive, not the asset: an instance outlives nothing.
    t.build = [doc, context](engine::SceneObject& object) { AssetDecoding::ApplyObject(object, *doc, context, 0); };
    return asset;
}

std::shared_ptr<Asset> AssetDecoding::DecodeScene(const DecodeInput& in, std::string* error) {
    auto doc = ParseJson(in.bytes, error);
    if (!doc) return nullptr;
    const rapidjson::Value& root = *doc;
    if (!root.IsObject()) {
        if (error) *error = "a scene is a JSON object";
        return nullptr;
    }
    auto asset = std::make_shared<SceneAsset>();
    // The scene name is not validated: a missing or non-string one falls back to the file name,
    // while an explicit empty string is kept and refused just below.
    asset->m_sceneName = StringOr(root, "name", NameOf(in.address));
    if (asset->m_sceneName.empty()) {
        if (error) *error = "a scene needs a name";
        return nullptr;
    }
    if (auto it = root.FindMember("roots"); it != root.MemberEnd()) {
        if (!it->value.IsArray()) {
            if (error) *error = "\"roots\" is not an array";
            return nullptr;
        }
        // One count runs across the roots, so the object limit holds for the scene as a whole.
        // Leaving out "roots" is allowed and gives an empty scene.
        int count = 0, i = 0;
        for (const auto& r : it->value.GetArray())
            if (!ValidateObject(r, 0, count, "roots/" + std::to_string(i++), error)) return nullptr;
    }
    asset->m_document = doc;
    return asset;
}

// Needs a document checked by DecodeScene, which has made sure that "roots", if present, is an
// array of valid objects. The address serves only as context for log messages.
void SceneAsset::Build() const {
    const rapidjson::Value& root = *m_document;
    auto it = root.FindMember("roots");
    if (it == root.MemberEnd()) return;
    for (const auto& r : it->value.GetArray()) AssetDecoding::BuildObject(r, nullptr, m_address);
}

// To serve requests for the base Asset, register under "". An entry under the name "Asset" would
// never be found, because Decode turns that name into "" before looking it up.
void AssetDecoding::RegisterDecoder(std::string locationType, std::string requestedType, AssetDecoder decoder) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    r.decoders[{std::move(locationType), std::move(requestedType)}] = std::move(decoder);
}

void AssetDecoding::RegisterComponent(std::string typeName, ComponentFactory factory) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    r.components[std::move(typeName)] = std::move(factory);
}

bool AssetDecoding::HasComponent(std::string_view typeName) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    return r.components.find(typeName) != r.components.end();
}

// Clearing and refilling happen under one lock, so a concurrent Decode cannot catch the registry
// empty.
void AssetDecoding::ResetForTests() {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    r.decoders.clear();
    r.components.clear();
    RegisterBuiltins(r);
}

// Looks up the decoder, runs it, then fills in the identity of the asset. Failures, including a
// std::exception thrown by the decoder, come back as null with the address and both types in the
// message.
std::shared_ptr<Asset> AssetDecoding::Decode(const DecodeInput& input, std::string_view requestedType, std::string* error) {
    AssetDecoder decoder;
    {
        // The lock covers only the lookup, and the decoder is copied out. The mutex is not
        // recursive, so a decoder that registers something or decodes another asset would deadlock
        // if it ran under the lock.
        auto& r = Reg();
        std::lock_guard lock(r.mutex);
        const std::string location(input.locationType);
        const std::string requested = requestedType == Asset::TYPE_NAME ? std::string() : std::string(requestedType);
        // An exact match comes first, so a decoder registered for TextAsset on some location type
        // takes precedence over the raw-bytes fallback.
        if (auto it = r.decoders.find({location, requested}); it != r.decoders.end()) decoder = it->second;
        else if (requestedType == TextAsset::TYPE_NAME) decoder = DecodeText;  // every entry has raw bytes
    }
    const std::string what = "cannot load " + std::string(input.address) + " (" + std::string(input.locationType) + ") as " +
                             std::string(requestedType);
    if (!decoder) {
        if (error) *error = what + ": no decoder for that type";
        return nullptr;
    }
    std::string why;
    std::shared_ptr<Asset> asset;
    try {
        asset = decoder(input, &why);
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (!asset) {
        if (error) *error = what + ": " + (why.empty() ? "decoder gave nothing" : why);
        return nullptr;
    }
    // Set after decoding, so a name the decoder gave the asset is replaced by the one derived from
    // the address.
    asset->m_address = std::string(input.address);
    asset->m_name = NameOf(input.address);
    return asset;
}

// Name, parent, rect and active are passed at creation; the rest is applied to the finished
// object. The description must already have passed validation.
engine::SceneObject* AssetDecoding::BuildObject(const rapidjson::Value& d, engine::SceneObject* parent, std::string_view context) {
    engine::SceneObject::CreateOptions options;
    options.parent = parent ? &parent->node() : nullptr;
    options.rect = BoolOr(d, "rect", false);
    options.active = BoolOr(d, "active", true);
    engine::SceneObject* object = engine::SceneObject::Create(StringOr(d, "name", "GameObject"), options);
    ApplyObject(*object, d, context, 0);
    return object;
}

// Applies a validated description to an existing object. Components run after layer, tag and
// transform are set but before children exist, so a factory can read the former but will not find
// described children.
void AssetDecoding::ApplyObject(engine::SceneObject& object, const rapidjson::Value& d, std::string_view context, int depth) {
    if (auto it = d.FindMember("layer"); it != d.MemberEnd()) object.SetLayer(it->value.GetInt());
    if (auto it = d.FindMember("tag"); it != d.MemberEnd()) object.SetTag(it->value.GetString());
    if (auto it = d.FindMember("position"); it != d.MemberEnd()) object.node().SetLocalPosition(ToVector3(it->value));
    if (auto it = d.FindMember("rotation"); it != d.MemberEnd()) object.node().SetLocalEulerAngles(ToVector3(it->value));
    if (auto it = d.FindMember("scale"); it != d.MemberEnd()) object.node().SetLocalScale(ToVector3(it->value));
    if (auto it = d.FindMember("components"); it != d.MemberEnd()) {
        for (const auto& c : it->value.GetArray()) {
            const std::string type = c["type"].GetString();
            ComponentFactory factory;
            {
                // The factory is copied out and the lock released before it runs, so it may use
                // the registry itself, for example through HasComponent.
                auto& r = Reg();
                std::lock_guard lock(r.mutex);
                if (auto f = r.components.find(type); f != r.components.end()) factory = f->second;
            }
            if (!factory) {
                engine::Log::Warning("[Addressable]unknown component type " + type + " in " + std::string(context) + ", skipped");
                continue;
            }
            std::string why;
            bool ok = false;
            try {
                ok = factory(object, c, &why);
            } catch (const std::exception& e) {
                why = e.what();
            }
            // A failing component is logged and the loop goes on: the object, its other components
            // and its children are still built.
            if (!ok) engine::Log::Error("[Addressable]component " + type + " of " + object.name() + " in " + std::string(context) + ": " + why);
        }
    }
    // Matches the limit in ValidateObject: an object at depth 63 still gets its children at depth
    // 64, and those get none.
    if (auto it = d.FindMember("children"); it != d.MemberEnd() && depth < MAX_OBJECT_DEPTH) {
        for (const auto& c : it->value.GetArray()) {
            engine::SceneObject::CreateOptions options;
            options.parent = &object.node();
            options.rect = BoolOr(c, "rect", false);
            options.active = BoolOr(c, "active", true);
            // The child is created under its parent before its own content is applied, so the tree
            // grows from the top down and a component factory finds its ancestors in place.
            engine::SceneObject* child = engine::SceneObject::Create(StringOr(c, "name", "GameObject"), options);
            ApplyObject(*child, c, context, depth + 1);
        }
    }
}

}  // namespace content
