// Per-renderer property overrides: a renderer draws its materials with these values on top, so
// many renderers can share one material and still differ (tint, texture offset, light position).
// Main thread.
#pragma once

#include "platform/render/property_store.h"

namespace render {

class MaterialPropertyBlock : public PropertyStore {
public:
    bool isEmpty() const { return m_sheet.empty(); }
    void Clear() { m_sheet.Clear(); }
    // The block's own sheet replaced by another block's (what renderers' Get/SetPropertyBlock do).
    void CopyFrom(const MaterialPropertyBlock& other) { m_sheet = other.m_sheet; }
    bool HasFloat(std::string_view name) const { return HasOf(name, PropertyType::Float); }
    bool HasColor(std::string_view name) const { return HasOf(name, PropertyType::Color); }
    bool HasVector(std::string_view name) const { return HasOf(name, PropertyType::Vector); }
    bool HasTexture(std::string_view name) const { return HasOf(name, PropertyType::Texture); }
    bool HasMatrix(std::string_view name) const { return HasOf(name, PropertyType::Matrix); }

private:
    bool HasOf(std::string_view name, PropertyType type) const {
        const PropertyValue* v = m_sheet.Find(PropertyToID(name));
        return v && v->type == type;
    }
};

}  // namespace render
