// The player's hand on the network error window of the loading screen, for a headless host.
//
// While the window is open, a line "r" (or "retry") on standard input presses retry and a line
// "q" (or "exit") presses exit; with a retry delay the host presses retry by itself that many
// seconds (real time) after the window opened, for unattended runs. Standard input is read without
// blocking, and only while the window is open, so a client run without input never waits on it.
#pragma once

#include <optional>
#include <string>

#include "boot/pre_init_view.h"
#include "platform/engine/object.h"

class ErrorWindowInput {
public:
    // `retryAfterSeconds`: press retry by itself after that long (none: only on input).
    ErrorWindowInput(int inputFd, std::optional<double> retryAfterSeconds);
    void Attach(PreInitView& view) { m_view = &view; }
    // Once per frame.
    void Poll();

private:
    void Press(const std::string& line);

    int m_fd;
    bool m_inputOpen = true;
    std::optional<double> m_retryAfter;
    double m_openedAt = -1;
    std::string m_pending;
    engine::Ref<PreInitView> m_view;
};
