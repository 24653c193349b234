/*
 * Adapts a Scrollbar widget to the interface a scroll view drives. Each call looks the widget up
 * again through its reference, so once it is gone reads give 0 or null and writes do nothing. At
 * most one handler is attached at a time, and the adapter takes it back when it is destroyed.
 */
#include "platform/ui/scroll_rect_scrollbar.h"

#include "platform/engine/object.h"
#include "platform/ui/scrollbar.h"

namespace ui {
namespace {

class ScrollbarHook final : public IScrollRectScrollbar {
public:
    explicit ScrollbarHook(Scrollbar& bar) : m_bar(&bar) {}
    ~ScrollbarHook() override { SetValueChangedHandler(nullptr); }

    engine::SceneObject* scrollbarObject() override {
        Scrollbar* b = m_bar.Get();
        return b ? &b->sceneObject() : nullptr;
    }
    float value() override {
        Scrollbar* b = m_bar.Get();
        return b ? b->value() : 0;
    }
    void SetValueWithoutNotify(float value) override {
        if (Scrollbar* b = m_bar.Get()) b->SetValueWithoutNotify(value);
    }
    void SetSize(float size) override {
        if (Scrollbar* b = m_bar.Get()) b->SetSize(size);
    }
    void SetValueChangedHandler(std::function<void(float)> handler) override {
        Scrollbar* b = m_bar.Get();
        // The old handler goes first, so a new one replaces it and the key belongs to the current
        // one.
        if (b && m_listening) b->onValueChanged.RemoveListener(m_key);
        m_listening = false;
        if (b && handler) {
            m_key = b->onValueChanged.AddListener(std::move(handler));
            m_listening = true;
        }
    }
    Scrollbar* widget() override { return m_bar.Get(); }

private:
    engine::Ref<Scrollbar> m_bar;
    ListenerKey m_key{};
    bool m_listening = false;
};

}  // namespace

std::shared_ptr<IScrollRectScrollbar> MakeScrollbarHook(Scrollbar& bar) { return std::make_shared<ScrollbarHook>(bar); }

}  // namespace ui
