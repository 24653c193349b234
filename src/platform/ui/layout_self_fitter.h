// The common part of the components that size their own rectangle (the fitters): a self
// controller whose changes, enabling and disabling mark its rectangle's layout for rebuilding,
// and whose properties mark it when they change. Main thread.
#pragma once

#include "platform/engine/component.h"
#include "platform/ui/layout_element.h"

namespace ui {

class LayoutSelfFitter : public engine::Behaviour, public ILayoutSelfController {
public:
    void SetDirty();

protected:
    void OnEnable() override { SetDirty(); }
    void OnDisable() override { SetDirty(); }
    template <class T> void SetProperty(T& field, T value) {
        if (field == value) return;
        field = value;
        SetDirty();
    }
};

}  // namespace ui
