/*
 * Maps an event trigger kind to its enumerator's name with one switch; the results are string
 * literals, so callers can keep the pointer and must not free it.
 */
#include "platform/engine/pointer_event.h"

namespace engine {

const char* ToString(EventTriggerType type) {
    switch (type) {
        case EventTriggerType::PointerEnter: return "PointerEnter";
        case EventTriggerType::PointerExit: return "PointerExit";
        case EventTriggerType::PointerDown: return "PointerDown";
        case EventTriggerType::PointerUp: return "PointerUp";
        case EventTriggerType::PointerClick: return "PointerClick";
        case EventTriggerType::Drag: return "Drag";
        case EventTriggerType::Drop: return "Drop";
        case EventTriggerType::Scroll: return "Scroll";
        case EventTriggerType::UpdateSelected: return "UpdateSelected";
        case EventTriggerType::Select: return "Select";
        case EventTriggerType::Deselect: return "Deselect";
        case EventTriggerType::Move: return "Move";
        case EventTriggerType::InitializePotentialDrag: return "InitializePotentialDrag";
        case EventTriggerType::BeginDrag: return "BeginDrag";
        case EventTriggerType::EndDrag: return "EndDrag";
        case EventTriggerType::Submit: return "Submit";
        case EventTriggerType::Cancel: return "Cancel";
    }
    // Reached only by a value outside the enumerators, such as 17 cast to the type. With no
    // default label, compilers can warn when a new enumerator lacks a case.
    return "?";
}

}  // namespace engine
