// A Scrollbar as a scroll view's scrollbar: the scroll view sets its value and handle size, and
// hears the values the user drags it to. The adapter holds the scrollbar weakly (a destroyed one
// reads as value 0 and no object) and takes its listener back when dropped. Main thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/engine/object.h"
#include "platform/ui/scroll_rect_scrollbar.h"
#include "platform/ui/ui_event.h"

namespace ui {

class Scrollbar;

class ScrollbarForScrollRect : public IScrollRectScrollbar {
public:
    explicit ScrollbarForScrollRect(Scrollbar* bar);
    ~ScrollbarForScrollRect() override;
    ScrollbarForScrollRect(const ScrollbarForScrollRect&) = delete;
    ScrollbarForScrollRect& operator=(const ScrollbarForScrollRect&) = delete;

    engine::SceneObject* scrollbarObject() override;
    float value() override;
    void SetValueWithoutNotify(float value) override;
    void SetSize(float size) override;
    void SetValueChangedHandler(std::function<void(float)> handler) override;

private:
    engine::Ref<Scrollbar> m_bar;
    ListenerKey m_key = ListenerKey::Fresh();
    bool m_listening = false;
};

// Usable with ScrollRect::SetHorizontalScrollbar / SetVerticalScrollbar.
std::shared_ptr<IScrollRectScrollbar> MakeScrollRectScrollbar(Scrollbar* bar);

}  // namespace ui
