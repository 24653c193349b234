// A small dropdown's state: its options (text), the chosen value, and the caption text that shows
// the chosen option. Setting the value clamps it to the options, refreshes the caption and tells
// the value-changed listeners (SetValueWithoutNotify does not tell them). The list that opens on a
// click needs the selectables of the event layer and is not part of this class yet. Main thread.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace ui {

class Text;

class Dropdown : public engine::Behaviour {
public:
    struct OptionData {
        std::string text;
    };

    const std::vector<OptionData>& options() const { return m_options; }
    void SetOptions(std::vector<OptionData> options);
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();

    // -1 when there are no options.
    int value() const { return m_value; }
    void SetValue(int value);
    void SetValueWithoutNotify(int value);

    // A weak handle: a destroyed caption reads as none.
    Text* captionText() const { return m_caption.Get(); }
    void SetCaptionText(Text* text);
    // Writes the chosen option's text into the caption (empty without options).
    void RefreshShownValue();

    int AddValueChangedListener(std::function<void(int)> listener);
    void RemoveValueChangedListener(int token);

private:
    void Set(int value, bool notify);

    std::vector<OptionData> m_options;
    int m_value = -1;
    engine::Ref<Text> m_caption;
    int m_nextToken = 1;
    std::vector<std::pair<int, std::function<void(int)>>> m_listeners;
};

}  // namespace ui
