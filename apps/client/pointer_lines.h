// A finger on the screen, typed in the terminal: lines "tap X Y", "down X Y", "move X Y" and
// "up X Y" (screen pixels from the bottom left) become touches of the engine's input, so the UI's
// event system sees them as it would see a phone's touches.
//
// Each line takes effect in a frame of its own, in the order typed: "down" begins touch 0,
// "move" moves it, "up" ends it, "tap" is a down and, one frame later, an up. A touch that
// stays down without a line is stationary. Every accepted line prints what is under the point
// (the topmost object the event system hits). Main thread.
#pragma once

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/math.h"

struct PointerLine {
    enum class Kind { Tap, Down, Move, Up };
    Kind kind = Kind::Tap;
    engine::Vector2 position{};
};
const char* ToString(PointerLine::Kind kind);

// The line as a pointer line; none when it is not one (`error` says why when it starts like one
// but is malformed: missing or extra fields, numbers that are not finite).
std::optional<PointerLine> ParsePointerLine(std::string_view line, std::string* error = nullptr);

// The client's event system: an object "[EventSystem]" kept across scene loads, with the
// standalone input module, so the UI the scripts build receives the touches.
void CreateClientEventSystem();

class TerminalPointer {
public:
    explicit TerminalPointer(std::FILE* out) : m_out(out) {}
    // True when the line was a pointer line (well formed or not: a malformed one is reported).
    bool Accept(const std::string& line);
    // Once per frame, before the event system runs: sets the frame's touches.
    void Pump();
    bool pressed() const { return m_down; }

private:
    void Report(const PointerLine& line) const;

    std::FILE* m_out;
    std::deque<PointerLine> m_queue;
    bool m_down = false;
    bool m_endedLastFrame = false;
    bool m_releaseNext = false;
    engine::Vector2 m_position{};
};
