/*
 * Keeps the listeners in a shared list that is replaced, not edited, on an add or a token removal,
 * so a raise already walking the old list is not disturbed by listeners that come or go.
 */
#include "platform/ui/scroll_rect_event.h"

#include <exception>

#include "platform/engine/log.h"

namespace ui {

int ScrollRectEvent::AddListener(Listener listener) {
    // Tokens start at 1, so 0 tells the caller that nothing was added.
    if (!listener) return 0;
    auto next = m_list ? std::make_shared<List>(*m_list) : std::make_shared<List>();
    next->emplace_back(m_nextToken, std::move(listener));
    m_list = std::move(next);
    return m_nextToken++;
}

void ScrollRectEvent::RemoveListener(int token) {
    if (!m_list) return;
    auto next = std::make_shared<List>(*m_list);
    std::erase_if(*next, [token](const auto& p) { return p.first == token; });
    m_list = std::move(next);
}

void ScrollRectEvent::RemoveAllListeners() { m_list.reset(); }

void ScrollRectEvent::Invoke(engine::Vector2 value) const {
    // This copy of the pointer keeps the list alive even if a listener removes all listeners.
    const std::shared_ptr<const List> snapshot = m_list;
    if (!snapshot) return;
    for (const auto& [token, listener] : *snapshot) {
        try {
            listener(value);
        } catch (const std::exception& e) {
            engine::Log::Exception(e);
        }
    }
}

}  // namespace ui
