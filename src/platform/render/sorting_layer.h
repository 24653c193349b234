// Sorting layers: named drawing layers in a fixed order ("Default" is id 0 and value 0). Renderers
// of a lower layer value draw first; within a layer, lower sorting orders first. Main thread.
#pragma once

#include <string>
#include <string_view>

namespace render {

class SortingLayer {
public:
    // Appends a layer after the existing ones; returns its id (an existing name keeps its id).
    static int Add(std::string_view name);
    // The id of a layer name, or -1 (and the caller keeps "Default").
    static int NameToID(std::string_view name);
    static const std::string& IDToName(int id);  // "" for an unknown id
    // The drawing position of a layer (0 for an unknown id).
    static int GetLayerValueFromID(int id);
    static bool IsValid(int id);
    static void ResetForTests();
};

}  // namespace render
