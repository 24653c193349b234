// LayoutElement: sizes set by hand on an object, overriding (by its priority, 1 by default) what
// the object's other layout elements report. Values below 0 are "not set". With ignoreLayout the
// parent group leaves the object out. Changes mark the layout for rebuilding.
#pragma once

#include "platform/engine/component.h"
#include "platform/ui/layout_element.h"

namespace ui {

class LayoutElement : public engine::Behaviour, public ILayoutElement, public ILayoutIgnorer {
public:
    bool ignoreLayout() const override { return m_IgnoreLayout; }
    void SetIgnoreLayout(bool v) { Set(m_IgnoreLayout, v); }

    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return m_MinWidth; }
    float minHeight() const override { return m_MinHeight; }
    float preferredWidth() const override { return m_PreferredWidth; }
    float preferredHeight() const override { return m_PreferredHeight; }
    float flexibleWidth() const override { return m_FlexibleWidth; }
    float flexibleHeight() const override { return m_FlexibleHeight; }
    int layoutPriority() const override { return m_LayoutPriority; }

    void SetMinWidth(float v) { Set(m_MinWidth, v); }
    void SetMinHeight(float v) { Set(m_MinHeight, v); }
    void SetPreferredWidth(float v) { Set(m_PreferredWidth, v); }
    void SetPreferredHeight(float v) { Set(m_PreferredHeight, v); }
    void SetFlexibleWidth(float v) { Set(m_FlexibleWidth, v); }
    void SetFlexibleHeight(float v) { Set(m_FlexibleHeight, v); }
    void SetLayoutPriority(int v) { Set(m_LayoutPriority, v); }

    std::unique_ptr<engine::Component> Clone() const override;

protected:
    void OnEnable() override { SetDirty(); }
    void OnDisable() override { SetDirty(); }

private:
    template <class T> void Set(T& field, T v) {
        if (field == v) return;
        field = v;
        SetDirty();
    }
    void SetDirty();

    bool m_IgnoreLayout = false;
    float m_MinWidth = -1, m_MinHeight = -1;
    float m_PreferredWidth = -1, m_PreferredHeight = -1;
    float m_FlexibleWidth = -1, m_FlexibleHeight = -1;
    int m_LayoutPriority = 1;
};

}  // namespace ui
