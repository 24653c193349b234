/*
 * Runs a dropdown whose list of option buttons is built anew by Show and destroyed by Hide.
 * Changes of the value or of the options go through Set, which keeps the index valid, rewrites the
 * caption and, if asked, notifies the listeners. The list is held by a weak handle, and that
 * handle alone decides whether the dropdown counts as expanded.
 */
#include "platform/ui/dropdown.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace ui {

void Dropdown::Show() {
    if (m_list || !IsInteractable() || m_options.empty()) return;
    const engine::RectNode* own = sceneObject().rectNode();
    const float width = own ? own->size().x : 160;
    const float height = own ? own->size().y : itemHeight;
    const float listHeight = itemHeight * static_cast<float>(m_options.size());
    engine::SceneObject* list = engine::SceneObject::Create("Dropdown List", {.parent = &sceneObject().node(), .rect = true});
    list->rectNode()->sizeDelta = {width, listHeight};
    // With centred anchors and pivots, this puts the list's top edge on the control's bottom edge.
    // A control 30 high with three items of 30 gives a list 90 high at y = -60, reaching from -15
    // down to -105.
    list->rectNode()->SetAnchoredPosition({0, -(height + listHeight) / 2});
    list->AddComponent<Image>()->SetColor({0.95f, 0.95f, 0.95f, 1});
    const std::shared_ptr<Font> font = itemFont ? itemFont : (captionText() ? captionText()->font() : nullptr);
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        engine::SceneObject* item = engine::SceneObject::Create("Item " + std::to_string(i), {.parent = &list->node(), .rect = true});
        item->rectNode()->sizeDelta = {width, itemHeight};
        // Items are placed by their centres from the top: for that list of 90, the offsets are 30,
        // 0 and -30.
        item->rectNode()->SetAnchoredPosition({0, listHeight / 2 - itemHeight * (static_cast<float>(i) + 0.5f)});
        item->AddComponent<Image>()->SetColor(static_cast<int>(i) == m_value ? engine::Color{0.8f, 0.87f, 1, 1} : engine::Color{1, 1, 1, 1});
        const int index = static_cast<int>(i);
        item->AddComponent<Button>()->onClick.AddListener([this, index] {
            SetValue(index);
            Hide();
        });
        engine::SceneObject* label = engine::SceneObject::Create("Item Label", {.parent = &item->node(), .rect = true});
        label->rectNode()->sizeDelta = {width - 10, itemHeight};
        auto* text = label->AddComponent<Text>();
        text->SetFont(font);
        text->SetAlignment(TextAnchor::MiddleLeft);
        // The label covers most of its item, so it must not take the raycast meant for the button
        // beneath.
        text->SetRaycastTarget(false);
        text->SetText(m_options[i].text);
    }
    m_list = list;
}

void Dropdown::Hide() {
    // At the end of the frame: an item's click handler may be the caller.
    if (engine::SceneObject* list = m_list.Get()) engine::Destroy(list);
    // Cleared at once, so isExpanded turns false now although the object lives until the end of
    // the frame.
    m_list.Reset();
}

void Dropdown::OnPointerClick(PointerEventData&) {
    if (isExpanded()) Hide();
    else Show();
}

void Dropdown::OnSubmit(engine::BaseEventData&) {
    if (isExpanded()) Hide();
    else Show();
}

void Dropdown::OnDisable() {
    Hide();
    Selectable::OnDisable();
}

// The current index is kept if it still fits. Filling an empty dropdown moves the value from -1 to
// 0 without telling the listeners.
void Dropdown::SetOptions(std::vector<OptionData> options) {
    m_options = std::move(options);
    Set(m_value, false);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const std::string& t : texts) m_options.push_back({t});
    Set(m_value, false);
}

void Dropdown::ClearOptions() {
    m_options.clear();
    Set(-1, false);
}

void Dropdown::SetValue(int value) { Set(value, true); }
void Dropdown::SetValueWithoutNotify(int value) { Set(value, false); }

// With three options, 7 becomes 2 and -4 becomes 0; with none the value is -1. The caption is
// refreshed even if the index stays the same, because the option's text may have changed.
void Dropdown::Set(int value, bool notify) {
    const int clamped = m_options.empty() ? -1 : std::clamp(value, 0, static_cast<int>(m_options.size()) - 1);
    const bool changed = clamped != m_value;
    m_value = clamped;
    RefreshShownValue();
    if (!changed || !notify) return;
    // Because of the copy, a listener removed during this loop is still called in this round.
    const auto listeners = m_listeners;  // a listener may remove itself
    for (const auto& [token, listener] : listeners) listener(m_value);
}

void Dropdown::SetCaptionText(Text* text) {
    m_caption = text;
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    Text* caption = m_caption.Get();
    if (!caption) return;
    caption->SetText(m_value >= 0 ? m_options[static_cast<std::size_t>(m_value)].text : std::string());
}

// An empty function uses up a token but is not stored, since calling it in Set would throw.
int Dropdown::AddValueChangedListener(std::function<void(int)> listener) {
    const int token = m_nextToken++;
    if (listener) m_listeners.emplace_back(token, std::move(listener));
    return token;
}

void Dropdown::RemoveValueChangedListener(int token) {
    std::erase_if(m_listeners, [token](const auto& p) { return p.first == token; });
}

}  // namespace ui
