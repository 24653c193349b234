// Typed access to a property sheet by name or id: what materials and property blocks share.
// A getter of a property that was never set answers the fallback (a material: its shader's
// default) or zero / an empty texture. Texture scale and offset live in "<name>_ST".
#pragma once

#include <string_view>

#include "platform/render/shader_property.h"

namespace render {

class PropertyStore {
public:
    virtual ~PropertyStore() = default;

    void SetFloat(int id, float value) { Set(id, PropertyValue::Float(value)); }
    void SetInt(int id, int value) { SetFloat(id, static_cast<float>(value)); }
    void SetColor(int id, engine::Color value) { Set(id, PropertyValue::Color(value)); }
    void SetVector(int id, engine::Vector4 value) { Set(id, PropertyValue::Vector(value)); }
    void SetMatrix(int id, const engine::Matrix4x4& value) { Set(id, PropertyValue::Matrix(value)); }
    void SetTexture(int id, TextureRef texture) { Set(id, PropertyValue::Texture(std::move(texture))); }
    void SetFloat(std::string_view name, float value) { SetFloat(PropertyToID(name), value); }
    void SetInt(std::string_view name, int value) { SetInt(PropertyToID(name), value); }
    void SetColor(std::string_view name, engine::Color value) { SetColor(PropertyToID(name), value); }
    void SetVector(std::string_view name, engine::Vector4 value) { SetVector(PropertyToID(name), value); }
    void SetMatrix(std::string_view name, const engine::Matrix4x4& value) { SetMatrix(PropertyToID(name), value); }
    void SetTexture(std::string_view name, TextureRef texture) { SetTexture(PropertyToID(name), std::move(texture)); }

    float GetFloat(int id) const;
    int GetInt(int id) const { return static_cast<int>(GetFloat(id)); }
    engine::Color GetColor(int id) const { return GetVector(id).ToColor(); }
    engine::Vector4 GetVector(int id) const;
    engine::Matrix4x4 GetMatrix(int id) const;
    TextureRef GetTexture(int id) const;
    float GetFloat(std::string_view name) const { return GetFloat(PropertyToID(name)); }
    int GetInt(std::string_view name) const { return GetInt(PropertyToID(name)); }
    engine::Color GetColor(std::string_view name) const { return GetColor(PropertyToID(name)); }
    engine::Vector4 GetVector(std::string_view name) const { return GetVector(PropertyToID(name)); }
    engine::Matrix4x4 GetMatrix(std::string_view name) const { return GetMatrix(PropertyToID(name)); }
    TextureRef GetTexture(std::string_view name) const { return GetTexture(PropertyToID(name)); }

    // Scale and offset of a texture property (default scale 1, offset 0).
    void SetTextureScale(std::string_view name, engine::Vector2 scale);
    void SetTextureOffset(std::string_view name, engine::Vector2 offset);
    engine::Vector2 GetTextureScale(std::string_view name) const;
    engine::Vector2 GetTextureOffset(std::string_view name) const;

    // Set on this store (not counting fallbacks).
    bool HasSet(int id) const { return m_sheet.Find(id) != nullptr; }
    bool HasSet(std::string_view name) const { return HasSet(PropertyToID(name)); }
    const PropertySheet& sheet() const { return m_sheet; }

protected:
    void Set(int id, PropertyValue value) { m_sheet.Set(id, std::move(value)); }
    virtual const PropertyValue* Fallback(int /*id*/) const { return nullptr; }
    const PropertyValue* Lookup(int id) const;
    engine::Vector4 ScaleOffset(std::string_view textureName) const;

    PropertySheet m_sheet;
};

}  // namespace render
