/*
 * Reads typed values by looking in the store's own sheet first and then asking the virtual
 * Fallback, with a neutral value when both have nothing. Texture scale and offset share one
 * vector, so each setter reads the whole vector, changes its half and writes it back.
 */
#include "platform/render/property_store.h"

namespace render {

const PropertyValue* PropertyStore::Lookup(int id) const {
    if (const PropertyValue* v = m_sheet.Find(id)) return v;
    return Fallback(id);
}

// Reads the x component without checking the stored type, so a vector property answers its x.
float PropertyStore::GetFloat(int id) const {
    const PropertyValue* v = Lookup(id);
    return v ? v->vector.x : 0;
}

engine::Vector4 PropertyStore::GetVector(int id) const {
    const PropertyValue* v = Lookup(id);
    return v ? v->vector : engine::Vector4{};
}

engine::Matrix4x4 PropertyStore::GetMatrix(int id) const {
    const PropertyValue* v = Lookup(id);
    return v ? v->matrix : engine::Matrix4x4{};
}

TextureRef PropertyStore::GetTexture(int id) const {
    const PropertyValue* v = Lookup(id);
    return v ? v->texture : TextureRef{};
}

// The default here is scale 1 and offset 0 rather than zeros, which would collapse the texture to
// a single point.
engine::Vector4 PropertyStore::ScaleOffset(std::string_view textureName) const {
    const PropertyValue* v = Lookup(TextureScaleOffsetID(PropertyToID(textureName)));
    return v ? v->vector : engine::Vector4{1, 1, 0, 0};
}

void PropertyStore::SetTextureScale(std::string_view name, engine::Vector2 scale) {
    // Starts from the looked-up value, so an offset that came from the fallback is copied into
    // this store along with the new scale.
    engine::Vector4 st = ScaleOffset(name);
    st.x = scale.x;
    st.y = scale.y;
    SetVector(TextureScaleOffsetID(PropertyToID(name)), st);
}

void PropertyStore::SetTextureOffset(std::string_view name, engine::Vector2 offset) {
    engine::Vector4 st = ScaleOffset(name);
    st.z = offset.x;
    st.w = offset.y;
    SetVector(TextureScaleOffsetID(PropertyToID(name)), st);
}

engine::Vector2 PropertyStore::GetTextureScale(std::string_view name) const {
    const engine::Vector4 st = ScaleOffset(name);
    return {st.x, st.y};
}

engine::Vector2 PropertyStore::GetTextureOffset(std::string_view name) const {
    const engine::Vector4 st = ScaleOffset(name);
    return {st.z, st.w};
}

}  // namespace render
