// Sets the scale factor of the canvas on its object from the screen.
//
// ConstantPixelSize: `scaleFactor` as set. ScaleWithScreenSize: the screen against
// `referenceResolution`: MatchWidthOrHeight blends the width and height ratios in log space by
// `matchWidthOrHeight` (0 width, 1 height), Expand takes the smaller ratio (all the reference
// area stays visible), Shrink the larger. ConstantPhysicalSize: the screen's dpi (or
// `fallbackScreenDPI` when unknown) over the unit's dpi. It also sets the canvas's reference
// pixels per unit. Runs every Update and when enabled; a zero or not finite reference is logged and
// leaves the factor as it was. Main thread.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace ui {

class CanvasScaler : public engine::Behaviour {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
    enum class Unit { Centimeters = 0, Millimeters = 1, Inches = 2, Points = 3, Picas = 4 };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float referencePixelsPerUnit = 100;
    float scaleFactor = 1;
    engine::Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0;
    Unit physicalUnit = Unit::Points;
    float fallbackScreenDPI = 96;
    float defaultSpriteDPI = 96;

    // Computes and applies the factor now; returns it (the canvas's unchanged one on bad input).
    float Handle();
    // The factor the settings give for a screen of `screen` pixels at `dpi`, or -1 when unusable.
    float ComputeScaleFactor(engine::Vector2 screen, float dpi) const;

protected:
    void OnEnable() override { Handle(); }
    void Update() override { Handle(); }
    void OnDisable() override;

private:
    bool m_reported = false;  // bad settings are logged once until they work again
};

}  // namespace ui
