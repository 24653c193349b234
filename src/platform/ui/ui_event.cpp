#include "platform/ui/ui_event.h"

namespace ui {

ListenerKey ListenerKey::Fresh() {
    static std::uint64_t next = 1;  // main thread only
    return ListenerKey{nullptr, next++};
}

}  // namespace ui
