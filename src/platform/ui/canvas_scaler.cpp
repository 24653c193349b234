/*
 * Derives how many screen pixels one canvas unit covers, from fixed settings, the screen's size or
 * its DPI, and hands it with the sprite reference density to the root canvas on the same object.
 * ComputeScaleFactor only calculates, returning -1 for unusable settings; Handle applies the
 * result or keeps the old factor. Disabling puts 1 and 100 back.
 */
#include "platform/ui/canvas_scaler.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/canvas.h"

namespace ui {

float CanvasScaler::ComputeScaleFactor(engine::Vector2 screen, float dpi) const {
    switch (uiScaleMode) {
        case ScaleMode::ConstantPixelSize: return std::isfinite(scaleFactor) && scaleFactor > 0 ? scaleFactor : -1;
        case ScaleMode::ScaleWithScreenSize: {
            const engine::Vector2 ref = referenceResolution;
            if (!(ref.x > 0) || !(ref.y > 0) || !std::isfinite(ref.x) || !std::isfinite(ref.y) || screen.x <= 0 || screen.y <= 0) return -1;
            // A 1920 by 1080 screen against 800 by 600 gives rw 2.4 and rh 1.8; Expand takes 1.8,
            // leaving a canvas of about 1067 by 600, and Shrink 2.4, leaving 800 by 450.
            const float rw = screen.x / ref.x, rh = screen.y / ref.y;
            switch (screenMatchMode) {
                case ScreenMatchMode::Expand: return std::min(rw, rh);
                case ScreenMatchMode::Shrink: return std::max(rw, rh);
                case ScreenMatchMode::MatchWidthOrHeight: break;
            }
            const float m = std::clamp(std::isfinite(matchWidthOrHeight) ? matchWidthOrHeight : 0.0f, 0.0f, 1.0f);
            // Blending logarithms makes doubling and halving cancel: ratios 2 and 0.5 at m = 0.5
            // give 1, where a plain average gives 1.25.
            return std::pow(2.0f, std::log2(rw) * (1 - m) + std::log2(rh) * m);
        }
        case ScaleMode::ConstantPhysicalSize: {
            const float screenDpi = dpi > 0 ? dpi : fallbackScreenDPI;
            // Counts units per inch, so at 96 DPI a point is 96 / 72 = 1.33 pixels.
            float unitDpi = 72;
            switch (physicalUnit) {
                case Unit::Centimeters: unitDpi = 2.54f; break;
                case Unit::Millimeters: unitDpi = 25.4f; break;
                case Unit::Inches: unitDpi = 1; break;
                case Unit::Points: unitDpi = 72; break;
                case Unit::Picas: unitDpi = 6; break;
            }
            const float f = screenDpi / unitDpi;
            return std::isfinite(f) && f > 0 ? f : -1;
        }
    }
    return -1;
}

float CanvasScaler::Handle() {
    Canvas* canvas = sceneObject().GetComponent<Canvas>();
    if (!canvas || !canvas->isRootCanvas()) return canvas ? canvas->scaleFactor() : 1;
    const engine::Vector2 screen{static_cast<float>(engine::Device::screenWidth()), static_cast<float>(engine::Device::screenHeight())};
    const float f = ComputeScaleFactor(screen, engine::Device::dpi());
    if (f <= 0) {
        // Warns once per spell of bad settings; the next usable factor rearms it.
        if (!m_reported) engine::Log::Warning("[UI] CanvasScaler " + sceneObject().name() + ": unusable settings; scale factor kept");
        m_reported = true;
        return canvas->scaleFactor();
    }
    m_reported = false;
    canvas->SetScaleFactor(f);
    // In physical mode a higher sprite DPI lowers the density: 100 at a sprite DPI of 192 becomes
    // 50.
    const float ppu = uiScaleMode == ScaleMode::ConstantPhysicalSize ? referencePixelsPerUnit * 96 / std::max(1e-3f, defaultSpriteDPI)
                                                                      : referencePixelsPerUnit;
    canvas->SetReferencePixelsPerUnit(ppu);
    return f;
}

void CanvasScaler::OnDisable() {
    if (Canvas* canvas = sceneObject().GetComponent<Canvas>()) {
        canvas->SetScaleFactor(1);
        canvas->SetReferencePixelsPerUnit(100);
    }
}

}  // namespace ui
