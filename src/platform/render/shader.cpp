/*
 * Holds the process-wide registry of shaders together with the global properties and keywords. The
 * registry is built on first use and filled with the built-in shaders; Register adds to it or
 * overwrites an entry of the same name. Lookups go by name through the same search, and Find falls
 * back to the error shader. Shader objects translate property names to ids once, at construction,
 * so that drawing code can compare integers.
 */
#include "platform/render/shader.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "platform/engine/log.h"

namespace render {

// The built-in shaders (builtin_shaders.cpp).
std::vector<ShaderDefinition> BuiltinShaderDefinitions();

namespace {

struct Registry {
    std::vector<std::unique_ptr<Shader>> shaders;  // never shrinks: materials hold pointers
    std::unordered_set<std::string> reportedMissing;
    PropertySheet globals;
    std::vector<std::string> globalKeywords;
    const Shader* error = nullptr;
};

// Names match exactly. Both places that add shaders search here first, so a name appears at most
// once in the list.
Shader* FindIn(Registry& r, std::string_view name) {
    for (auto& s : r.shaders)
        if (s->name() == name) return s.get();
    return nullptr;
}

// Only the first problem found is reported. The limits match the data that drawing uses: a
// keyword's index becomes a bit in an unsigned mask, and a Fragment carries four coordinate sets.
bool Validate(const ShaderDefinition& d) {
    const char* problem = nullptr;
    if (d.name.empty()) problem = "has no name";
    else if (d.passes.empty()) problem = "has no passes";
    else if (d.properties.size() > static_cast<std::size_t>(Shader::MAX_PROPERTIES)) problem = "declares more than 16 properties";
    else if (d.keywords.size() > static_cast<std::size_t>(Shader::MAX_KEYWORDS)) problem = "declares more than 32 keywords";
    else if (std::any_of(d.passes.begin(), d.passes.end(), [](const ShaderPass& p) { return !p.fragment || p.uvChannels < 0 || p.uvChannels > 4; }))
        problem = "has a pass without a fragment function or with more than 4 coordinate channels";
    if (!problem) return true;
    engine::Log::Error("[Render] Shader \"" + d.name + "\" " + problem + "; not registered");
    return false;
}

void AddBuiltins(Registry& r) {
    for (ShaderDefinition& d : BuiltinShaderDefinitions()) {
        if (!Validate(d)) continue;
        // Assigning to the existing object keeps its address, so pointers held elsewhere stay
        // valid. ResetForTests relies on this to restore built-in shaders that a test replaced.
        if (Shader* s = FindIn(r, d.name)) *s = Shader(std::move(d));
        else r.shaders.push_back(std::make_unique<Shader>(std::move(d)));
    }
    // Replacing the error shader later through Register keeps this pointer valid, since the object
    // is overwritten where it stands.
    r.error = FindIn(r, "Hidden/InternalErrorShader");
}

Registry& R() {
    static Registry* r = [] {
        auto* reg = new Registry();  // lives for the process: shaders outlive every material
        // The new registry is passed in because calling R() here would re-enter the initialisation
        // of its own static.
        AddBuiltins(*reg);
        return reg;
    }();
    return *r;
}

}  // namespace

// Both id lists get one entry per declared property, so one declaration index serves them and the
// property list alike. Properties that are not textures get -1 in place of a scale-offset id.
Shader::Shader(ShaderDefinition definition) : m_def(std::move(definition)) {
    for (const ShaderPropertyDecl& p : m_def.properties) {
        const int id = PropertyToID(p.name);
        m_ids.push_back(id);
        m_stIds.push_back(p.defaultValue.type == PropertyType::Texture ? TextureScaleOffsetID(id) : -1);
    }
}

const Shader* Shader::TryFind(std::string_view name) { return FindIn(R(), name); }

const Shader* Shader::Find(std::string_view name) {
    Registry& r = R();
    if (const Shader* s = FindIn(r, name)) return s;
    // insert() reports true only for a name not yet in the set, which limits the log to one line
    // per name even when a draw asks every frame.
    if (r.reportedMissing.insert(std::string(name)).second)
        engine::Log::Error("[Render] Shader \"" + std::string(name) + "\" not found; drawing with the error shader");
    return r.error;
}

const Shader* Shader::ErrorShader() { return R().error; }

bool Shader::Register(ShaderDefinition definition) {
    // A refused definition returns before anything is noted or replaced, so an earlier shader of
    // that name stays in use.
    if (!Validate(definition)) return false;
    NoteRenderStateChanged();
    Registry& r = R();
    if (Shader* s = FindIn(r, definition.name)) *s = Shader(std::move(definition));
    else r.shaders.push_back(std::make_unique<Shader>(std::move(definition)));
    return true;
}

int Shader::FindPropertyIndex(int id) const {
    for (std::size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id) return static_cast<int>(i);
    return -1;
}

int Shader::KeywordBit(std::string_view keyword) const {
    for (std::size_t i = 0; i < m_def.keywords.size(); ++i)
        if (m_def.keywords[i] == keyword) return static_cast<int>(i);
    return -1;
}

void Shader::SetGlobalFloat(std::string_view name, float value) { R().globals.Set(PropertyToID(name), PropertyValue::Float(value)); }
void Shader::SetGlobalVector(std::string_view name, engine::Vector4 value) { R().globals.Set(PropertyToID(name), PropertyValue::Vector(value)); }
void Shader::SetGlobalColor(std::string_view name, engine::Color value) { R().globals.Set(PropertyToID(name), PropertyValue::Color(value)); }
void Shader::SetGlobalMatrix(std::string_view name, const engine::Matrix4x4& value) {
    R().globals.Set(PropertyToID(name), PropertyValue::Matrix(value));
}
void Shader::SetGlobalTexture(std::string_view name, TextureRef texture) {
    R().globals.Set(PropertyToID(name), PropertyValue::Texture(std::move(texture)));
}

float Shader::GetGlobalFloat(std::string_view name) {
    const PropertyValue* v = R().globals.Find(PropertyToID(name));
    // Reads the first component of whatever is stored under the name; a global that was never set
    // reads 0.
    return v ? v->vector.x : 0;
}

engine::Vector4 Shader::GetGlobalVector(std::string_view name) {
    const PropertyValue* v = R().globals.Find(PropertyToID(name));
    return v ? v->vector : engine::Vector4{};
}

const PropertySheet& Shader::globals() { return R().globals; }

void Shader::EnableKeyword(std::string_view keyword) {
    auto& k = R().globalKeywords;
    // A keyword is listed once however often it is enabled. Enables are not counted, so a single
    // DisableKeyword switches it off.
    if (std::find(k.begin(), k.end(), keyword) == k.end()) k.emplace_back(keyword);
    NoteRenderStateChanged();
}

void Shader::DisableKeyword(std::string_view keyword) {
    std::erase(R().globalKeywords, keyword);
    NoteRenderStateChanged();
}

bool Shader::IsKeywordEnabled(std::string_view keyword) {
    const auto& k = R().globalKeywords;
    return std::find(k.begin(), k.end(), keyword) != k.end();
}

const std::vector<std::string>& Shader::globalKeywords() { return R().globalKeywords; }

void Shader::ResetForTests() {
    Registry& r = R();
    r.globals.Clear();
    r.globalKeywords.clear();
    r.reportedMissing.clear();
    AddBuiltins(r);
}

}  // namespace render
