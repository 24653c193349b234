// Draws the loading screen in the terminal: the state, a progress bar with its text, and the
// description line. On a terminal the line is redrawn in place (at most 10 times a second); when
// the output is not a terminal, one plain line is printed per state change and per 10 % of
// progress, so logs and CI output stay readable.
#pragma once

#include <cstdio>
#include <string>

#include "boot/pre_init_view.h"

class TerminalView {
public:
    explicit TerminalView(std::FILE* out);
    ~TerminalView();
    void Attach(PreInitView& view);
    // Ends the in-place line (before other output, and at exit).
    void Finish();
    // The boot (or a restart) is over and the scripts run: the bar's last line, ending in "done".
    void Done();

private:
    void OnChange(PreInitView& view, PreInitView::Change change);
    std::string Line(const PreInitView& view) const;

    std::FILE* m_out;
    bool m_tty;
    bool m_lineOpen = false;
    double m_lastDraw = -1;
    PreInitState m_lastState = PreInitState::None;
    int m_lastDecile = -1;
    bool m_lastErrorWindow = false;
    engine::Ref<PreInitView> m_view;
    Callback<void(PreInitView&, PreInitView::Change)> m_listener;
};
