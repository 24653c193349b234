// Shader property names as numbers, property values, and the small ordered sheets that materials,
// property blocks and the global shader state keep them in.
//
// PropertyToID gives every name one number for the life of the process (lookups in a frame use
// numbers, so they never allocate). A texture property "_X" keeps its scale and offset in the
// vector property "_X_ST" = (scale x, scale y, offset x, offset y).
#pragma once

#include <cstdint>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/matrix4x4.h"
#include "platform/engine/vector4.h"
#include "platform/render/texture.h"

namespace render {

int PropertyToID(std::string_view name);
// The name of a number PropertyToID gave ("" for others).
const std::string& PropertyName(int id);
// The id of "<name>_ST" for a texture property's id.
int TextureScaleOffsetID(int textureId);

enum class PropertyType { Float = 0, Color = 1, Vector = 2, Matrix = 3, Texture = 4 };
const char* ToString(PropertyType type);

struct PropertyValue {
    PropertyType type = PropertyType::Float;
    engine::Vector4 vector;  // Float: x; Color: r, g, b, a; Vector: x, y, z, w
    engine::Matrix4x4 matrix;
    TextureRef texture;

    static PropertyValue Float(float f) { return {PropertyType::Float, {f, 0, 0, 0}, {}, {}}; }
    static PropertyValue Color(engine::Color c) { return {PropertyType::Color, engine::Vector4::FromColor(c), {}, {}}; }
    static PropertyValue Vector(engine::Vector4 v) { return {PropertyType::Vector, v, {}, {}}; }
    static PropertyValue Matrix(const engine::Matrix4x4& m) { return {PropertyType::Matrix, {}, m, {}}; }
    static PropertyValue Texture(TextureRef t) { return {PropertyType::Texture, {}, {}, std::move(t)}; }
    friend bool operator==(const PropertyValue&, const PropertyValue&) = default;
};

// Properties by id, in the order they were first set.
// A number that grows whenever a property sheet, a material's keywords or shader, or the global
// shader state changes anywhere: a drawing that depends on none of that can tell that what it
// drew last still stands (the UI's overlay does). Main thread.
std::uint64_t RenderStateRevision();
void NoteRenderStateChanged();

class PropertySheet {
public:
    PropertySheet() = default;
    PropertySheet(const PropertySheet&) = default;
    PropertySheet& operator=(const PropertySheet& other) {
        m_entries = other.m_entries;
        NoteRenderStateChanged();
        return *this;
    }
    void Set(int id, PropertyValue value);
    const PropertyValue* Find(int id) const;
    bool Remove(int id);
    void Clear() {  // keeps the capacity
        m_entries.clear();
        NoteRenderStateChanged();
    }
    bool empty() const { return m_entries.empty(); }
    const std::vector<std::pair<int, PropertyValue>>& entries() const { return m_entries; }
    friend bool operator==(const PropertySheet&, const PropertySheet&) = default;

private:
    std::vector<std::pair<int, PropertyValue>> m_entries;
};

}  // namespace render
