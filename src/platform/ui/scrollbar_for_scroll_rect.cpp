/*
 * Forwards a scroll view's calls to a Scrollbar that is looked up again each time. One listener
 * key is made per adapter and reused for every subscription, with m_listening telling whether it
 * is registered. The destructor unsubscribes by setting a null handler.
 */
#include "platform/ui/scrollbar_for_scroll_rect.h"

#include <utility>

#include "platform/engine/scene_object.h"
#include "platform/ui/scrollbar.h"

namespace ui {

ScrollbarForScrollRect::ScrollbarForScrollRect(Scrollbar* bar) : m_bar(bar) {}

ScrollbarForScrollRect::~ScrollbarForScrollRect() { SetValueChangedHandler(nullptr); }

engine::SceneObject* ScrollbarForScrollRect::scrollbarObject() {
    Scrollbar* bar = m_bar.Get();
    return bar ? &bar->sceneObject() : nullptr;
}

float ScrollbarForScrollRect::value() {
    Scrollbar* bar = m_bar.Get();
    return bar ? bar->value() : 0;
}

void ScrollbarForScrollRect::SetValueWithoutNotify(float value) {
    if (Scrollbar* bar = m_bar.Get()) bar->SetValueWithoutNotify(value);
}

void ScrollbarForScrollRect::SetSize(float size) {
    if (Scrollbar* bar = m_bar.Get()) bar->SetSize(size);
}

void ScrollbarForScrollRect::SetValueChangedHandler(std::function<void(float)> handler) {
    Scrollbar* bar = m_bar.Get();
    // Removal comes before the handler is checked, so null just unsubscribes and a new handler
    // replaces the old one under the same key.
    if (m_listening && bar) bar->onValueChanged.RemoveListener(m_key);
    m_listening = false;
    if (!handler || !bar) return;
    bar->onValueChanged.AddListener(std::move(handler), m_key);
    m_listening = true;
}

// A null bar still gives an adapter, one that reads as 0 and ignores writes.
std::shared_ptr<IScrollRectScrollbar> MakeScrollRectScrollbar(Scrollbar* bar) { return std::make_shared<ScrollbarForScrollRect>(bar); }

}  // namespace ui
