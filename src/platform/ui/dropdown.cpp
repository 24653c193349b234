#include "platform/ui/dropdown.h"

#include <algorithm>

#include "platform/ui/text.h"

namespace ui {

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

void Dropdown::Set(int value, bool notify) {
    const int clamped = m_options.empty() ? -1 : std::clamp(value, 0, static_cast<int>(m_options.size()) - 1);
    const bool changed = clamped != m_value;
    m_value = clamped;
    RefreshShownValue();
    if (!changed || !notify) return;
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

int Dropdown::AddValueChangedListener(std::function<void(int)> listener) {
    const int token = m_nextToken++;
    if (listener) m_listeners.emplace_back(token, std::move(listener));
    return token;
}

void Dropdown::RemoveValueChangedListener(int token) {
    std::erase_if(m_listeners, [token](const auto& p) { return p.first == token; });
}

}  // namespace ui
