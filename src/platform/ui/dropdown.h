// A small dropdown: a selectable showing the chosen option in its caption text; a click (or
// submit) opens a list below it, one button per option, and choosing one sets the value and
// closes the list (so does a second click on the dropdown). Setting the value clamps it to the
// options, refreshes the caption and tells the value-changed listeners (SetValueWithoutNotify does
// not). The list's items use `itemFont` (the caption's font when none is set). Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/event_handlers.h"
#include "platform/ui/selectable.h"

namespace engine {
class SceneObject;
}

namespace ui {

class Font;
class Text;

class Dropdown : public Selectable, public IPointerClickHandler, public ISubmitHandler {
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

    std::shared_ptr<Font> itemFont;
    float itemHeight = 30;

    void Show();
    void Hide();
    bool isExpanded() const { return static_cast<bool>(m_list); }
    // The list's object while it is shown (its children are the items in option order).
    engine::SceneObject* list() const { return m_list.Get(); }

    int AddValueChangedListener(std::function<void(int)> listener);
    void RemoveValueChangedListener(int token);

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(engine::BaseEventData& eventData) override;

protected:
    void OnDisable() override;

private:
    void Set(int value, bool notify);

    std::vector<OptionData> m_options;
    int m_value = -1;
    engine::Ref<Text> m_caption;
    engine::Ref<engine::SceneObject> m_list;
    int m_nextToken = 1;
    std::vector<std::pair<int, std::function<void(int)>>> m_listeners;
};

}  // namespace ui
