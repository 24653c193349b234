/*
 * Interns property names as dense ids and keeps the value lists that are looked up by them. An id
 * is an index into parallel tables that only grow, so ids and the name references handed out stay
 * valid. Sheets are searched linearly, and each change to one bumps a single global counter that
 * callers compare to notice changes.
 */
#include "platform/render/shader_property.h"

#include <memory>
#include <unordered_map>

namespace render {
namespace {

// The transparent hash and equality let `find` take a string_view without building a std::string.
struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Names {
    std::unordered_map<std::string, int, Hash, std::equal_to<>> ids;
    std::vector<std::unique_ptr<std::string>> names;  // stable addresses for PropertyName
    std::vector<int> stIds;                             // -1 until asked for
};

Names& N() {
    static Names n;
    return n;
}

}  // namespace

int PropertyToID(std::string_view name) {
    Names& n = N();
    if (auto it = n.ids.find(name); it != n.ids.end()) return it->second;
    const int id = static_cast<int>(n.names.size());
    n.names.push_back(std::make_unique<std::string>(name));
    n.stIds.push_back(-1);
    n.ids.emplace(std::string(name), id);
    return id;
}

const std::string& PropertyName(int id) {
    static const std::string none;
    const Names& n = N();
    return id >= 0 && id < static_cast<int>(n.names.size()) ? *n.names[id] : none;
}

int TextureScaleOffsetID(int textureId) {
    Names& n = N();
    if (textureId < 0 || textureId >= static_cast<int>(n.names.size())) return -1;
    if (n.stIds[textureId] < 0) {
        // PropertyToID can grow `stIds`, so the element is indexed again afterwards; a reference
        // held across the call could dangle.
        const int st = PropertyToID(*n.names[textureId] + "_ST");
        n.stIds[textureId] = st;
    }
    return n.stIds[textureId];
}

const char* ToString(PropertyType type) {
    switch (type) {
        case PropertyType::Float: return "Float";
        case PropertyType::Color: return "Color";
        case PropertyType::Vector: return "Vector";
        case PropertyType::Matrix: return "Matrix";
        case PropertyType::Texture: return "Texture";
    }
    return "Unknown";
}

namespace {
std::uint64_t g_renderStateRevision = 0;
}

std::uint64_t RenderStateRevision() { return g_renderStateRevision; }
void NoteRenderStateChanged() { ++g_renderStateRevision; }

void PropertySheet::Set(int id, PropertyValue value) {
    // Bumped before the search, so storing an equal value also counts as a change.
    NoteRenderStateChanged();
    // Replacing in place keeps the first-set order, which matters to sheet equality: the same
    // entries in another order compare unequal.
    for (auto& [key, v] : m_entries) {
        if (key == id) {
            v = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(id, std::move(value));
}

// The pointer leads into the vector, so adding or removing an entry can invalidate it.
const PropertyValue* PropertySheet::Find(int id) const {
    for (const auto& [key, v] : m_entries)
        if (key == id) return &v;
    return nullptr;
}

bool PropertySheet::Remove(int id) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == id) {
            m_entries.erase(it);
            NoteRenderStateChanged();
            return true;
        }
    }
    return false;
}

}  // namespace render
