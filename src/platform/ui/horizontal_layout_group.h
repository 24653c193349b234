// Lays its children out in a row, left to right (right to left when reversed).
#pragma once

#include <memory>

#include "platform/ui/horizontal_or_vertical_layout_group.h"

namespace ui {

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
    std::unique_ptr<engine::Component> Clone() const override {
        auto copy = std::make_unique<HorizontalLayoutGroup>();
        copy->CopySettingsFrom(*this);
        return copy;
    }
};

}  // namespace ui
