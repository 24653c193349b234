// Fixed-function state of a draw: blending, stencil and colour write mask. The numbers of the
// comparison and operation enumerations are the ones materials store ("_StencilComp" 6 is
// "not equal"; "_StencilOp" 2 is "replace").
#pragma once

#include <cstdint>

namespace render {

enum class BlendMode { Opaque = 0, Alpha = 1, Additive = 2, Premultiplied = 3 };

enum class CompareFunction {
    Disabled = 0, Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8
};

enum class StencilOp {
    Keep = 0, Zero = 1, Replace = 2, IncrementSaturate = 3, DecrementSaturate = 4, Invert = 5, IncrementWrap = 6, DecrementWrap = 7
};

struct StencilState {
    CompareFunction comparison = CompareFunction::Disabled;  // Disabled: no test, no write
    StencilOp passOp = StencilOp::Keep;
    std::uint8_t reference = 0, readMask = 255, writeMask = 255;
    bool enabled() const { return comparison != CompareFunction::Disabled; }
};

// Bits of the colour write mask: R 8, G 4, B 2, A 1 (15 writes all, 0 writes none).
constexpr int COLOR_MASK_ALL = 15;

}  // namespace render
