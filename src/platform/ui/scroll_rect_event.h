// The scroll view's value-changed event: listeners get the normalized position. Adding or removing
// a listener while the event is raised affects the next raise only; raising allocates nothing.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/math.h"

namespace ui {

class ScrollRectEvent {
public:
    using Listener = std::function<void(engine::Vector2)>;
    // Returns a token for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int token);
    void RemoveAllListeners();
    int listenerCount() const { return m_list ? static_cast<int>(m_list->size()) : 0; }
    // A listener that throws is logged; the others still run.
    void Invoke(engine::Vector2 value) const;

private:
    using List = std::vector<std::pair<int, Listener>>;
    std::shared_ptr<const List> m_list;
    int m_nextToken = 1;
};

}  // namespace ui
