/*
 * Builds materials from JSON in two stages. DecodeMaterial reads the shader, queue, keywords and
 * property tables, but only records texture addresses, leaving those slots empty.
 * LoadMaterialTextures later requests each address and fills the slots as loads complete. Both
 * stages rely on a private subclass of Material, which carries the addresses and the load handles,
 * so a material made any other way passes through the second stage untouched.
 */
#include "platform/render/material_asset.h"

#include <rapidjson/document.h>

#include <unordered_map>

#include "platform/content/addressables.h"
#include "platform/content/assets.h"
#include "platform/engine/log.h"

namespace render {
namespace {

constexpr std::size_t MAX_KEYWORDS = 64;
constexpr std::size_t MAX_PROPERTIES = 256;

// Decoded materials keep their texture addresses here, keyed by the material (dropped with it).
class DecodedMaterial final : public Material {
public:
    using Material::Material;
    using TextureHandle = content::Handle<std::shared_ptr<content::Texture2D>>;
    // Gives back the package references only when the material itself goes, since it may draw with
    // the textures until then.
    ~DecodedMaterial() override {
        for (TextureHandle& h : textureLoads) h.Release();
    }
    std::map<std::string, std::string> textureAddresses;
    std::vector<TextureHandle> textureLoads;  // one package reference each
};

// The result is false in every case, so a caller can report and leave in one statement; functions
// returning a pointer add ", nullptr" to turn it into null. The error pointer may be null.
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = "material: " + what;
    return false;
}

// A member of an object, or null (without comparing member iterators, which some compilers find
// ambiguous in C++20).
const rapidjson::Value* Member(const rapidjson::Value& object, const char* key) {
    return object.HasMember(key) ? &object[key] : nullptr;
}

// Demands exactly n numbers. On failure, out may already be partly written, so callers must drop
// it.
bool ReadFloats(const rapidjson::Value& v, std::size_t n, float* out) {
    if (!v.IsArray() || v.Size() != n) return false;
    for (rapidjson::SizeType i = 0; i < n; ++i) {
        if (!v[i].IsNumber()) return false;
        out[i] = v[i].GetFloat();
    }
    return true;
}

// Runs `each(name, value)` over an optional object member; false when it is not an object.
template <class F>
bool ForMembers(const rapidjson::Value& doc, const char* key, std::size_t& count, std::string* error, F each) {
    const rapidjson::Value* table = Member(doc, key);
    if (!table) return true;
    if (!table->IsObject()) return Fail(error, std::string("\"") + key + "\" must be an object");
    for (const auto& m : table->GetObject()) {
        // The count is the caller's and runs on across the tables: with 200 floats and 56 colours
        // read, the next vector makes it 257 and is refused.
        if (++count > MAX_PROPERTIES) return Fail(error, "more than 256 properties");
        if (!each(std::string(m.name.GetString(), m.name.GetStringLength()), m.value)) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<Material> DecodeMaterial(std::span<const std::uint8_t> json, std::string* error) {
    rapidjson::Document doc;
    // The iterative parser keeps its state on the heap, so deeply nested input cannot exhaust the
    // call stack. Passing the size means the bytes need no terminating zero.
    doc.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(json.data()), json.size());
    if (doc.HasParseError() || !doc.IsObject()) return Fail(error, "not a JSON object"), nullptr;
    const rapidjson::Value* shader = Member(doc, "shader");
    if (!shader || !shader->IsString()) return Fail(error, "\"shader\" (a name) is missing"), nullptr;
    auto mat = std::make_shared<DecodedMaterial>(std::string_view(shader->GetString(), shader->GetStringLength()));
    // Without this member the material's queue stays -1 and the shader's own queue applies.
    if (const rapidjson::Value* queue = Member(doc, "renderQueue")) {
        // The type is tested first because GetInt is only valid on a value that holds an int.
        if (!queue->IsInt() || queue->GetInt() < 0 || queue->GetInt() > 5000)
            return Fail(error, "\"renderQueue\" must be an integer from 0 to 5000"), nullptr;
        mat->SetRenderQueue(queue->GetInt());
    }
    if (const rapidjson::Value* keywords = Member(doc, "keywords")) {
        // The limit counts list entries, before EnableKeyword drops repeated names.
        if (!keywords->IsArray() || keywords->Size() > MAX_KEYWORDS) return Fail(error, "\"keywords\" must be a list of at most 64 names"), nullptr;
        for (const auto& k : keywords->GetArray()) {
            if (!k.IsString()) return Fail(error, "\"keywords\" must hold names"), nullptr;
            mat->EnableKeyword(std::string_view(k.GetString(), k.GetStringLength()));
        }
    }
    std::size_t count = 0;
    // The tables are read in this order and && stops at the first failure, so the error text names
    // the first bad entry and is not overwritten by a later one.
    const bool ok =
        ForMembers(doc, "floats", count, error,
                   [&](const std::string& name, const rapidjson::Value& v) {
                       if (!v.IsNumber()) return Fail(error, "float \"" + name + "\" is not a number");
                       mat->SetFloat(name, v.GetFloat());
                       return true;
                   }) &&
        ForMembers(doc, "colors", count, error,
                   [&](const std::string& name, const rapidjson::Value& v) {
                       float c[4];
                       if (!ReadFloats(v, 4, c)) return Fail(error, "colour \"" + name + "\" is not [r, g, b, a]");
                       mat->SetColor(name, engine::Color{c[0], c[1], c[2], c[3]});
                       return true;
                   }) &&
        ForMembers(doc, "vectors", count, error,
                   [&](const std::string& name, const rapidjson::Value& v) {
                       float c[4];
                       if (!ReadFloats(v, 4, c)) return Fail(error, "vector \"" + name + "\" is not [x, y, z, w]");
                       mat->SetVector(name, engine::Vector4{c[0], c[1], c[2], c[3]});
                       return true;
                   }) &&
        ForMembers(doc, "textures", count, error, [&](const std::string& name, const rapidjson::Value& v) {
            if (!v.IsObject()) return Fail(error, "texture \"" + name + "\" is not an object");
            // These defaults stand when the entry leaves out scale or offset.
            float scale[2] = {1, 1}, offset[2] = {0, 0};
            const rapidjson::Value *s = Member(v, "scale"), *o = Member(v, "offset"), *a = Member(v, "address");
            if ((s && !ReadFloats(*s, 2, scale)) || (o && !ReadFloats(*o, 2, offset)))
                return Fail(error, "texture \"" + name + "\" scale and offset must be [x, y]");
            // An entry without an address is valid: its slot is set with scale and offset, but
            // nothing is loaded for it later.
            if (a) {
                if (!a->IsString()) return Fail(error, "texture \"" + name + "\" address must be a string");
                mat->textureAddresses[name] = a->GetString();
            }
            mat->SetTexture(name, TextureRef{});
            mat->SetTextureScale(name, {scale[0], scale[1]});
            mat->SetTextureOffset(name, {offset[0], offset[1]});
            return true;
        });
    // The partly filled material is freed here, so callers never see one.
    if (!ok) return nullptr;
    return mat;
}

const std::map<std::string, std::string>* MaterialTextureAddresses(const Material& material) {
    // A copy made with Material::Instantiate is a plain Material, so the cast fails and the copy
    // has no addresses.
    const auto* decoded = dynamic_cast<const DecodedMaterial*>(&material);
    return decoded ? &decoded->textureAddresses : nullptr;
}

void LoadMaterialTextures(const std::shared_ptr<Material>& material, std::function<void(bool)> done) {
    // A null material gives a null cast and so also counts as having nothing to load.
    auto* decoded = dynamic_cast<DecodedMaterial*>(material.get());
    if (!decoded || decoded->textureAddresses.empty()) {
        if (done) done(true);
        return;
    }
    // Shared by the callbacks of one call, and freed with the last of them.
    struct Progress {
        std::size_t pending = 0;
        bool ok = true;
        std::function<void(bool)> done;
    };
    auto progress = std::make_shared<Progress>();
    // Set in full before the first request. Were it counted up inside the loop, a load completing
    // at once would bring it to zero and report done with textures still to come.
    progress->pending = decoded->textureAddresses.size();
    progress->done = std::move(done);
    // Held weakly so that a pending load does not keep the material alive.
    std::weak_ptr<Material> weak = material;
    for (const auto& [property, address] : decoded->textureAddresses) {
        auto handle = content::Addressables::LoadAssetAsync<content::Texture2D>(address);
        // The property and address are copied into the callback, as it may run after the loop, or
        // even the material, has gone.
        handle.Completed([weak, property = property, address = address, progress](DecodedMaterial::TextureHandle h) {
            std::shared_ptr<content::Texture2D> texture = h.Result();
            // The static cast holds because this same object passed the dynamic cast above; an
            // expired pointer simply stays null.
            auto owner = std::static_pointer_cast<DecodedMaterial>(weak.lock());
            if (!texture) {
                engine::Log::Error("[Render] material " + (owner ? owner->name() : std::string("(freed)")) + ": texture " + address +
                                   " for " + property + " did not load");
                progress->ok = false;
                h.Release();
            } else if (!owner) {
                h.Release();  // nobody will draw with it
            } else {
                // The slot gets the texture, and the handle moves to the material, whose
                // destructor releases it.
                owner->SetTexture(property, TextureRef(std::shared_ptr<const content::Texture2D>(texture)));
                owner->textureLoads.push_back(std::move(h));
            }
            // Runs on every branch, so done is called once, after the last load. With three
            // textures of which the second fails, pending goes 3, 2, 1, 0 and done(false) follows
            // the third. A material freed meanwhile does not by itself turn the result false.
            if (--progress->pending == 0 && progress->done) progress->done(progress->ok);
        });
    }
}

void RegisterMaterialAssetKind() {
    // The declared return type lets the material pointer convert to the base asset pointer.
    auto decode = [](const content::DecodeInput& input, std::string* error) -> std::shared_ptr<content::Asset> {
        auto mat = DecodeMaterial(input.bytes, error);
        return mat;
    };
    content::AssetDecoding::RegisterDecoder("material", "", decode);
    content::AssetDecoding::RegisterDecoder("material", std::string(Material::TYPE_NAME), decode);
}

}  // namespace render
