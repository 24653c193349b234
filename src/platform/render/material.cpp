/*
 * Keeps a material's keywords and queue beside the property values of its base store, and answers
 * from the shader's declared defaults where the material has none. Every constructor and the
 * destructor adjust one process-wide live count.
 */
#include "platform/render/material.h"

#include <algorithm>

namespace render {
namespace {
int& Live() {
    static int live = 0;
    return live;
}
}  // namespace

Material::Material(const Shader* shader) : m_shader(shader) {
    ++Live();
    if (shader) m_name = shader->name();
}

// Delegates, so the live count rises once.
Material::Material(std::string_view shaderName) : Material(Shader::Find(shaderName)) {}

// The shader pointer is shared with the source, while keywords and property values are copied.
Material::Material(const Material& other)
    : content::Asset(other), PropertyStore(other), m_shader(other.m_shader), m_keywords(other.m_keywords),
      m_renderQueue(other.m_renderQueue) {
    ++Live();
    m_address.clear();  // a copy is not the package's asset
}

Material::~Material() { --Live(); }

int Material::liveCount() { return Live(); }

bool Material::HasProperty(std::string_view name) const {
    const int id = PropertyToID(name);
    return HasSet(id) || drawShader().FindPropertyIndex(id) >= 0;
}

// The result points into the shader's own property table, so it is valid only while that shader
// lives; null means the shader does not declare the property.
const PropertyValue* Material::Fallback(int id) const {
    const Shader& s = drawShader();
    const int i = s.FindPropertyIndex(id);
    return i < 0 ? nullptr : &s.properties()[static_cast<std::size_t>(i)].defaultValue;
}

void Material::EnableKeyword(std::string_view keyword) {
    if (!IsKeywordEnabled(keyword)) m_keywords.emplace_back(keyword);
    NoteRenderStateChanged();
}

void Material::DisableKeyword(std::string_view keyword) {
    std::erase(m_keywords, keyword);
    NoteRenderStateChanged();
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return std::find(m_keywords.begin(), m_keywords.end(), keyword) != m_keywords.end();
}

// Goes through EnableKeyword so that duplicates in the list are stored once.
void Material::SetShaderKeywords(std::vector<std::string> keywords) {
    m_keywords.clear();
    for (std::string& k : keywords) EnableKeyword(k);
}

void Material::CopyPropertiesFromMaterial(const Material& other) {
    // Self-copy has nothing to do.
    if (&other == this) return;
    m_sheet = other.m_sheet;
    m_keywords = other.m_keywords;
    m_renderQueue = other.m_renderQueue;
}

}  // namespace render
