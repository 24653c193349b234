// The asset kinds the package loads, and the registries through which the framework adds its own.
//
// Built-in decoders, by the catalog type of the location and the type asked for:
//   any type    -> TextAsset   the entry's raw bytes (text files, enciphered packs, data files)
//   "text"      -> TextAsset
//   "texture", "sprite" -> Texture2D (PNG/JPEG/BMP/TGA decoded with stb to RGBA8)
//                        Sprite    (over the whole texture, pivot at its centre)
//   "audio"     -> AudioClip   (encoded bytes; WAV headers are read for channels/frequency/samples)
//   "data"      -> DataAsset   (a JSON document)
//   "template"  -> TemplateAsset (a JSON-described object hierarchy, instantiable)
//   "scene"     -> SceneAsset  (a JSON-described scene: a name and root objects)
//   "spriteatlas" -> SpriteAtlas (pages and named sprites, sprite_atlas.h)
// Other subsystems register decoders for their own asset classes (a data asset type of theirs)
// and component factories for the component types their templates and scenes name.
//
// Assets are immutable once decoded. Registries: register on the main thread at start-up; the
// package reads them on the main thread.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/vector4.h"
#include "platform/engine/resources.h"

namespace engine {
class SceneObject;
class Scene;
}

namespace content {

class Asset {
public:
    static constexpr std::string_view TYPE_NAME = "Asset";
    virtual ~Asset() = default;
    const std::string& name() const { return m_name; }      // the file name without folders and extension
    const std::string& address() const { return m_address; }
    virtual std::string_view typeName() const { return TYPE_NAME; }

protected:
    friend class AssetDecoding;
    std::string m_name;
    std::string m_address;
};

class TextAsset : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "TextAsset";
    explicit TextAsset(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::string_view typeName() const override { return TYPE_NAME; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    // The bytes as text (a UTF-8 byte-order mark dropped).
    std::string text() const;

private:
    std::vector<std::uint8_t> m_bytes;
};

class Texture2D : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "Texture2D";
    Texture2D(int width, int height, std::vector<std::uint8_t> rgba)
        : m_width(width), m_height(height), m_pixels(std::move(rgba)) {}
    std::string_view typeName() const override { return TYPE_NAME; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<std::uint8_t>& pixels() const { return m_pixels; }  // RGBA8, rows top to bottom
    engine::Color GetPixel(int x, int y) const;
    // For textures the framework fills itself (glyph atlases); decoded assets are shared and are
    // never written through it.
    std::vector<std::uint8_t>& mutablePixels() { return m_pixels; }

    // Decodes a PNG or JPEG file; null with `error` set when the bytes are not one, or declare more
    // than 16384 pixels on a side, 4096 x 4096 pixels in all, or more than the data can hold.
    static std::shared_ptr<Texture2D> Decode(std::span<const std::uint8_t> file, std::string* error = nullptr);

private:
    int m_width, m_height;
    std::vector<std::uint8_t> m_pixels;
};

// A rectangle of a texture (in texture pixels from the bottom-left corner) with a pivot and
// borders: the left, bottom, right and top margins in pixels that nine-slicing keeps unscaled.
// Borders are clamped to the rectangle (each pair together never exceeds its side).
class Sprite : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "Sprite";
    static constexpr float DEFAULT_PIXELS_PER_UNIT = 100;
    Sprite(std::shared_ptr<const Texture2D> texture, engine::Rect rect, engine::Vector2 pivot, engine::Vector4 border = {},
           float pixelsPerUnit = DEFAULT_PIXELS_PER_UNIT);
    // Over the whole texture, pivot at the centre (0.5, 0.5).
    static std::shared_ptr<Sprite> Whole(std::shared_ptr<const Texture2D> texture);
    std::string_view typeName() const override { return TYPE_NAME; }
    const std::shared_ptr<const Texture2D>& texture() const { return m_texture; }
    engine::Rect rect() const { return m_rect; }
    engine::Vector2 pivot() const { return m_pivot; }  // normalised
    engine::Vector4 border() const { return m_border; }  // x left, y bottom, z right, w top
    bool hasBorder() const { return m_border.x > 0 || m_border.y > 0 || m_border.z > 0 || m_border.w > 0; }
    float pixelsPerUnit() const { return m_pixelsPerUnit; }
    // Texture coordinates of the rectangle (x, y min; z, w max) and of its inside without the
    // borders; zero without a texture.
    engine::Vector4 outerUV() const;
    engine::Vector4 innerUV() const;
    // Named for lookups in an atlas.
    void SetName(std::string name) { m_name = std::move(name); }

private:
    std::shared_ptr<const Texture2D> m_texture;
    engine::Rect m_rect;
    engine::Vector2 m_pivot;
    engine::Vector4 m_border;
    float m_pixelsPerUnit;
};

class AudioClip : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "AudioClip";
    explicit AudioClip(std::vector<std::uint8_t> encoded);
    std::string_view typeName() const override { return TYPE_NAME; }
    const std::vector<std::uint8_t>& encoded() const { return m_encoded; }
    // From a WAV header; 0 for other encodings.
    int channels() const { return m_channels; }
    int frequency() const { return m_frequency; }
    std::int64_t samples() const { return m_samples; }
    float length() const { return m_frequency > 0 ? static_cast<float>(m_samples) / static_cast<float>(m_frequency) : 0.f; }

private:
    std::vector<std::uint8_t> m_encoded;
    int m_channels = 0, m_frequency = 0;
    std::int64_t m_samples = 0;
};

class DataAsset : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "DataAsset";
    explicit DataAsset(std::shared_ptr<const rapidjson::Document> document) : m_document(std::move(document)) {}
    std::string_view typeName() const override { return TYPE_NAME; }
    const rapidjson::Document& document() const { return *m_document; }

private:
    std::shared_ptr<const rapidjson::Document> m_document;
};

// A template described in JSON (see FORMATS.md): instantiable through the engine.
class TemplateAsset : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "TemplateAsset";
    std::string_view typeName() const override { return TYPE_NAME; }
    const engine::Template& engineTemplate() const { return m_template; }

private:
    friend class AssetDecoding;
    std::shared_ptr<const rapidjson::Document> m_document;
    engine::Template m_template;
};

// A scene described in JSON: its name and its root objects.
class SceneAsset : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "SceneAsset";
    std::string_view typeName() const override { return TYPE_NAME; }
    const std::string& sceneName() const { return m_sceneName; }
    // Creates the root objects in the active scene (the scene builder of the engine calls this).
    void Build() const;

private:
    friend class AssetDecoding;
    std::shared_ptr<const rapidjson::Document> m_document;
    std::string m_sceneName;
};

// What a decoder receives.
struct DecodeInput {
    std::string_view address;
    std::string_view locationType;
    std::span<const std::uint8_t> bytes;
};
// Returns the asset or null with `error` set.
using AssetDecoder = std::function<std::shared_ptr<Asset>(const DecodeInput& input, std::string* error)>;

// Adds components to an object from their JSON description ({"type": ..., fields...}).
// Returns false with `error` set when the description is unusable (the object is kept).
using ComponentFactory = std::function<bool(engine::SceneObject& object, const rapidjson::Value& description, std::string* error)>;

class AssetDecoding {
public:
    // Registers (or replaces) how a location of catalog type `locationType` is loaded as the asset
    // class named `requestedType` ("" = whenever the asked-for type is the base Asset).
    static void RegisterDecoder(std::string locationType, std::string requestedType, AssetDecoder decoder);
    static void RegisterComponent(std::string typeName, ComponentFactory factory);
    static bool HasComponent(std::string_view typeName);

    // The decoded asset, or null with `error` set ("cannot load <address> (<type>) as <asked>: ...").
    static std::shared_ptr<Asset> Decode(const DecodeInput& input, std::string_view requestedType, std::string* error);

    // Test-only: back to the built-in decoders, no components.
    static void ResetForTests();

    // Builds one described object (and its children) below `parent` (null: a root of the active
    // scene); used by templates and scenes. Unknown component types are logged and skipped.
    static engine::SceneObject* BuildObject(const rapidjson::Value& description, engine::SceneObject* parent,
                                            std::string_view context);
    static void ApplyObject(engine::SceneObject& object, const rapidjson::Value& description, std::string_view context, int depth);

    // The built-in decoders of templates and scenes (JSON text to asset).
    static std::shared_ptr<Asset> DecodeTemplate(const DecodeInput& input, std::string* error);
    static std::shared_ptr<Asset> DecodeScene(const DecodeInput& input, std::string* error);
};

// Checks a JSON object description (names, types of fields, nesting up to 64, at most 100000
// objects); false with `error` set.
bool ValidateObjectDescription(const rapidjson::Value& description, std::string* error);

}  // namespace content
