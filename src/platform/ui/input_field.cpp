#include "platform/ui/input_field.h"

#include <cmath>
#include <limits>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/event_data.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform_utility.h"
#include "platform/ui/text.h"

namespace ui {

InputField::InputField() {
    m_model.onValueChanged = [this](const std::string& value) {
        Show();
        if (m_notify) onValueChanged.Invoke(value);
    };
    m_model.onSubmit = [this](const std::string& value) {
        onSubmit.Invoke(value);
        DeactivateInputField();
    };
}

void InputField::SetText(std::string_view text) {
    m_model.SetText(text);
    Show();
}

void InputField::SetTextWithoutNotify(std::string_view text) {
    m_notify = false;
    m_model.SetText(text);
    m_notify = true;
    Show();
}

void InputField::SetTextComponent(Text* text) {
    m_text = text;
    Show();
}

void InputField::SetPlaceholder(Graphic* placeholder) {
    m_placeholder = placeholder;
    Show();
}

void InputField::Show() {
    if (Text* t = m_text.Get()) t->SetText(m_model.displayText());
    if (Graphic* p = m_placeholder.Get()) p->SetEnabled(m_model.units().empty());
}

void InputField::ActivateInputField() {
    if (!IsInteractable() || m_focused) return;
    m_focused = true;
    m_model.MoveToEnd(false);
}

void InputField::DeactivateInputField() {
    if (!m_focused) return;
    m_focused = false;
    onEndEdit.Invoke(m_model.text());
}

void InputField::ProcessText(std::string_view typed) {
    if (!m_focused || !IsInteractable()) return;
    m_model.Insert(typed);
}

void InputField::ProcessKey(Key key, bool shift) {
    if (!m_focused || !IsInteractable()) return;
    switch (key) {
        case Key::Backspace: m_model.Backspace(); break;
        case Key::Delete: m_model.DeleteForward(); break;
        case Key::Left: m_model.MoveLeft(shift); break;
        case Key::Right: m_model.MoveRight(shift); break;
        case Key::Home: m_model.MoveToStart(shift); break;
        case Key::End: m_model.MoveToEnd(shift); break;
        case Key::SelectAll: m_model.SelectAll(); break;
        case Key::Enter: m_model.Insert("\n"); break;
        case Key::Escape: DeactivateInputField(); break;
    }
}

int InputField::CaretIndexAt(engine::Vector2 local) const {
    const Text* t = m_text.Get();
    if (!t) return m_model.caretPosition();
    const TextGenerator& g = t->cachedTextGenerator();
    const auto& lines = g.lines();
    const auto& chars = g.characters();
    if (lines.empty() || chars.empty()) return 0;
    // The line under the point (the last one below everything), then the nearest caret stop on it.
    std::size_t line = lines.size() - 1;
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (local.y >= lines[k].topY - static_cast<float>(lines[k].height)) {
            line = k;
            break;
        }
    const int from = lines[line].startCharIdx;
    const int to = line + 1 < lines.size() ? lines[line + 1].startCharIdx : static_cast<int>(chars.size()) - 1;
    int best = from;
    float bestDistance = std::numeric_limits<float>::max();
    for (int i = from; i <= to && i < static_cast<int>(chars.size()); ++i) {
        const float d = std::fabs(chars[static_cast<std::size_t>(i)].cursorPos.x - local.x);
        if (d < bestDistance) bestDistance = d, best = i;
    }
    // The display text of a password has one unit per character; the caret counts the model's units.
    return m_model.contentType() == InputContentType::Password || m_model.contentType() == InputContentType::Pin ? -1 : best;
}

engine::Rect InputField::caretRect() const {
    const Text* t = m_text.Get();
    if (!t) return {};
    const TextGenerator& g = t->cachedTextGenerator();
    const auto& chars = g.characters();
    const auto index = static_cast<std::size_t>(m_model.caretPosition());
    if (index >= chars.size() || g.lines().empty()) return {};
    const UICharInfo& c = chars[index];
    const float height = static_cast<float>(g.lines().front().height);
    return {c.cursorPos.x, c.cursorPos.y - height, 1, height};
}

void InputField::OnPointerClick(PointerEventData& eventData) {
    if (!IsInteractable()) return;
    ActivateInputField();
    const Text* t = m_text.Get();
    engine::Vector2 local;
    if (t && t->rectTransform() &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(*t->rectTransform(), eventData.position, eventData.pressEventCamera(), local)) {
        const int index = CaretIndexAt(local);
        if (index >= 0) m_model.SetCaret(index);
        else m_model.MoveToEnd(false);
    }
}

void InputField::OnSubmit(engine::BaseEventData&) {
    if (!IsInteractable()) return;
    if (m_focused) DeactivateInputField();
    else ActivateInputField();
}

void InputField::OnSelect(engine::BaseEventData& eventData) {
    Selectable::OnSelect(eventData);
    ActivateInputField();
}

void InputField::OnDeselect(engine::BaseEventData& eventData) {
    DeactivateInputField();
    Selectable::OnDeselect(eventData);
}

}  // namespace ui
