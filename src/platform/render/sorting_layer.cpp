/*
 * Keeps the layer names in one process-wide list, where a layer's index is both its id and its
 * drawing position. Add only appends, so ids stay valid until ResetForTests replaces the list.
 */
#include "platform/render/sorting_layer.h"

#include <vector>

namespace render {
namespace {
std::vector<std::string>& Layers() {
    static std::vector<std::string> layers{"Default"};
    return layers;
}
}  // namespace

int SortingLayer::Add(std::string_view name) {
    const int existing = NameToID(name);
    if (existing >= 0) return existing;
    Layers().emplace_back(name);
    return static_cast<int>(Layers().size()) - 1;
}

int SortingLayer::NameToID(std::string_view name) {
    const auto& l = Layers();
    for (std::size_t i = 0; i < l.size(); ++i)
        if (l[i] == name) return static_cast<int>(i);
    return -1;
}

// For a valid id the reference leads into the list, so a later Add that reallocates it leaves the
// reference dangling.
const std::string& SortingLayer::IDToName(int id) {
    static const std::string none;
    return IsValid(id) ? Layers()[static_cast<std::size_t>(id)] : none;
}

int SortingLayer::GetLayerValueFromID(int id) { return IsValid(id) ? id : 0; }
bool SortingLayer::IsValid(int id) { return id >= 0 && id < static_cast<int>(Layers().size()); }
void SortingLayer::ResetForTests() { Layers() = {"Default"}; }

}  // namespace render
