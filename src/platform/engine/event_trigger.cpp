#include "platform/engine/event_trigger.h"

#include <utility>

#include "platform/engine/log.h"

namespace engine {

void EventTrigger::AddTrigger(EventTriggerType type, EntryCallback callback) {
    Entry entry;
    entry.eventID = type;
    entry.callback.push_back(std::move(callback));
    triggers.push_back(std::move(entry));
}

void EventTrigger::Execute(EventTriggerType type, BaseEventData& data) {
    // By index: a callback may add entries.
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        if (triggers[i].eventID != type) continue;
        for (std::size_t j = 0; j < triggers[i].callback.size(); ++j) {
            const EntryCallback callback = triggers[i].callback[j];  // a copy: the list may change under it
            if (!callback) continue;
            try {
                callback(data);
            } catch (...) {
                Log::Exception(std::current_exception(), this);
            }
            if (i >= triggers.size()) return;  // a callback cleared the entries
        }
    }
}

}  // namespace engine
