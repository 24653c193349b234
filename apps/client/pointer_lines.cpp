/*
 * Turns typed lines into touch 0 of the engine's input, one queued line for each frame. Accept
 * parses a line and queues it. Pump, called once a frame, takes the oldest line, has Report print
 * what lies under its point, and sets that frame's touches. Three flags carry a touch from one
 * frame to the next: m_down while it is held, m_releaseNext for the pending second half of a tap,
 * and m_endedLastFrame for the frame after a lift.
 */
#include "pointer_lines.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/event_system.h"
#include "platform/ui/standalone_input_module.h"

const char* ToString(PointerLine::Kind kind) {
    switch (kind) {
        case PointerLine::Kind::Tap: return "tap";
        case PointerLine::Kind::Down: return "down";
        case PointerLine::Kind::Move: return "move";
        case PointerLine::Kind::Up: return "up";
    }
    return "?";
}

namespace {

// Runs of spaces and tabs count as one gap, so "tap  10 20" gives three words. The words are views
// into the caller's text and must not outlive it.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Blanks at the end of the line leave i equal to start, and no empty word may come out of
        // them.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The word is copied because strtof needs a terminated string. It must be used up to its end, so
// "12px" fails, and "inf" or "nan" parse but are refused as not finite. On failure value keeps
// what it had.
bool Number(std::string_view word, float& value) {
    const std::string text(word);
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace

// An empty result has two meanings: with error untouched the line is no pointer line, with error
// filled it is a malformed one. The function does not clear error, so the caller must pass an
// empty string to tell them apart.
std::optional<PointerLine> ParsePointerLine(std::string_view line, std::string* error) {
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) return std::nullopt;
    PointerLine parsed;
    if (words[0] == "tap") parsed.kind = PointerLine::Kind::Tap;
    else if (words[0] == "down") parsed.kind = PointerLine::Kind::Down;
    else if (words[0] == "move") parsed.kind = PointerLine::Kind::Move;
    else if (words[0] == "up") parsed.kind = PointerLine::Kind::Up;
    else return std::nullopt;
    // The count is tested first, which keeps words[1] and words[2] in range for a line such as
    // "tap 10".
    if (words.size() != 3 || !Number(words[1], parsed.position.x) || !Number(words[2], parsed.position.y)) {
        if (error) *error = std::string(words[0]) + " X Y: two finite numbers, screen pixels from the bottom left";
        return std::nullopt;
    }
    return parsed;
}

void CreateClientEventSystem() {
    engine::SceneObject* object = engine::SceneObject::Create("[EventSystem]");
    engine::SceneManager::DontDestroyOnLoad(object);
    object->AddComponent<ui::EventSystem>();
    object->AddComponent<ui::StandaloneInputModule>();
}

bool TerminalPointer::Accept(const std::string& line) {
    std::string error;
    const std::optional<PointerLine> parsed = ParsePointerLine(line, &error);
    if (!parsed) {
        // No error text means the line was not meant for the pointer, and false tells the caller
        // so.
        if (error.empty()) return false;
        std::fprintf(m_out, "harbel-client: %s\n", error.c_str());
        std::fflush(m_out);
        return true;
    }
    m_queue.push_back(*parsed);
    return true;
}

// Runs before the line's touch is set, so it names what the point hits before the touch has any
// effect. It says "nothing" without an event system, without a hit, or when the first hit has no
// object.
void TerminalPointer::Report(const PointerLine& line) const {
    std::string over = "nothing";
    if (ui::EventSystem* system = ui::EventSystem::current()) {
        ui::PointerEventData probe;
        probe.position = line.position;
        std::vector<ui::RaycastResult> hits;
        system->RaycastAll(probe, hits);
        if (!hits.empty() && hits.front().sceneObject) over = hits.front().sceneObject->name();
    }
    std::fprintf(m_out, "pointer %s (%g, %g): over %s\n", ToString(line.kind), line.position.x, line.position.y, over.c_str());
    std::fflush(m_out);
}

// Typing "tap 100 200" takes three calls: the first sets Began at that point, the second Ended at
// the same point, the third clears the touches. A line queued behind the tap is taken in that
// third call and replaces the empty set at once.
void TerminalPointer::Pump() {
    engine::Touch touch;
    touch.fingerId = 0;
    touch.position = m_position;
    touch.phase = engine::TouchPhase::Stationary;
    if (m_endedLastFrame) {
        m_endedLastFrame = false;
        engine::Input::SetTouches({});  // the lifted touch is gone in the next frame
    }
    // Comes before the queue, so no typed line can slip between the two halves of a tap.
    if (m_releaseNext) {  // the second half of a tap
        m_releaseNext = false;
        m_down = false;
        m_endedLastFrame = true;
        touch.phase = engine::TouchPhase::Ended;
        engine::Input::SetTouches({touch});
        return;
    }
    if (!m_queue.empty()) {
        const PointerLine line = m_queue.front();
        m_queue.pop_front();
        Report(line);
        // Kept before m_position is overwritten, since the delta needs both points: from (100,
        // 200) to (130, 180) it is (30, -20).
        const engine::Vector2 previous = m_position;
        m_position = line.position;
        touch.position = line.position;
        switch (line.kind) {
            case PointerLine::Kind::Tap:
            case PointerLine::Kind::Down:
                // There is one touch only, so a tap or down while it is held moves it instead of
                // beginning a second one. A tap still releases it in the next frame.
                touch.phase = m_down ? engine::TouchPhase::Moved : engine::TouchPhase::Began;
                touch.deltaPosition = m_down ? line.position - previous : engine::Vector2{};
                m_down = true;
                m_releaseNext = line.kind == PointerLine::Kind::Tap;
                break;
            case PointerLine::Kind::Move:
                // The line has used up its frame and m_position has already changed, but no touch
                // is set.
                if (!m_down) return;  // hovering without a mouse means nothing
                touch.phase = engine::TouchPhase::Moved;
                touch.deltaPosition = line.position - previous;
                break;
            case PointerLine::Kind::Up:
                if (!m_down) return;
                touch.phase = engine::TouchPhase::Ended;
                m_down = false;
                m_endedLastFrame = true;
                break;
        }
        engine::Input::SetTouches({touch});
        return;
    }
    // With no line waiting, a held touch is set again as Stationary, in place of the Began or
    // Moved of the frame before.
    if (m_down) engine::Input::SetTouches({touch});
}
