// Stencil variants of materials for masks: a copy of a base material with the "_Stencil",
// "_StencilOp", "_StencilComp", "_StencilReadMask", "_StencilWriteMask" and "_ColorMask"
// properties set. Equal requests share one material; a variant nobody holds any more is dropped
// on a later request. A base material whose shader lacks the stencil properties is returned as it
// is (logged once): it cannot be masked. Main thread.
#pragma once

#include <memory>

#include "platform/render/render_state.h"

namespace render {
class Material;
}

namespace ui {

class StencilMaterial {
public:
    static std::shared_ptr<render::Material> Add(const std::shared_ptr<render::Material>& base, int stencilID, render::StencilOp op,
                                                 render::CompareFunction compare, int colorWriteMask, int readMask = 255,
                                                 int writeMask = 255);
    // Variants alive in the cache (for tests).
    static int cachedCount();
    static void ClearAll();
};

}  // namespace ui
