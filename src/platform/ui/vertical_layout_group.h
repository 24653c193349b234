// Lays its children out in a column, top to bottom (bottom to top when reversed).
#pragma once

#include <memory>

#include "platform/ui/horizontal_or_vertical_layout_group.h"

namespace ui {

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
    std::unique_ptr<engine::Component> Clone() const override {
        auto copy = std::make_unique<VerticalLayoutGroup>();
        copy->CopySettingsFrom(*this);
        return copy;
    }
};

}  // namespace ui
