// The input field: a selectable that edits its InputFieldModel and shows the result in its text
// component (asterisks for passwords), with a placeholder graphic shown while the text is empty.
//
// Selecting it (a click, navigation, ActivateInputField) focuses it; while focused, typed text
// (ProcessText: keyboard, IME or the client's terminal lines) and editing keys (ProcessKey) go to
// the model; a click places the caret at the nearest character of the line under the pointer.
// Leaving it (deselect, DeactivateInputField) raises onEndEdit; Enter in a single-line field
// raises onSubmit and leaves it. caretRect() is where a caret would be drawn (the text's space).
// While focused a caret (a thin Image below the text component, in the text's colour) is placed at
// caretRect() before the canvases update (blinking, shown again at every edit or move), and a
// selection is shaded. A missing text component is tolerated (nothing shown).
// Main thread.
#pragma once

#include <string>

#include "platform/engine/object.h"
#include "platform/ui/event_handlers.h"
#include "platform/ui/input_field_model.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace ui {

class Text;
class Graphic;

class InputField : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    enum class Key { Backspace, Delete, Left, Right, Home, End, Enter, SelectAll, Escape };

    InputField();
    ~InputField() override;

    InputFieldModel& model() { return m_model; }
    const InputFieldModel& model() const { return m_model; }
    std::string text() const { return m_model.text(); }
    void SetText(std::string_view text);
    void SetTextWithoutNotify(std::string_view text);

    Text* textComponent() const { return m_text.Get(); }
    void SetTextComponent(Text* text);
    Graphic* placeholder() const { return m_placeholder.Get(); }
    void SetPlaceholder(Graphic* placeholder);

    bool isFocused() const { return m_focused; }
    void ActivateInputField();
    void DeactivateInputField();

    // Input while focused; ignored otherwise (and when not interactable).
    void ProcessText(std::string_view typed);
    void ProcessKey(Key key, bool shift = false);

    // The caret's rectangle in the text component's space: x at the caret, the line's height.
    engine::Rect caretRect() const;
    // The caret's graphic while there is one (made on the first focus), and the selection's (made on
    // the first selection; it covers the selected part of the first selected line).
    Graphic* caretGraphic() const;
    Graphic* selectionGraphic() const { return m_selection.Get(); }
    engine::Color selectionColor{0.66f, 0.81f, 1.0f, 0.75f};
    // Blinks per second of the caret (0: always shown); it shows again at every edit or move.
    float caretBlinkRate = 0.85f;

    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;
    UIEvent<const std::string&> onSubmit;

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(engine::BaseEventData& eventData) override;
    void OnSelect(engine::BaseEventData& eventData) override;
    void OnDeselect(engine::BaseEventData& eventData) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void PlaceCaret();
    void PlaceSelection(Text& text);
    void Show();
    int CaretIndexAt(engine::Vector2 local) const;

    InputFieldModel m_model;
    engine::Ref<Text> m_text;
    engine::Ref<Graphic> m_placeholder;
    engine::Ref<Graphic> m_caret;
    engine::Ref<Graphic> m_selection;
    int m_willRender = 0;
    double m_blinkStart = 0;
    int m_lastCaret = -1;
    std::size_t m_lastLength = 0;
    bool m_focused = false;
    bool m_notify = true;
};

}  // namespace ui
