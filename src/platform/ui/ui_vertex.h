// One vertex of a UI graphic as the vertex helper and mesh modifiers see it.
#pragma once

#include "platform/engine/color32.h"
#include "platform/engine/math.h"
#include "platform/engine/vector4.h"

namespace ui {

struct UIVertex {
    engine::Vector3 position{};
    engine::Color32 color{255, 255, 255, 255};
    engine::Vector4 uv0{}, uv1{}, uv2{}, uv3{};
    engine::Vector3 normal{0, 0, -1};
    engine::Vector4 tangent{1, 0, 0, -1};

    // Opaque white at the origin, zero coordinates, facing the viewer.
    static constexpr UIVertex simpleVert() { return {}; }
    friend bool operator==(const UIVertex&, const UIVertex&) = default;
};

}  // namespace ui
