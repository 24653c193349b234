// The player's hand on the network error window of the loading screen, for a headless host.
//
// While the window is open, a line "r" (or "retry") on standard input presses retry and a line
// "q" (or "exit") presses exit; with a retry delay the host presses retry by itself that many
// seconds (real time) after the window opened, for unattended runs. Standard input is read without
// blocking, and only while the window is open, so a client run without input never waits on it.
// With a line handler (the terminal's pointer lines) input is read in every frame: the handler
// takes the lines it knows, and the others wait for the window as unread input would.
#pragma once

#include <deque>
#include <functional>
#include <utility>
#include <optional>
#include <string>

#include "boot/pre_init_view.h"
#include "platform/engine/object.h"

class ErrorWindowInput {
public:
    // `retryAfterSeconds`: press retry by itself after that long (none: only on input).
    ErrorWindowInput(int inputFd, std::optional<double> retryAfterSeconds);
    void Attach(PreInitView& view) { m_view = &view; }
    // Lines the handler takes (returns true for) never reach the window.
    void SetLineHandler(std::function<bool(const std::string&)> handler) { m_lineHandler = std::move(handler); }
    // Once per frame.
    void Poll();

private:
    void Press(const std::string& line);
    // Reads what is available into whole lines: the handler's, then the window's queue.
    void ReadLines();

    int m_fd;
    bool m_inputOpen = true;
    std::optional<double> m_retryAfter;
    double m_openedAt = -1;
    std::string m_pending;
    std::deque<std::string> m_windowLines;
    std::function<bool(const std::string&)> m_lineHandler;
    engine::Ref<PreInitView> m_view;
};
