// ContentSizeFitter: sets its own rectangle's size, per axis, to the min or preferred size that
// the object's layout elements report (a group's content, a text's extent); unconstrained leaves
// the axis alone. Runs as a self controller in the layout passes. Main thread.
#pragma once

#include "platform/engine/math.h"
#include "platform/ui/layout_self_fitter.h"

namespace ui {

class ContentSizeFitter : public LayoutSelfFitter {
public:
    enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

    FitMode horizontalFit() const { return m_HorizontalFit; }
    void SetHorizontalFit(FitMode v);
    FitMode verticalFit() const { return m_VerticalFit; }
    void SetVerticalFit(FitMode v);

    void SetLayoutHorizontal() override { HandleSelfFittingAlongAxis(0); }
    void SetLayoutVertical() override { HandleSelfFittingAlongAxis(1); }

    std::unique_ptr<engine::Component> Clone() const override;

protected:
    void Update() override;

private:
    void HandleSelfFittingAlongAxis(int axis);
    FitMode m_HorizontalFit = FitMode::Unconstrained;
    FitMode m_VerticalFit = FitMode::Unconstrained;
    engine::Vector2 m_SeenSize{-1, -1};
};

}  // namespace ui
