// AspectRatioFitter: keeps its rectangle at an aspect ratio (width / height).
//   WidthControlsHeight: height = width / ratio;  HeightControlsWidth: width = height x ratio;
//   FitInParent: the largest rectangle of that ratio inside the parent, centred;
//   EnvelopeParent: the smallest rectangle of that ratio covering the parent, centred.
// Runs as a self controller in the layout passes; a change of its own size or of the parent's is
// noticed in the next frame. A ratio that is not a positive finite number is logged and the rect
// is left alone. Main thread.
#pragma once

#include "platform/engine/math.h"
#include "platform/ui/layout_self_fitter.h"

namespace ui {

class AspectRatioFitter : public LayoutSelfFitter {
public:
    enum class AspectMode { None = 0, WidthControlsHeight = 1, HeightControlsWidth = 2, FitInParent = 3, EnvelopeParent = 4 };

    AspectMode aspectMode() const { return m_AspectMode; }
    void SetAspectMode(AspectMode v);
    float aspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float v);

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    std::unique_ptr<engine::Component> Clone() const override;

protected:
    void Update() override;

private:
    bool RatioUsable() const;
    engine::Vector2 ParentSize() const;
    AspectMode m_AspectMode = AspectMode::None;
    float m_AspectRatio = 1;
    engine::Vector2 m_SeenSize{-1, -1}, m_SeenParentSize{-1, -1};
};

}  // namespace ui
