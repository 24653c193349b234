/*
 * Keeps the loading screen's state and tells front ends of each change through `changed`. The boot
 * calls the Update... methods, which set the texts and the slider's real progress; the per-frame
 * Update then eases the displayed value towards it, so bar text and download text follow what is
 * on screen rather than the last reported progress. The error window runs beside this: opening it
 * starts a scale tween and a mask tween, and its buttons hand over to the boot's hooks. Awake has
 * to run first, as it finds or creates the debug line and the window.
 */
#include "boot/pre_init_view.h"

#include <cmath>
#include <exception>

#include "boot/pre_init_localization.h"
#include "boot/text_format.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"

namespace {

// The asset manager's rule, for a view without the hook.
double DefaultDownloadSize(double sizeInBytes, std::string& unit) {
    // 1,536,000 bytes are 1500 KB, above 1024, so they become 1.46 MB and round to 1.5. Exactly
    // 1024 KB stays in KB. With the default rounding mode 256 bytes, 0.25 KB, give 0.2.
    double value = sizeInBytes / 1024.0;
    unit = "KB";
    if (value > 1024.0) {
        value /= 1024.0;
        unit = "MB";
    }
    return std::nearbyint(value * 10.0) / 10.0;
}

}  // namespace

const char* ToString(PreInitState state) {
    switch (state) {
        case PreInitState::None: return "None";
        case PreInitState::BeginInit: return "BeginInit";
        case PreInitState::CheckGrayRelease: return "CheckGrayRelease";
        case PreInitState::CheckUpdate: return "CheckUpdate";
        case PreInitState::DownLoadUpdate: return "DownLoadUpdate";
        case PreInitState::HotfixFinish: return "HotfixFinish";
        case PreInitState::SwitchScene: return "SwitchScene";
    }
    // Reached only by a value cast from outside the enumerators.
    return "Unknown";
}

void PreInitView::Awake() {
    // A debug line below the view is preferred; one is created only when none is found, so the
    // boot has a line to write to either way.
    if (!m_debugInfo) m_debugInfo = sceneObject().GetComponentInChildren<DebugInfo>(true);
    if (!m_debugInfo) {
        engine::SceneObject::CreateOptions options;
        options.parent = &node();
        m_debugInfo = engine::SceneObject::Create("DebugInfo", options)->AddComponent<DebugInfo>();
    }
    if (!m_errorWindow) {
        engine::SceneObject::CreateOptions options;
        options.parent = &node();
        engine::SceneObject* window = engine::SceneObject::Create("ErrorWindow", options);
        window->node().SetLocalScale({0, 0, 0});  // hidden until a hot update fails
        m_errorWindow = window;
    }
}

void PreInitView::Update() {
    if (m_slider.UpdateDisplay(engine::Time::deltaTime())) Raise(Change::Display);
}

void PreInitView::OnDestroy() {
    m_windowTween.Kill();
    m_maskTween.Kill();
}

// Listeners run inside this call and may read the view or call back into it, so callers raise only
// after their fields are set.
void PreInitView::Raise(Change change) {
    try {
        changed.Invoke(*this, change);
    } catch (const std::exception& e) {
        // A front end's fault must not stop the boot step that changed the screen.
        engine::Log::Error(std::string("[PreInitView]change listener failed: ") + e.what());
    }
}

std::string PreInitView::PercentText() const {
    std::string out;
    TextFormat::Format("{0:P0}", {FormatArg(m_slider.GetValueForDisplay())}, out);
    return out;
}

void PreInitView::UpdateState(PreInitState state) {
    // Repeating the current state does nothing: no jump of the bar, no text change, no event.
    if (state == m_state) return;
    m_state = state;
    engine::Log::Info(std::string("[PreInitView]Update state -> ") + ToString(state));
    // Taken before any jump below, so it shows the value on display when the state changed.
    m_sliderText.text = PercentText();

    // Sets real progress and display together, so the bar starts the phase at the initial value
    // instead of easing there.
    auto jump = [this] { m_slider.SetValueAndDisplay(m_sliderInitializeValue); };
    switch (state) {
        case PreInitState::BeginInit:
            jump();
            m_progressText.text.clear();
            break;
        case PreInitState::CheckGrayRelease:
            jump();
            m_progressText.text = PreInitLocalization::GetText("initialize_init_desc", {1, 3});
            break;
        case PreInitState::CheckUpdate:
            jump();
            m_progressText.text = PreInitLocalization::GetText("initialize_init_desc", {2, 3});
            break;
        case PreInitState::DownLoadUpdate:
            // The bar is left where it stands; UpdateProgress moves it on from there.
            m_progressText.text.clear();
            break;
        case PreInitState::HotfixFinish:
            m_progressText.text = PreInitLocalization::GetText("initialize_init_desc", {3, 3});
            jump();
            break;
        case PreInitState::SwitchScene:
            m_progressText.text = PreInitLocalization::GetText("initialize_init_finish");
            jump();
            break;
        case PreInitState::None:
            break;
    }
    Raise(Change::State);
}

void PreInitView::UpdateProgress(float fProgress, std::string_view strSliderText) {
    m_slider.SetValue(fProgress);
    // The fallback uses the displayed value, not fProgress: with 0.5 reported and 0.2 on display,
    // the text is that of 0.2.
    m_sliderText.text = strSliderText.empty() ? PercentText() : std::string(strSliderText);
    Raise(Change::Progress);
}

void PreInitView::UpdateSliderText(std::string_view strSliderText) {
    m_sliderText.text = std::string(strSliderText);
    Raise(Change::SliderText);
}

void PreInitView::UpdateSliderDescText(std::string_view strDescText) {
    m_progressText.text = std::string(strDescText);
    Raise(Change::DescText);
}

std::string PreInitView::GetFormattedDownloadText(double flTotalInBytes) {
    std::string unit;
    double size = 0;
    try {
        size = m_hooks.formatDownloadSize ? m_hooks.formatDownloadSize(flTotalInBytes, unit)
                                          : DefaultDownloadSize(flTotalInBytes, unit);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("[PreInitView]download size failed: ") + e.what());
        // Computes size and unit afresh, so nothing a failed hook left in `unit` survives.
        size = DefaultDownloadSize(flTotalInBytes, unit);
    }
    // Follows the bar on screen: a size of 10 with the display at 0.25 gives 2.5 downloaded.
    const double downloaded = size * static_cast<double>(m_slider.GetValueForDisplay());
    return PreInitLocalization::GetText("init_download", {downloaded, size, unit});
}

void PreInitView::RefreshSliderTextFont() {
    std::optional<Fonts> fonts;
    if (m_hooks.fonts) {
        try {
            fonts = m_hooks.fonts();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("[PreInitView]fonts failed: ") + e.what());
        }
    }
    // With no hook, no fonts yet or a failed hook, the present font names stay; the position is
    // set and the event raised regardless.
    if (fonts) {
        m_sliderText.font = fonts->enUsFont;
        m_progressText.font = fonts->languageFont;
    }
    m_sliderText.localPosition = SLIDER_TEXT_POSITION;
    Raise(Change::Font);
}

DebugInfo* PreInitView::GetDebugInfo() { return m_debugInfo.Get(); }

void PreInitView::ResetSliderInitializeValue() {
    // The state is kept, so a following UpdateState with the same state is still ignored.
    m_sliderInitializeValue = 0;
    m_slider.ResetValueAndDisplay();
    m_progressText.text.clear();
    Raise(Change::Progress);
}

void PreInitView::SetSliderInitializeValue(float num) {
    // A value outside the range, NaN included, keeps the previous one. The bar itself moves only
    // at the next state that jumps.
    if (num >= 0 && num <= 1) m_sliderInitializeValue = num;
}

float PreInitView::errorWindowScale() const {
    engine::SceneObject* window = m_errorWindow.Get();
    // The window is scaled evenly, so x stands for all axes; 0 reads as hidden when the window is
    // gone.
    return window ? window->node().localScale().x : 0.0f;
}

void PreInitView::TweenMask(engine::Color to) {
    // Ends a running fade, so two tweens never write the colour at once.
    m_maskTween.Kill();
    // The tween can outlast the view, so its callbacks hold a checked reference instead of `this`;
    // once the view is gone they read a clear colour and write nothing.
    engine::Ref<PreInitView> self(this);
    m_maskTween = engine::Tweens::DOColor(
        [self] { return self ? self->m_maskColor : engine::Color{0, 0, 0, 0}; },
        [self](engine::Color c) {
            if (PreInitView* view = self.Get()) view->m_maskColor = c;
        },
        to, ERROR_WINDOW_TWEEN_SECONDS);
}

void PreInitView::OpenNetworkErrorWindow() {
    // Set even when the window object is gone, since this flag alone decides whether the buttons
    // act.
    m_errorWindowOpen = true;
    if (engine::SceneObject* window = m_errorWindow.Get()) {
        m_windowTween.Kill();
        m_windowTween = engine::Tweens::DOScale(window->node(), 1.0f, ERROR_WINDOW_TWEEN_SECONDS);
    }
    TweenMask({0, 0, 0, MASK_ALPHA});
    // Raised once, at the start. The tween steps raise nothing, so a front end reads the scale and
    // mask colour itself while they animate.
    Raise(Change::ErrorWindow);
}

void PreInitView::OnRetryBtnClick() {
    if (!m_errorWindowOpen) {
        engine::Log::Info("[PreInitView]retry ignored: the network error window is not open");
        return;
    }
    // Cleared before the hook runs, so a second press is ignored.
    m_errorWindowOpen = false;
    // A scale-up still running would otherwise enlarge the window again after it is hidden.
    m_windowTween.Kill();
    if (engine::SceneObject* window = m_errorWindow.Get()) window->node().SetLocalScale({0, 0, 0});
    // Cleared at once, not faded: the retried restart kills every tween, a fade included, and
    // would leave the dark mask over the download.
    m_maskTween.Kill();
    m_maskColor = {0, 0, 0, 0};
    Raise(Change::ErrorWindow);
    if (!m_hooks.retry) {
        engine::Log::Error("[PreInitView]no retry action");
        return;
    }
    // Runs last: if the restart fails at once and reopens the window, nothing here closes it
    // again.
    m_hooks.retry();
}

void PreInitView::OnExitBtnClick() {
    if (!m_errorWindowOpen) {
        engine::Log::Info("[PreInitView]exit ignored: the network error window is not open");
        return;
    }
    if (!m_hooks.exit) {
        engine::Log::Error("[PreInitView]no exit action");
        return;
    }
    // The window stays open and the mask dark while the exit hook runs.
    m_hooks.exit();
}
