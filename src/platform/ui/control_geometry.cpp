/*
 * Gives the name of an axis direction as text, or "?" for a value outside the four enumerators.
 */
#include "platform/ui/control_geometry.h"

namespace ui {

const char* ToString(AxisDirection direction) {
    switch (direction) {
        case AxisDirection::LeftToRight: return "LeftToRight";
        case AxisDirection::RightToLeft: return "RightToLeft";
        case AxisDirection::BottomToTop: return "BottomToTop";
        case AxisDirection::TopToBottom: return "TopToBottom";
    }
    return "?";
}

}  // namespace ui
