// Small value types shared by the layout components: padding and the nine-way alignment.
#pragma once

namespace ui {

// Padding inside a layout group, in local units.
struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    int horizontal() const { return left + right; }
    int vertical() const { return top + bottom; }
    friend bool operator==(RectOffset a, RectOffset b) = default;
};

// Where a block sits inside the space it is given: column = value mod 3, row = value / 3.
enum class TextAnchor {
    UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
    MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
    LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};

}  // namespace ui
