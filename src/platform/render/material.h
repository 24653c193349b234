// A material: a shader with property values, enabled keywords and a render queue.
//
// Materials are shared by reference counting (std::shared_ptr): renderers, pools and scripts hold
// them, and the last holder to let go frees the material. A copy (the copy constructor, Instantiate)
// is independent of its source. A material whose shader is null draws with the error shader.
// It is also an asset kind of the package (material_asset.h). Main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content/assets.h"
#include "platform/render/property_store.h"
#include "platform/render/shader.h"

namespace render {

class Material : public content::Asset, public PropertyStore {
public:
    static constexpr std::string_view TYPE_NAME = "Material";

    explicit Material(const Shader* shader);
    // Shader::Find(shaderName): a missing name logs and gives the error shader.
    explicit Material(std::string_view shaderName);
    Material(const Material& other);
    Material& operator=(const Material&) = delete;
    ~Material() override;

    static std::shared_ptr<Material> Create(const Shader* shader) { return std::make_shared<Material>(shader); }
    static std::shared_ptr<Material> Instantiate(const Material& source) { return std::make_shared<Material>(source); }

    std::string_view typeName() const override { return TYPE_NAME; }
    void SetName(std::string name) { m_name = std::move(name); }

    const Shader* shader() const { return m_shader; }
    // The shader drawing uses: the error shader for none.
    const Shader& drawShader() const { return m_shader ? *m_shader : *Shader::ErrorShader(); }
    void SetShader(const Shader* shader) {
        m_shader = shader;
        NoteRenderStateChanged();
    }
    int passCount() const { return drawShader().passCount(); }

    // The shader declares it or it was set on the material.
    bool HasProperty(std::string_view name) const;

    // "_Color" and "_MainTex" with its scale and offset.
    engine::Color color() const { return GetColor("_Color"); }
    void SetColor(engine::Color c) { PropertyStore::SetColor("_Color", c); }
    using PropertyStore::SetColor;
    TextureRef mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(TextureRef t) { SetTexture("_MainTex", std::move(t)); }
    engine::Vector2 mainTextureScale() const { return GetTextureScale("_MainTex"); }
    engine::Vector2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
    void SetMainTextureScale(engine::Vector2 s) { SetTextureScale("_MainTex", s); }
    void SetMainTextureOffset(engine::Vector2 o) { SetTextureOffset("_MainTex", o); }

    // Keywords are kept whether or not the shader declares them (stored materials may carry any).
    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    const std::vector<std::string>& shaderKeywords() const { return m_keywords; }
    void SetShaderKeywords(std::vector<std::string> keywords);

    // The material's own queue, or the shader's when none was set (-1).
    int renderQueue() const { return m_renderQueue >= 0 ? m_renderQueue : drawShader().renderQueue(); }
    void SetRenderQueue(int queue) {
        m_renderQueue = queue < 0 ? -1 : queue;
        NoteRenderStateChanged();
    }

    // Every property and keyword of `other` (the shader stays this material's).
    void CopyPropertiesFromMaterial(const Material& other);

    // Materials alive in the process (for tests and leak checks).
    static int liveCount();

protected:
    const PropertyValue* Fallback(int id) const override;

private:
    const Shader* m_shader = nullptr;
    std::vector<std::string> m_keywords;
    int m_renderQueue = -1;
};

}  // namespace render
