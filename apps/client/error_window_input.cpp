/*
 * Turns bytes from a descriptor into presses of the window's buttons. Poll drives it: ReadLines
 * cuts the input into lines, offers each to the handler and queues those it refuses, and Press
 * maps queued lines to buttons while the window is open. An expired retry delay goes ahead of the
 * queue.
 */
#include "error_window_input.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "platform/engine/time.h"

namespace {
// Lines kept for the window while it is closed.
constexpr std::size_t kMaxWaitingLines = 16;
}  // namespace

ErrorWindowInput::ErrorWindowInput(int inputFd, std::optional<double> retryAfterSeconds)
    : m_fd(inputFd), m_retryAfter(retryAfterSeconds) {}

void ErrorWindowInput::ReadLines() {
    while (m_inputOpen) {
        pollfd p{m_fd, POLLIN, 0};
        // The zero timeout keeps the frame from waiting. POLLHUP is accepted as well because a
        // closed pipe may report only that, and the read must still happen to find the end of
        // input.
        if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return;
        char buffer[256];
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            m_inputOpen = false;  // end of input: only the retry delay can press a button now
            return;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (m_lineHandler && m_lineHandler(line)) continue;
            if (m_windowLines.size() >= kMaxWaitingLines) m_windowLines.pop_front();  // keep the latest presses
            m_windowLines.push_back(std::move(line));
        }
        // Complete lines have been cut off by now, so this measures only an unfinished one.
        if (m_pending.size() > 1024) m_pending.clear();  // no line in sight: not a key press
    }
}

void ErrorWindowInput::Poll() {
    PreInitView* view = m_view.Get();
    const bool open = view && view->IsNetworkErrorWindowOpen();
    if (!open) {
        // Restarts the retry delay for the next opening.
        m_openedAt = -1;
        if (!m_lineHandler) {
            m_pending.clear();
            return;
        }
    }
    ReadLines();
    if (!open) return;
    const double now = engine::Time::realtimeSinceStartup();
    if (m_openedAt < 0) m_openedAt = now;
    if (m_retryAfter && now - m_openedAt >= *m_retryAfter) {
        std::printf("harbel-client: pressing retry after %.1f s\n", *m_retryAfter);
        std::fflush(stdout);
        view->OnRetryBtnClick();
        return;
    }
    // Checked again before each line because a press can close the window; the remaining lines
    // then stay queued.
    while (!m_windowLines.empty() && view->IsNetworkErrorWindowOpen()) {
        const std::string line = std::move(m_windowLines.front());
        m_windowLines.pop_front();
        Press(line);
    }
}

void ErrorWindowInput::Press(const std::string& line) {
    PreInitView* view = m_view.Get();
    if (!view) return;
    if (line == "r" || line == "retry") view->OnRetryBtnClick();
    else if (line == "q" || line == "exit") view->OnExitBtnClick();
    else if (!line.empty()) std::fprintf(stderr, "harbel-client: type r (retry) or q (exit)\n");
}
