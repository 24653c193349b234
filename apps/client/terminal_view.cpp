/*
 * Turns the changes of a loading view into terminal text. Attach subscribes OnChange to the view;
 * OnChange decides whether a change deserves output and has Line build the text. On a terminal the
 * same line is rewritten, otherwise whole lines are appended, and both modes compare with the
 * state and error flag of the last output. m_lineOpen remembers an unfinished line, which Finish
 * ends with a newline.
 */
#include "terminal_view.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/time.h"

namespace {
constexpr int kBarWidth = 30;
}  // namespace

TerminalView::TerminalView(std::FILE* out) : m_out(out), m_tty(isatty(fileno(out)) != 0) {}

// The listener points at this object, so it has to leave the view's list before the object goes.
// If the reference no longer yields a view there is nothing to unsubscribe from.
TerminalView::~TerminalView() {
    if (PreInitView* v = m_view.Get()) v->changed.Remove(m_listener);
    Finish();
}

// Call it once per object: m_view and m_listener hold a single subscription, the one the
// destructor removes.
void TerminalView::Attach(PreInitView& view) {
    m_view = &view;
    m_listener = Callback<void(PreInitView&, PreInitView::Change)>::Member(this, &TerminalView::OnChange);
    view.changed.Add(m_listener);
}

void TerminalView::Finish() {
    if (m_lineOpen) std::fputc('\n', m_out);
    m_lineOpen = false;
    std::fflush(m_out);
}

void TerminalView::Done() {
    PreInitView* view = m_view.Get();
    if (!view) return;
    // Back to the first column and erase to the end of the line, so a longer old text leaves no
    // tail behind the new one.
    if (m_tty) std::fprintf(m_out, "\r\033[K");
    // The bar's displayed value trails its target; the boot is over, so the bar is full.
    std::fprintf(m_out, "[%s] [%s] done\n", ToString(view->state()), std::string(kBarWidth, '#').c_str());
    std::fflush(m_out);
    m_lineOpen = false;
}

std::string TerminalView::Line(const PreInitView& view) const {
    const float value = std::clamp(view.GetSlider().GetValueForDisplay(), 0.0f, 1.0f);
    // Half way, 0.5 * 30 gives 15 '#' and 15 '.'. The clamp above keeps both counts from going
    // negative, which as a size_t would be a huge length.
    const int filled = static_cast<int>(std::lround(value * kBarWidth));
    std::string line = "[";
    line += ToString(view.state());
    line += "] [";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    line += "] ";
    // During a download the bar's own text is the byte count, so the percent goes in front.
    const std::string& text = view.sliderText().text;
    if (view.state() == PreInitState::DownLoadUpdate && !text.empty() && text.back() != '%')
        line += std::to_string(static_cast<int>(std::lround(value * 100))) + " % ";
    line += text;
    if (!view.progressText().text.empty()) line += "  " + view.progressText().text;
    if (view.IsNetworkErrorWindowOpen()) line += "  (network error: r + Enter to retry, q + Enter to exit)";
    return line;
}

void TerminalView::OnChange(PreInitView& view, PreInitView::Change) {
    if (m_tty) {
        const double now = engine::Time::realtimeSinceStartup();
        const bool important = view.state() != m_lastState || view.IsNetworkErrorWindowOpen() != m_lastErrorWindow;
        // A change of state or of the error window is drawn at once; others wait for 0.1 s since
        // the last drawing. A skipped change is not queued: the next one that passes shows the
        // current values. A negative m_lastDraw means nothing was drawn yet.
        if (!important && m_lastDraw >= 0 && now - m_lastDraw < 0.1) return;
        m_lastDraw = now;
        m_lastState = view.state();
        m_lastErrorWindow = view.IsNetworkErrorWindowOpen();
        std::fprintf(m_out, "\r\033[K%s", Line(view).c_str());
        std::fflush(m_out);
        m_lineOpen = true;
        return;
    }
    // Truncated, so 0.37 gives 3 and only a full bar gives 10. The initial -1 matches no decile,
    // so the first change always prints.
    const int decile = static_cast<int>(std::clamp(view.GetSlider().GetValue(), 0.0f, 1.0f) * 10.0f);
    if (view.state() == m_lastState && decile == m_lastDecile && view.IsNetworkErrorWindowOpen() == m_lastErrorWindow)
        return;
    m_lastState = view.state();
    m_lastDecile = decile;
    m_lastErrorWindow = view.IsNetworkErrorWindowOpen();
    std::fprintf(m_out, "%s\n", Line(view).c_str());
    std::fflush(m_out);
}
