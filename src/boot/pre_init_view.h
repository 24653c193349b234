// Partial: what exists - the loading screen's states, progress bar, bar and description texts,
// download-size text, the network error window with retry and exit, the debug line, fonts by hook,
// and a change event for front ends. What is left - the background picture and title logo
// (LoadingBackground), the forced-restart window (ForceRestartWindow), and the UI slider
// component of the UI library taking the place of LoadingSlider.
//
// PreInitView: the loading screen, shown from the first frame until the game screen is ready and
// again during every restart. The boot drives it through UpdateState (one state per boot phase)
// and UpdateProgress (downloads); a front end draws what it holds: the state, the bar
// (GetSlider().GetValueForDisplay()), the text on the bar, the description line under it, the
// debug line, and the network error window (IsNetworkErrorWindowOpen, its scale and the mask's
// colour while they animate). `changed` tells the front end when to redraw.
//
// States and what each does to the bar and the description line (texts from
// PreInitLocalization); every change first sets the bar text to the displayed value as "{0:P0}":
//   BeginInit        bar jumps to sliderInitializeValue   description empty
//   CheckGrayRelease bar jumps                            "initialize_init_desc" 1 of 3
//   CheckUpdate      bar jumps                            "initialize_init_desc" 2 of 3
//   DownLoadUpdate   bar unchanged                        description empty
//   HotfixFinish     bar jumps after the text             "initialize_init_desc" 3 of 3
//   SwitchScene      bar jumps after the text             "initialize_init_finish"
//   None             nothing else
//
// What lives above this library reaches it through Hooks, which the boot fills: the hot-update
// restart and the exit (the window's buttons), the download-size formatting of the asset manager,
// and the fonts of the localization model. Without a size hook the same rule is used here (KB,
// MB above 1024 KB, one decimal, halves to even).
//
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "boot/debug_info.h"
#include "boot/loading_slider.h"
#include "boot/loading_text.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/tween.h"
#include "util/listener_list.h"

namespace engine {
class SceneObject;
}

enum class PreInitState { None = 0, BeginInit = 1, CheckGrayRelease = 2, CheckUpdate = 3, DownLoadUpdate = 4, HotfixFinish = 5, SwitchScene = 6 };
const char* ToString(PreInitState state);

class PreInitView : public engine::Behaviour {
public:
    static constexpr float ERROR_WINDOW_TWEEN_SECONDS = 1.0f / 6.0f;
    static constexpr float MASK_ALPHA = 0.7f;
    static inline const engine::Vector3 SLIDER_TEXT_POSITION{0, 4, 0};

    struct Fonts {
        std::string enUsFont;      // the bar text keeps the EN_US font whatever the language
        std::string languageFont;  // the description line: the current language's font ("" none)
    };
    struct Hooks {
        std::function<void()> retry;  // the hot-update restart
        std::function<void()> exit;   // the orderly shut-down
        std::function<double(double sizeInBytes, std::string& unit)> formatDownloadSize;
        std::function<std::optional<Fonts>()> fonts;  // none while there is no localization model
    };
    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    const Hooks& hooks() const { return m_hooks; }

    enum class Change { State, Progress, Display, SliderText, DescText, Font, ErrorWindow };
    // Raised after each change; Display every frame in which the bar's displayed value moved.
    ListenerList<PreInitView&, Change> changed;

    void UpdateState(PreInitState state);
    void UpdateProgress(float fProgress, std::string_view strSliderText);
    void UpdateSliderText(std::string_view strSliderText);
    void UpdateSliderDescText(std::string_view strDescText);
    // "init_download" with the downloaded part (total x the displayed bar value), the total and
    // the unit.
    std::string GetFormattedDownloadText(double flTotalInBytes);
    void RefreshSliderTextFont();
    LoadingSlider& GetSlider() { return m_slider; }
    const LoadingSlider& GetSlider() const { return m_slider; }
    // The debug line (created below the view when the scene gave none).
    DebugInfo* GetDebugInfo();
    // sliderInitializeValue = 0, the bar reset to 0 at once, the description emptied.
    void ResetSliderInitializeValue();
    // Taken only within 0..1.
    void SetSliderInitializeValue(float num);

    // Scales the error window up to 1 and dims the mask to black at 0.7 alpha over 1/6 s.
    void OpenNetworkErrorWindow();
    // The window's buttons. They act only while the window is open (a hidden window has no
    // buttons to press): retry hides the window at once, clears the mask over 1/6 s and runs the
    // retry hook; exit runs the exit hook.
    void OnRetryBtnClick();
    void OnExitBtnClick();

    // --- what a front end reads ---
    PreInitState state() const { return m_state; }
    float sliderInitializeValue() const { return m_sliderInitializeValue; }
    const LoadingText& sliderText() const { return m_sliderText; }      // `_sliderText`
    const LoadingText& progressText() const { return m_progressText; }  // `_progressText`
    bool IsNetworkErrorWindowOpen() const { return m_errorWindowOpen; }
    float errorWindowScale() const;
    engine::Color maskColor() const { return m_maskColor; }
    engine::SceneObject* errorWindow() const { return m_errorWindow.Get(); }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Raise(Change change);
    std::string PercentText() const;
    void TweenMask(engine::Color to);

    Hooks m_hooks;
    PreInitState m_state = PreInitState::None;
    float m_sliderInitializeValue = 0;
    LoadingSlider m_slider;
    LoadingText m_sliderText;
    LoadingText m_progressText;
    engine::Ref<DebugInfo> m_debugInfo;
    engine::Ref<engine::SceneObject> m_errorWindow;
    engine::Color m_maskColor{0, 0, 0, 0};
    bool m_errorWindowOpen = false;
    engine::Tween m_windowTween;
    engine::Tween m_maskTween;
};
