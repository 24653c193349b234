/*
 * Connects an InputFieldModel, which holds the text, caret and selection, to the Text,
 * placeholder, caret and selection graphics on screen. Typed text, keys and clicks go to the
 * model; its callbacks and the setters here call Show to bring the display up to date. Focus gates
 * typing and keys, and is gained and lost through ActivateInputField and DeactivateInputField.
 * While the field is enabled, a listener run before canvases render calls PlaceCaret, which
 * positions the caret and then the selection from the text's generated layout. The model counts in
 * UTF-16 units, whereas a masked text has one caret stop per character, so indices are converted
 * between the two.
 */
#include "platform/ui/input_field.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/event_data.h"
#include "platform/ui/image.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform_utility.h"
#include "platform/ui/text.h"
#include "platform/ui/text_generator_utf16.h"

namespace ui {

InputField::InputField() {
    // The display is updated before listeners hear of the change, so they see the new text on
    // screen. The callbacks capture this, which ties the model to this one object.
    m_model.onValueChanged = [this](const std::string& value) {
        Show();
        if (m_notify) onValueChanged.Invoke(value);
    };
    m_model.onSubmit = [this](const std::string& value) {
        // Submit is announced before focus is dropped, so onSubmit listeners run ahead of the
        // onEndEdit that deactivation raises.
        onSubmit.Invoke(value);
        DeactivateInputField();
    };
}

namespace {

// Puts a rectangle node's rectangle at `r` (the parent text's space, pivot at its origin).
void PlaceRect(engine::RectNode& node, engine::Rect r, const engine::Rect& parent) {
    const engine::Vector2 size{r.width, r.height};
    // The offset runs from the parent's centre to the centre of r: with a parent from -50 to 50, a
    // rectangle at x = 10 and 2 wide lands at 11. Values are written only when they differ, as
    // this runs before each render while focused.
    const engine::Vector2 at{r.x + r.width / 2 - (parent.x + parent.width / 2), r.y + r.height / 2 - (parent.y + parent.height / 2)};
    if (node.sizeDelta.x != size.x || node.sizeDelta.y != size.y) node.sizeDelta = size;
    const engine::Vector3 p = node.localPosition();
    if (p.x != at.x || p.y != at.y) node.SetAnchoredPosition(at);
}

}  // namespace

namespace {

bool Masked(const InputFieldModel& m) {
    return m.contentType() == InputContentType::Password || m.contentType() == InputContentType::Pin;
}

// Characters (code points) before UTF-16 unit `units` of the text, and back: a masked text shows one
// asterisk per character, so its caret stops count characters.
int CharactersBefore(std::u16string_view text, int units) {
    // For a letter, a surrogate pair and a letter, unit 3 gives 2 characters. An index inside a
    // pair counts that character as passed.
    int count = 0;
    for (std::size_t i = 0; i < text.size() && static_cast<int>(i) < units; ++count) {
        std::size_t n = 1;
        CodePointAt(text, i, &n);
        i += n;
    }
    return count;
}

int UnitsOf(std::u16string_view text, int characters) {
    // The reverse walk: 2 characters of that same text give unit 3. A count beyond the end stops
    // at the text's length.
    std::size_t i = 0;
    for (int c = 0; c < characters && i < text.size(); ++c) {
        std::size_t n = 1;
        CodePointAt(text, i, &n);
        i += n;
    }
    return static_cast<int>(i);
}

}  // namespace

// The listener captures this, so it must not outlive the field, even if OnDisable did not run
// first.
InputField::~InputField() { CanvasUpdateRegistry::RemoveWillRenderCanvasesListener(m_willRender); }

void InputField::OnEnable() {
    Selectable::OnEnable();
    // The zero check keeps a repeated enable from registering a second listener.
    if (m_willRender == 0) m_willRender = CanvasUpdateRegistry::AddWillRenderCanvasesListener([this] { PlaceCaret(); });
}

void InputField::OnDisable() {
    CanvasUpdateRegistry::RemoveWillRenderCanvasesListener(m_willRender);
    m_willRender = 0;
    // A focused field raises onEndEdit here. The caret is then hidden by hand, because with the
    // listener gone PlaceCaret no longer runs to do it.
    DeactivateInputField();
    if (Graphic* caret = m_caret.Get()) caret->SetEnabled(false);
    Selectable::OnDisable();
}

Graphic* InputField::caretGraphic() const { return m_caret.Get(); }

void InputField::PlaceCaret() {
    Text* t = m_text.Get();
    Graphic* caret = m_caret.Get();
    // Losing focus does not hide anything itself; the caret and selection disappear here, on the
    // next pass before rendering.
    if (!m_focused || !t || !t->rectTransform()) {
        if (caret && caret->enabled()) caret->SetEnabled(false);
        if (Graphic* s = m_selection.Get(); s && s->enabled()) s->SetEnabled(false);
        return;
    }
    if (!caret) {
        engine::SceneObject* o = engine::SceneObject::Create("Caret", {.parent = &t->sceneObject().node(), .rect = true});
        auto* image = o->AddComponent<Image>();
        // The caret lies over the text and must not take the pointer events meant for the field.
        image->SetRaycastTarget(false);
        m_caret = caret = image;
    }
    // caretRect reads the generated characters and lines, so the layout has to match the current
    // text first.
    t->EnsureLayout();
    const engine::Rect r = caretRect();
    const engine::Rect box = t->rectTransform()->rect();
    PlaceRect(*caret->rectTransform(), {r.x, r.y, 2, r.height}, box);
    if (caret->color() != t->color()) caret->SetColor(t->color());
    // Blink: on for the first half of each period, restarted whenever the caret or the text moves.
    const double now = engine::Time::unscaledTime();
    // Text changes are noticed by length only, which together with the caret position covers
    // ordinary typing and deleting.
    if (m_model.caretPosition() != m_lastCaret || m_model.units().size() != m_lastLength) {
        m_lastCaret = m_model.caretPosition();
        m_lastLength = m_model.units().size();
        m_blinkStart = now;
    }
    bool on = true;
    // A rate of zero or less leaves the caret steadily on. A rate of 2 gives a period of 0.5 s,
    // visible for the first 0.25 s.
    if (caretBlinkRate > 0) {
        const double period = 1.0 / caretBlinkRate;
        on = std::fmod(now - m_blinkStart, period) < period / 2;
    }
    if (caret->enabled() != on) caret->SetEnabled(on);
    PlaceSelection(*t);
}


void InputField::PlaceSelection(Text& t) {
    Graphic* shade = m_selection.Get();
    const TextGenerator& g = t.cachedTextGenerator();
    const auto& chars = g.characters();
    // The anchor may lie on either side of the caret, so the two are put in order before they
    // index the caret stops.
    const int from = std::min(m_model.caretPosition(), m_model.selectionAnchorPosition());
    const int to = std::max(m_model.caretPosition(), m_model.selectionAnchorPosition());
    // Masked texts show no shade; this also means the model's unit indices can be used below
    // without conversion to characters.
    const bool show = m_model.hasSelection() && to < static_cast<int>(chars.size()) && !g.lines().empty() &&
                      m_model.contentType() != InputContentType::Password && m_model.contentType() != InputContentType::Pin;
    if (!show) {
        if (shade && shade->enabled()) shade->SetEnabled(false);
        return;
    }
    if (!shade) {
        engine::SceneObject* o = engine::SceneObject::Create("Selection", {.parent = &t.sceneObject().node(), .rect = true});
        auto* image = o->AddComponent<Image>();
        image->SetRaycastTarget(false);
        m_selection = shade = image;
    }
    const UICharInfo& a = chars[static_cast<std::size_t>(from)];
    const UICharInfo& b = chars[static_cast<std::size_t>(to)];
    const float height = static_cast<float>(g.lines().front().height);
    const engine::Rect box = t.rectTransform()->rect();
    // On one line: from one caret stop to the other; across lines: the rest of the first line.
    const float right = a.cursorPos.y == b.cursorPos.y ? b.cursorPos.x : box.x + box.width;
    // cursorPos.y is the top of the line, so subtracting the height gives the bottom edge: 20 with
    // a height of 16 spans 4 to 20. The width never falls below 1, so the shade stays visible.
    PlaceRect(*shade->rectTransform(), {a.cursorPos.x, a.cursorPos.y - height, std::max(1.0f, right - a.cursorPos.x), height}, box);
    if (shade->color() != selectionColor) shade->SetColor(selectionColor);
    if (!shade->enabled()) shade->SetEnabled(true);
}

void InputField::SetText(std::string_view text) {
    m_model.SetText(text);
    Show();
}

void InputField::SetTextWithoutNotify(std::string_view text) {
    // Silences only the outward event: the model's callback still runs and refreshes the display.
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
    // Emptiness is judged by the model's text, not by what is displayed.
    if (Graphic* p = m_placeholder.Get()) p->SetEnabled(m_model.units().empty());
}

void InputField::ActivateInputField() {
    // A field that already has focus returns early, so activating it again does not throw the
    // caret to the end.
    if (!IsInteractable() || m_focused) return;
    m_focused = true;
    m_model.MoveToEnd(false);
}

void InputField::DeactivateInputField() {
    if (!m_focused) return;
    // Cleared before the event, so a listener that deactivates the field again does not raise
    // onEndEdit twice.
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
        // Enter takes the same path as typed text, as a newline, and what becomes of it is left to
        // the model.
        case Key::Enter: m_model.Insert("\n"); break;
        // Escape ends editing without restoring the earlier text; onEndEdit receives the text as
        // it stands.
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
    // Lines run from top to bottom, and the first whose bottom edge is not above the point wins.
    // With tops at 40 and 20 and heights of 20, y = 25 picks the first line and y = 10 the second;
    // a point above the text also picks the first.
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
        // The strict comparison lets the earlier of two equally near stops win.
        if (d < bestDistance) bestDistance = d, best = i;
    }
    // In a masked text the stop found is a character count, which the model needs as UTF-16 units.
    return Masked(m_model) ? UnitsOf(m_model.units(), best) : best;
}

engine::Rect InputField::caretRect() const {
    const Text* t = m_text.Get();
    if (!t) return {};
    const TextGenerator& g = t->cachedTextGenerator();
    const auto& chars = g.characters();
    const int caret = m_model.caretPosition();
    const auto index = static_cast<std::size_t>(Masked(m_model) ? CharactersBefore(m_model.units(), caret) : caret);
    // An empty rectangle is the answer when the layout has no lines or no stop for the caret's
    // index.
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
        // This must follow the activation, which puts the caret at the end when focus is gained; a
        // click that cannot be mapped into the text leaves it there.
        m_model.SetCaret(CaretIndexAt(local));
    }
}

void InputField::OnSubmit(engine::BaseEventData&) {
    if (!IsInteractable()) return;
    // Submit toggles editing: it ends a running edit and otherwise starts one.
    if (m_focused) DeactivateInputField();
    else ActivateInputField();
}

void InputField::OnSelect(engine::BaseEventData& eventData) {
    Selectable::OnSelect(eventData);
    ActivateInputField();
}

void InputField::OnDeselect(engine::BaseEventData& eventData) {
    // Editing ends before the base class handles the deselection, so onEndEdit listeners run
    // first.
    DeactivateInputField();
    Selectable::OnDeselect(eventData);
}

}  // namespace ui
